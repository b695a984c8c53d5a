#pragma once
// What the back end needs of whichever host shows the page: the desktop window
// or the test pagehost. Hosts are thin; they never hold command logic.
#include <functional>
#include <string>
#include <string_view>

#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

class Host {
public:
    virtual ~Host() = default;
    // Send an event to every window's page. Safe from any thread; a failure to
    // deliver is ignored, as for every event.
    virtual void emit(std::string_view event, const json& payload) = 0;
    // Hand a URL (or a folder path) to the system's default handler.
    virtual Result<void> open_url(const std::string& target) = 0;
    // The same for a caller that must not wait while the handler starts:
    // `done` gets the outcome, later and on whatever thread the host has it.
    virtual void open_url_async(const std::string& target, std::function<void(Result<void>)> done) {
        done(open_url(target));
    }
    // Ask the window "main" to take the keyboard focus.
    virtual void focus_main_window() {}
};

// A host that drops events and refuses to open anything; for code that runs
// without a page.
class NullHost final : public Host {
public:
    void emit(std::string_view, const json&) override {}
    Result<void> open_url(const std::string&) override { return fail_text("no opener in this host"); }
};

}  // namespace velmora
