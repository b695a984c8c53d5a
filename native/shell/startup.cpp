#include "native/shell/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>

#include "native/common/pools.hpp"
#include "native/app/mcreator_bridge.hpp"
#include "native/platform/thread.hpp"

namespace velmora {

Result<AppContext> create_context_on_thread(const std::function<Result<AppContext>()>& make) {
    std::optional<Result<AppContext>> result;
    auto ran = platform::run_on_thread_with_stack(kContextThreadStack, "gen-app-context", [&] {
        try {
            result = make();
        } catch (...) {
            result = fail_text(describe_exception(std::current_exception()));
        }
    });
    if (!ran) return fail_text("unable to create thread with 8MiB stack: " + ran.error());
    if (!result || !*result)
        return fail_text("creating the generated application context failed during creation: " +
                         (result ? result->error() : std::string("no context")));
    return std::move(*result);
}

void on_window_close_requested(const App& app, WindowEvent event, ShutdownBackend shutdown) {
    if (event != WindowEvent::CloseRequested) return;
    if (!app.state) return;
    if (!shutdown) shutdown = shutdown_backend;
    try {
        // Nothing waits for it: the window closes whether or not the engine
        // has stopped by then.
        std::thread([state = app.state, shutdown = std::move(shutdown)]() mutable { shutdown(std::move(state)); }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "unable to start the shutdown thread: %s\n", e.what());
        std::_Exit(kStartupFailureStatus);
    }
}

void exit_startup_failure(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
    // A thread started early (the graphics driver's) may still be running:
    // the process ends with it, before any static object it uses is gone.
    std::fflush(nullptr);
    std::_Exit(kStartupFailureStatus);
}

}  // namespace velmora
