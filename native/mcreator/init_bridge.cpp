#include "native/mcreator/init_bridge.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "native/common/pools.hpp"
#include "native/mcreator/engine_process.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/mcreator/managed_jdk.hpp"
#include "native/mcreator/runtime_package.hpp"
#include "native/shell/app.hpp"
#include "native/shell/app_state.hpp"

namespace velmora {
namespace {

constexpr const char* kWaitingText = "Waiting for the Minecraft backend to initialize...";

// The ticker's stop flag. Setting it also wakes a ticker that is between two
// events, so stopping never waits out a whole interval.
struct TickerStop {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopped{false};
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        wake.notify_all();
    }
};

void init_progress_ticker(App app, std::shared_ptr<TickerStop> stop) {
    const auto& timings = app.config.bridge.timings;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(stop->mutex);
    while (!stop->stopped) {
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed > timings.ticker_span) break;
        lock.unlock();
        emit_init_progress(app, ticker_percent(elapsed, timings.ticker_span), kWaitingText);
        lock.lock();
        stop->wake.wait_for(lock, timings.ticker_interval, [&] { return stop->stopped.load(); });
    }
}

Result<void> init_bridge_backend_job(const App& app) {
    if (!backend_install_needed()) return {};
    auto installed = install_minecraft_backend(app);
    if (!installed) return fail_text(display_bridge_error(installed.error()));
    return {};
}

Result<void> init_bridge_java_job(const App& app) {
    if (!java_runtime_missing(app.config)) return {};
    emit_init_progress(app, 34, "Downloading the required Java runtime...");
    auto java = ensure_java_runtime(app.config);
    if (!java) return fail_text(display_bridge_error(java.error()));
    return {};
}

BridgeResult<McreatorBridge> init_bridge_spawn_job(const App& app) {
    auto started = spawn(app.config);
    if (!started) emit_init_progress(app, 0, "Failed: " + display_bridge_error(started.error()));
    return started;
}

struct ReadyOutcome {
    McreatorBridge engine;
    Result<void> outcome;
};

ReadyOutcome init_bridge_ready_job(McreatorBridge engine, std::shared_ptr<TickerStop> stop) {
    auto ready = wait_ready(engine);
    stop->stop();
    if (!ready) return {std::move(engine), fail_text(display_bridge_error(ready.error()))};
    return {std::move(engine), {}};
}

}  // namespace

void emit_init_progress(const App& app, std::uint32_t percent, const std::string& message) {
    if (!app.host) return;
    try {
        app.host->emit("mcreator-init-progress", json{{"message", message}, {"percent", percent}});
    } catch (...) {
        // Progress is best effort.
    }
}

std::uint32_t ticker_percent(std::chrono::steady_clock::duration elapsed, std::chrono::steady_clock::duration span) {
    double t = std::chrono::duration<double>(elapsed).count();
    double s = std::chrono::duration<double>(span).count();
    double f = (s > 0 ? std::min(t / s, 1.0) : 1.0) * 45.0;
    auto percent = static_cast<std::uint32_t>(f) + 45u;
    return std::min(percent, 90u);
}

Result<json> init_bridge(App& app) {
    if (!app.state) return fail_text("state not found");
    std::shared_ptr<AppState> state = app.state;
    {
        auto slot = state->bridge.lock();
        if (!slot) return fail_text("lock error: " + slot.error());
        if (**slot) return json{{"status", "already_initialized"}};
    }

    emit_init_progress(app, 5, "Locating Minecraft backend...");
    auto backend = run_blocking([&app] { return init_bridge_backend_job(app); });
    if (!backend) return fail_text("spawn_blocking join error: " + backend.error());
    if (!*backend) return fail_text(backend->error());

    emit_init_progress(app, 32, "Checking the Java runtime...");
    auto java = run_blocking([&app] { return init_bridge_java_job(app); });
    if (!java) return fail_text("spawn_blocking join error: " + java.error());
    if (!*java) return fail_text(java->error());

    emit_init_progress(app, 38, "Reading the backend classpath...");
    emit_init_progress(app, 42, "Starting the Minecraft backend...");
    auto spawned = run_blocking([&app] { return init_bridge_spawn_job(app); });
    if (!spawned) return fail_text("spawn_blocking join error: " + spawned.error());
    if (!*spawned) return fail_text(display_bridge_error(spawned->error()));

    emit_init_progress(app, 45, kWaitingText);
    auto stop = std::make_shared<TickerStop>();
    std::thread ticker;
    try {
        ticker = std::thread(init_progress_ticker, app, stop);
    } catch (const std::exception& e) {
        // Without a ticker the command still must not leave an engine behind
        // or the page waiting.
        std::string text = std::string("cannot start the progress ticker: ") + e.what();
        emit_init_progress(app, 0, "Failed: " + text);
        return fail_text(text);  // the new engine is dropped (stopped) here
    }

    auto ready = run_blocking([engine = std::move(**spawned), stop]() mutable {
        return init_bridge_ready_job(std::move(engine), stop);
    });
    stop->stop();
    ticker.join();
    if (!ready) return fail_text("spawn_blocking join error: " + ready.error());
    if (!ready->outcome) {
        emit_init_progress(app, 0, "Failed: " + ready->outcome.error());
        return fail_text(ready->outcome.error());  // the engine is dropped (stopped) with `ready`
    }

    emit_init_progress(app, 100, "The Minecraft backend is ready!");
    auto slot = state->bridge.lock();
    if (!slot) return fail_text("lock error: " + slot.error());
    // An engine an engine command started meanwhile is stopped and replaced.
    **slot = std::move(ready->engine);
    return json{{"status", "ready"}};
}

Result<json> install_minecraft_runtime(App& app) {
    auto backend = run_blocking([&app]() -> Result<void> {
        auto installed = install_minecraft_backend_for_setup(app);
        if (!installed) return fail_text(display_bridge_error(installed.error()));
        return {};
    });
    if (!backend) return fail_text("join error: " + backend.error());
    if (!*backend) return fail_text(backend->error());

    if (java_runtime_missing(app.config)) {
        if (app.host) app.host->emit("installer-progress", installer_progress_event("java", 88, "Gerekli Java ortami hazirlaniyor...", 0, 0));
        auto java = run_blocking([&app]() -> Result<void> {
            auto installed = ensure_java_runtime(app.config);
            if (!installed) return fail_text(display_bridge_error(installed.error()));
            return {};
        });
        if (!java) return fail_text("java join error: " + java.error());
        if (!*java) return fail_text(java->error());
    }
    if (app.host)
        app.host->emit("installer-progress", installer_progress_event("all", 100, "Kurulum basariyla tamamlandi!",
                                                                      kSetupAssumedTotal, kSetupAssumedTotal));
    return json(nullptr);
}

}  // namespace velmora
