/*
 * Takes the program from nothing installed to a ready engine in the slot, as one coroutine that
 * hands blocking steps to co_blocking and reaches the slot through engine_job. The order is fixed:
 * backend files, Java, the process, then its ready handshake, because each step builds on what the
 * one before put in place. During the handshake a second thread reports a rising percent; it
 * shares a TickerStop with the waiting job and is joined before the closing event goes out. The
 * setup command at the end covers the backend and Java without starting an engine.
 */
#include "native/mcreator/init_bridge.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "native/common/co_try.hpp"
#include "native/common/pools.hpp"
#include "native/mcreator/engine_frame.hpp"
#include "native/mcreator/engine_process.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/mcreator/managed_jdk.hpp"
#include "native/mcreator/runtime_package.hpp"
#include "native/app/app.hpp"
#include "native/app/app_state.hpp"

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
            // The flag changes under the mutex so that a ticker between its test and its sleep
            // cannot miss the wake-up; without the lock it could sleep on for a full interval.
            std::lock_guard lock(mutex);
            stopped = true;
        }
        wake.notify_all();
    }
};

// Takes the application handle and the flag by value, so the thread holds its own copies and does
// not lean on the coroutine's locals.
void init_progress_ticker(App app, std::shared_ptr<TickerStop> stop) {
    const auto& timings = app.config.bridge.timings;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(stop->mutex);
    while (!stop->stopped) {
        auto elapsed = std::chrono::steady_clock::now() - start;
        // Past the span the ticker ends by itself, and the last percent stands until the handshake
        // succeeds or fails.
        if (elapsed > timings.ticker_span) break;
        // The event is sent with the mutex free, so stop() does not have to wait for a slow emit.
        // A stop that arrives meanwhile is seen by the predicate below before any sleep begins.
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

// Reports its own failure at percent 0, then passes the error on unchanged. A started engine has
// its responses watched before anyone waits for it to be ready, as in ensure_bridge.
BridgeResult<McreatorBridge> init_bridge_spawn_job(const App& app) {
    auto started = spawn(app.config);
    if (!started) emit_init_progress(app, 0, "Failed: " + display_bridge_error(started.error()));
    else if (app.state) app.state->engine_watch.watch(started->responses);
    return started;
}

// Carries the engine along with the verdict even on failure, so that init_bridge can send the
// failure event before the engine is dropped.
struct ReadyOutcome {
    McreatorBridge engine;
    Result<void> outcome;
};

ReadyOutcome init_bridge_ready_job(McreatorBridge engine, std::shared_ptr<TickerStop> stop) {
    auto ready = wait_ready(engine);
    // Stops the ticker as soon as the wait ends, on success and failure alike, rather than when
    // the coroutine gets to run again.
    stop->stop();
    if (!ready) return {std::move(engine), fail_text(display_bridge_error(ready.error()))};
    return {std::move(engine), {}};
}

}  // namespace

void emit_init_progress(const App& app, std::uint32_t percent, const std::string& message) {
    if (!app.host) return;
    // This also runs on the ticker thread, where an escaping exception would end the whole
    // process.
    try {
        app.host->emit("mcreator-init-progress", json{{"message", message}, {"percent", percent}});
    } catch (...) {
        // Progress is best effort.
    }
}

// Maps elapsed time onto 45 to 90 and cuts off the fraction: 30 s of 60 s gives 0.5 * 45 = 22.5,
// so 22 + 45 = 67. Time beyond the span stays at 90, and a span of zero gives 90 at once instead
// of dividing by zero.
std::uint32_t ticker_percent(std::chrono::steady_clock::duration elapsed, std::chrono::steady_clock::duration span) {
    double t = std::chrono::duration<double>(elapsed).count();
    double s = std::chrono::duration<double>(span).count();
    double f = (s > 0 ? std::min(t / s, 1.0) : 1.0) * 45.0;
    auto percent = static_cast<std::uint32_t>(f) + 45u;
    return std::min(percent, 90u);
}

// The jobs capture `app` by reference, so the caller must keep it alive until the task has
// finished.
Task<Result<json>> init_bridge(App& app) {
    if (!app.state) co_return fail_text("state not found");
    // The slot is looked at, and later filled, in its turn among the engine
    // commands, so this command never waits on a worker for one of them.
    constexpr FrameTexts texts{"spawn_blocking join error: ", "lock error: "};
    auto look = [](const App&, BridgeSlot& slot) -> Result<json> { return slot.has_value(); };
    VELMORA_CO_TRY(held, engine_job(app, texts, std::move(look)));
    // Only the presence of an engine is tested, not whether it still runs; ensure_bridge replaces
    // an ended one at the next command.
    if (held.get<bool>()) co_return json{{"status", "already_initialized"}};

    emit_init_progress(app, 5, "Locating Minecraft backend...");
    auto locate = [&app] { return init_bridge_backend_job(app); };
    auto backend = co_await co_blocking(std::move(locate));
    // Two layers of failure: the outer one means the job itself did not complete and gets the
    // prefix, the inner one is the job's own error text and is passed on as it is.
    if (!backend) co_return fail_text("spawn_blocking join error: " + backend.error());
    if (!*backend) co_return fail_text(backend->error());

    emit_init_progress(app, 32, "Checking the Java runtime...");
    auto check_java = [&app] { return init_bridge_java_job(app); };
    auto java = co_await co_blocking(std::move(check_java));
    if (!java) co_return fail_text("spawn_blocking join error: " + java.error());
    if (!*java) co_return fail_text(java->error());

    emit_init_progress(app, 38, "Reading the backend classpath...");
    emit_init_progress(app, 42, "Starting the Minecraft backend...");
    auto start = [&app] { return init_bridge_spawn_job(app); };
    auto spawned = co_await co_blocking(std::move(start));
    if (!spawned) co_return fail_text("spawn_blocking join error: " + spawned.error());
    if (!*spawned) co_return fail_text(display_bridge_error(spawned->error()));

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
        co_return fail_text(text);  // the new engine is dropped (stopped) here
    }

    // The shared pointers make the closure and its result copyable without copying the engine,
    // which is moved into the job and back out with the outcome.
    auto wait_ready = [engine = std::make_shared<McreatorBridge>(std::move(**spawned)), stop]() mutable {
        auto outcome = init_bridge_ready_job(std::move(*engine), stop);
        return std::make_shared<ReadyOutcome>(std::move(outcome));
    };
    auto ready = co_await co_blocking(std::move(wait_ready));
    // Repeated for the case where the job failed before reaching its own stop; the join below
    // would otherwise last until the ticker's span ran out. A second stop does no harm.
    stop->stop();
    // After the join no ticker event can follow the 100 or the failure event, so the percent the
    // page sees last is the final one.
    ticker.join();
    if (!ready) co_return fail_text("spawn_blocking join error: " + ready.error());
    std::shared_ptr<ReadyOutcome> outcome = *ready;
    if (!outcome->outcome) {
        emit_init_progress(app, 0, "Failed: " + outcome->outcome.error());
        co_return fail_text(outcome->outcome.error());  // the engine is dropped (stopped) with `outcome`
    }

    emit_init_progress(app, 100, "The Minecraft backend is ready!");
    // An engine an engine command started meanwhile is stopped and replaced.
    auto store = [outcome](const App&, BridgeSlot& slot) -> Result<json> {
        slot = std::move(outcome->engine);
        return json{{"status", "ready"}};
    };
    co_return co_await engine_job(app, texts, std::move(store));
}

