#pragma once
// The one shape of every workspace command that reaches the engine: the work
// runs on the blocking pool with the engine slot locked for the whole
// exchange (an engine start included), and its value is what the engine
// returned. Each command names the two texts its failures are reported with.
#include <string>
#include <string_view>
#include <utility>

#include "native/common/pools.hpp"
#include "native/common/result.hpp"
#include "native/mcreator/engine_slot.hpp"
#include "native/shell/app.hpp"
#include "native/shell/app_state.hpp"

namespace velmora {

struct FrameTexts {
    std::string_view join;  // the blocking work did not complete
    std::string_view lock;  // the engine slot's lock is poisoned
};
inline constexpr FrameTexts kSpawnTexts{"spawn: ", "lock: "};
inline constexpr FrameTexts kSpawnBlockingTexts{"spawn_blocking join error: ", "lock error: "};

// `work(const App&, BridgeSlot&) -> Result<json>` runs on a blocking thread
// while the slot is locked. A work that throws leaves the lock poisoned (the
// guard is dropped while unwinding) and is reported with the join text.
template <class Work>
Result<json> run_engine_job(const App& app, FrameTexts texts, Work work) {
    if (!app.state) return fail_text("state not found");
    auto done = run_blocking([handle = app, texts, work = std::move(work)]() mutable -> Result<json> {
        auto slot = handle.state->bridge.lock();
        if (!slot) return fail_text(std::string(texts.lock) + slot.error());
        return work(std::as_const(handle), **slot);
    });
    if (!done) return fail_text(std::string(texts.join) + done.error());
    return std::move(*done);
}

}  // namespace velmora
