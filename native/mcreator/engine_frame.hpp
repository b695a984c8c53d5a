#pragma once
// The one shape of every workspace command that reaches the engine: the work
// waits in the engine slot's queue (holding no thread), then runs on a
// blocking thread with the slot locked for the whole exchange (an engine
// start included), and its value is what the engine returned. Each command
// names the two texts its failures are reported with.
#include <string>
#include <string_view>
#include <utility>

#include "native/common/async.hpp"
#include "native/common/result.hpp"
#include "native/mcreator/engine_slot.hpp"
#include "native/app/app.hpp"
#include "native/app/app_state.hpp"

namespace velmora {

struct FrameTexts {
    std::string_view join;  // the blocking work did not complete
    std::string_view lock;  // the engine slot's lock is poisoned
};
inline constexpr FrameTexts kSpawnTexts{"spawn: ", "lock: "};
inline constexpr FrameTexts kSpawnBlockingTexts{"spawn_blocking join error: ", "lock error: "};

// Runs `work` with the engine slot held exclusively, after every engine job
// submitted before it. A job that throws leaves the lock poisoned (the guard
// is dropped while unwinding) and is reported with the join text.
template <class Work>
void submit_engine_job(const App& app, FrameTexts texts, Work work, std::shared_ptr<OneShot<Result<json>>> done) {
    app.state->engine_queue->submit([handle = app, texts, work = std::move(work), done]() mutable {
        Result<json> out = fail_text("");
        try {
            auto slot = handle.state->bridge.lock();
            if (!slot) out = fail_text(std::string(texts.lock) + slot.error());
            else out = work(std::as_const(handle), **slot);
        } catch (...) {
            out = fail_text(std::string(texts.join) + describe_exception(std::current_exception()));
        }
        done->complete(std::move(out));
    });
}

// `work(const App&, BridgeSlot&) -> Result<json>`, awaited without holding a
// thread while it waits for its turn or for the engine.
template <class Work>
Task<Result<json>> engine_job(const App& app, FrameTexts texts, Work work) {
    if (!app.state) co_return fail_text("state not found");
    auto done = OneShot<Result<json>>::make();
    submit_engine_job(app, texts, std::move(work), done);
    co_return co_await done->wait();
}

}  // namespace velmora
