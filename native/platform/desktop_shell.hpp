#pragma once
// The desktop application shell: one process per user (a second launch hands
// its arguments to the first and ends), the window "main" from the compiled
// configuration with the page in a web view, the page interface, and the
// hooks of `run`. Everything the window system needs stays behind this header.
#include <functional>
#include <string>
#include <vector>

#include "native/common/result.hpp"
#include "native/config/app_context.hpp"
#include "native/app/app.hpp"
#include "native/shell/startup.hpp"

namespace velmora::platform {

struct DesktopHooks {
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

// Run the application until its last window has closed; sets `app.host`.
// Returns the process's exit status (for a second launch, the running
// instance's answer); the error says why the application could not run.
Result<int> run_desktop_app(App& app, const AppContext& context, const DesktopHooks& hooks, int argc, char** argv);

}  // namespace velmora::platform
