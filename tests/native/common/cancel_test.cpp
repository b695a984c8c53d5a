// The cancel signal is fired from the page's thread while the waits it ends
// unhook from any thread, and a hook often outlives the turn's signal.
#include "native/common/cancel.hpp"

#include <gmock/gmock.h>

#include "tests/native/support/finishes_within.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(CancelSignal, AHookThatOutlivesItsSignalUnhooksSafely) {
    // The hook is the signal's last owner: unhooking lets go of the signal,
    // and the signal's lock with it (a sanitizer build sees any touch after).
    for (bool fired : {false, true}) {
        auto signal = CancelSignal::make();
        int ran = 0;
        auto hook = CancelSignal::on_fire(signal, [&] { ++ran; });
        if (fired) signal->fire();
        signal.reset();
        hook.reset();
        EXPECT_EQ(ran, fired ? 1 : 0);
    }
}

TEST(CancelSignal, WhatAHookHoldsIsReleasedAfterTheSignalsLock) {
    // A hook that holds the last reference to something that itself hooked
    // into the same signal: releasing that unhooks, which takes the lock.
    auto signal = CancelSignal::make();
    struct Waiter {
        CancelSignal::Hook hook;
    };
    auto waiter = std::make_shared<Waiter>();
    waiter->hook = CancelSignal::on_fire(signal, [] {});
    auto last_hold = CancelSignal::on_fire(signal, [waiter = std::move(waiter)] {});
    testing::finishes_within(
        5s, [&] { signal->fire(); }, "firing the signal");
    EXPECT_TRUE(signal->fired());
}

}  // namespace
}  // namespace velmora
