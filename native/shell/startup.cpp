#include "native/shell/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "native/common/pools.hpp"
#include "native/mcreator/mcreator_bridge.hpp"

namespace velmora {
namespace {

struct ContextJob {
    const std::function<Result<AppContext>()>* make;
    std::optional<Result<AppContext>> result;
};

void* run_context_job(void* raw) {
    auto* job = static_cast<ContextJob*>(raw);
    // Named from inside: named by its creator, it could run its whole job
    // under the program's name first.
    pthread_setname_np(pthread_self(), "gen-app-context");
    try {
        job->result = (*job->make)();
    } catch (...) {
        job->result = fail_text(describe_exception(std::current_exception()));
    }
    return nullptr;
}

}  // namespace

Result<AppContext> create_context_on_thread(const std::function<Result<AppContext>()>& make) {
    ContextJob job{&make, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, run_context_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail_text(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result)
        return fail_text("creating the generated application context failed during creation: " +
                         (job.result ? job.result->error() : std::string("no context")));
    return std::move(*job.result);
}

void on_window_close_requested(const App& app, WindowEvent event, ShutdownBackend shutdown) {
    if (event != WindowEvent::CloseRequested) return;
    if (!app.state) return;
    if (!shutdown) shutdown = shutdown_backend;
    try {
        // Nothing waits for it: the window closes whether or not the engine
        // has stopped by then.
        std::thread([state = app.state, shutdown = std::move(shutdown)]() mutable { shutdown(std::move(state)); })
            .detach();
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