Task<Result<json>> install_minecraft_runtime(App& app) {
    auto install_backend = [&app]() -> Result<void> {
        auto installed = install_minecraft_backend_for_setup(app);
        if (!installed) return fail_text(display_bridge_error(installed.error()));
        return {};
    };
    auto backend = co_await co_blocking(std::move(install_backend));
    if (!backend) co_return fail_text("join error: " + backend.error());
    if (!*backend) co_return fail_text(backend->error());

    // Asked after the backend install because the answer depends on it: with no engine folder
    // found, java_runtime_missing reports true without looking at any Java.
    if (java_runtime_missing(app.config)) {
        if (app.host)
            app.host->emit("installer-progress",
                           installer_progress_event("java", 88, "Gerekli Java ortami hazirlaniyor...", 0, 0));
        auto install_java = [&app]() -> Result<void> {
            auto installed = ensure_java_runtime(app.config);
            if (!installed) return fail_text(display_bridge_error(installed.error()));
            return {};
        };
        auto java = co_await co_blocking(std::move(install_java));
        if (!java) co_return fail_text("java join error: " + java.error());
        if (!*java) co_return fail_text(java->error());
    }
    if (app.host)
        app.host->emit("installer-progress", installer_progress_event("all", 100, "Kurulum basariyla tamamlandi!",
                                                                      kSetupAssumedTotal, kSetupAssumedTotal));
    co_return json(nullptr);
}

}  // namespace velmora
