#pragma once
// The pieces of `run` that do not depend on the window system: creating the
// application context on its own thread, the window-event hook that stops the
// engine as the main window closes, and the start-up failure exit.
#include <functional>
#include <memory>
#include <string_view>

#include "native/common/result.hpp"
#include "native/config/app_context.hpp"
#include "native/app/app.hpp"
#include "native/platform/desktop_shell.hpp"

namespace velmora {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;  // 8 MiB
inline constexpr int kStartupFailureStatus = 101;

// Run `make` on a fresh thread with an 8 MiB stack and wait for it. Fails with
// "unable to create thread with 8MiB stack: {reason}" when the thread cannot
// start, and with "creating the generated application context failed during
// creation: {cause}" when `make` fails.
Result<AppContext> create_context_on_thread(const std::function<Result<AppContext>()>& make);

using ShutdownBackend = std::function<void(std::shared_ptr<AppState>)>;

// The window-event hook: on a close request it starts a detached thread that
// stops the engine (shutdown_backend) and returns at once; every other event is
// ignored, and so is a close request when there is no state. `shutdown` is
// the engine's shutdown_backend unless a test gives its own.
void on_window_close_requested(const App& app, WindowEvent event, ShutdownBackend shutdown = {});

// Write the start-up failure to standard error and end the process with 101.
[[noreturn]] void exit_startup_failure(std::string_view message);

}  // namespace velmora
