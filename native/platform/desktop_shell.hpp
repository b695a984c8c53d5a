#pragma once
// The desktop application shell: one process per user (a second launch hands
// its arguments to the first and ends), the window "main" from the compiled
// configuration with the page in a web view, the page interface, and the
// hooks of `run`. Everything the window system needs stays behind this header.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/result.hpp"
#include "native/config/app_context.hpp"
#include "native/platform/page_host.hpp"

namespace velmora {

enum class WindowEvent { CloseRequested, Destroyed, Focused, Moved, Resized, ScaleChanged, ThemeChanged, Other };

}  // namespace velmora

namespace velmora::platform {

struct DesktopHooks {
    // The host the window makes for the back end, once, before `setup`.
    std::function<void(std::shared_ptr<Host>)> host;
    // One call from the page, on the main thread: its text, whether `setup`
    // has finished, and where the reply envelope's text goes (exactly once,
    // from any thread).
    std::function<void(WindowControl& window, const PageCaller& caller, std::string_view message, bool set_up,
                       std::function<void(std::string)> reply)>
        page_call;
    // A link the user follows out of the window, to be opened elsewhere; the
    // error says why it was not.
    std::function<Result<void>(const std::string& url)> follow_link;
    // Once, on the main thread, after "main" exists and before the page can
    // call anything; a failure ends the start-up.
    std::function<Result<void>()> setup;
    // Every event of every window, on the main thread.
    std::function<void(WindowEvent)> window_event;
    // A later launch's argument list (program path first) and working folder,
    // on the main thread of the running instance.
    std::function<void(const std::vector<std::string>& args, const std::string& cwd)> second_instance;
};

// Start loading the graphics driver on a thread of its own, first thing in
// the process: the window's web view opens a display through it before it
// starts its web process. Nothing waits for it; where it is not supported
// it does nothing.
void load_graphics_driver_early();

// Run the application until its last window has closed. Returns the
// process's exit status (for a second launch, the running instance's
// answer); the error says why the application could not run.
Result<int> run_desktop_app(const AppContext& context, const DesktopHooks& hooks, int argc, char** argv);

}  // namespace velmora::platform
