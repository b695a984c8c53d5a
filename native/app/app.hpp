#pragma once
// The application handle every command and hook receives: the shared state,
// the host that shows the page, and the built-in settings.
#include <memory>
#include <string>

#include "native/app/app_config.hpp"
#include "native/platform/page_host.hpp"

namespace velmora {

struct AppState;
class DeepLink;

struct App {
    // Empty only in tests that check the "state not found" paths.
    std::shared_ptr<AppState> state;
    std::shared_ptr<Host> host;
    AppConfig config;
    // The host's deep-link service; empty where no scheme is handled.
    std::shared_ptr<DeepLink> deep_link;
};

}  // namespace velmora
