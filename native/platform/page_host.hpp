#pragma once
// What the back end needs of whichever host shows the page (the desktop
// window or the test pagehost), and what the host's window does for the
// page's shell operations. Hosts are thin; they never hold command logic.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/config/capability.hpp"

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
    virtual void open_url_async(const std::string& target, std::function<void(Result<void>)> done) { done(open_url(target)); }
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

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

struct DialogOptions {
    bool directory = false;
    bool multiple = false;
    std::vector<DialogFilter> filters;
    std::optional<std::string> title;
    std::optional<std::string> default_path;
};

// The window a page lives in, as the shell's operations see it. Every
// method is called on the thread the host gave the call on.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual Result<void> minimize() = 0;
    virtual Result<void> close() = 0;
    virtual Result<bool> is_fullscreen() = 0;
    virtual Result<void> set_fullscreen(bool fullscreen) = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Result<void> unmaximize() = 0;
    // Outer top-left corner, logical pixels.
    virtual Result<void> set_position(double x, double y) = 0;
    virtual Result<void> start_dragging() = 0;
    // Answers with the chosen path, a list of paths, or null when cancelled.
    virtual void open_dialog(const DialogOptions& options, std::function<void(Result<json>)> done) = 0;
    // The page started or stopped listening to an event (delivery itself is
    // the host's broadcast).
    virtual void listen(std::string_view /*event*/) {}
    virtual void unlisten(std::string_view /*event*/) {}
};

struct PageCaller {
    std::string window_label = "main";
    PageOrigin origin = PageOrigin::Local;
};

}  // namespace velmora
