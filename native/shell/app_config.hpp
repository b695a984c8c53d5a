#pragma once
// Built-in settings. Defaults come from the build (production addresses unless
// the build was configured for the local stand-ins); tests build their own.
#include <chrono>
#include <string>

#include "velmora_build_config.hpp"

namespace velmora {

struct AppConfig {
    // The service's API base address ("/v1/...", "/oauth/...").
    std::string api_base = VELMORA_API_BASE;
    // The service's web site (sign-in and credits pages).
    std::string site_base = VELMORA_SITE_BASE;
    // Adoptium's API, for the managed Java runtime.
    std::string adoptium_base = VELMORA_ADOPTIUM_BASE;
    // Pause between two reads of the game log while a game runs.
    std::chrono::milliseconds game_log_poll{200};
};

}  // namespace velmora
