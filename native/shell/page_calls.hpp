#pragma once
// What both hosts do with one call from the page: the application's own
// commands go to the dispatcher unchecked; the shell's operations (names with
// a ".", such as "window.minimize") pass the page capability first and are
// then carried out by the host's window. Hosts stay thin: they only move
// bytes and implement WindowControl.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/config/capability.hpp"
#include "native/app/app.hpp"
#include "native/shell/dispatch.hpp"
#include "native/shell/page_envelope.hpp"

namespace velmora {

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

// The page's options record: {directory, multiple, filters: [{name, extensions}]}.
Result<DialogOptions> read_dialog_options(const json& options);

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

// Handle one page call; `respond` is called exactly once, possibly later and
// from another thread (async commands, dialogs).
void handle_page_call(App& app, const PageCapability& capability, WindowControl& window, const PageCaller& caller,
                      std::string_view cmd, const json& args, Responder respond);

// The reply envelope both page-interface scripts read: {"ok": true, "value": V}
// or {"error": E, "ok": false}. The value keeps its own member order.
ordered_json reply_envelope(const CommandReply& reply);

}  // namespace velmora
