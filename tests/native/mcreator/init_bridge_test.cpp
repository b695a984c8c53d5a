// init_bridge over an installed runtime: its events, its failures and the
// engine it keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <future>
#include <thread>

#include "native/mcreator/engine_slot.hpp"
#include "native/app/app_state.hpp"
#include "tests/native/support/engine_home.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::EngineHome;

// Invokes the init_bridge command by name and checks its reply, the progress events it sends to
// the host and the engine it leaves in the shared slot of t.app.state. A start that goes well
// sends fixed steps from 5 to 42 percent, then a waiting message at 45 that a ticker repeats with
// rising numbers, and at last 100. A failed start ends with percent 0 and a "Failed: " message
// instead. The script for the engine's start must be set before the command is invoked, and the
// slot can be looked into only through its lock.
class InitBridgeTest : public ::testing::Test {
protected:
    InitBridgeTest() {
        t.app.config = EngineHome::fast_config();
        // A download attempt fails at the connection, which
        // PackageInstallFailureIsTheCommandsFailure depends on.
        t.app.config.api_base = "http://127.0.0.1:9";  // nothing may be downloaded
    }
    // Gives the events so far, in order, as pairs that compare with ==. One test also calls it
    // while the command is still running on another thread.
    std::vector<std::pair<int, std::string>> events() {
        std::vector<std::pair<int, std::string>> out;
        for (auto& e : t.host->events_named("mcreator-init-progress"))
            out.emplace_back(e.payload["percent"].get<int>(), e.payload["message"].get<std::string>());
        return out;
    }
    EngineHome home;
    testing::TestApp t;
};

using Event = std::pair<int, std::string>;
const Event kLocating{5, "Locating Minecraft backend..."};
const Event kChecking{32, "Checking the Java runtime..."};
const Event kReading{38, "Reading the backend classpath..."};
const Event kStarting{42, "Starting the Minecraft backend..."};
// Kept without a percent because the ticker repeats this message with changing numbers.
const std::string kWaiting = "Waiting for the Minecraft backend to initialize...";

TEST_F(InitBridgeTest, InstalledRuntimeStartsWithTheTickerBetweenWaitAndReady) {
    // The ready line comes late enough for the ticker to move.
    home.set_control({{"startup", {{"delay_ms", 150}}}});
    auto reply = testing::invoke(t.app, "init_bridge");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, (json{{"status", "ready"}}));
    auto seen = events();
    // Seven is the least possible: the five fixed events, one tick and the ready event.
    ASSERT_GE(seen.size(), 7u);
    EXPECT_THAT(std::vector(seen.begin(), seen.begin() + 5),
                ::testing::ElementsAre(kLocating, kChecking, kReading, kStarting, Event{45, kWaiting}));
    EXPECT_EQ(seen.back(), Event(100, "The Minecraft backend is ready!"));
    int last = 45;
    // Runs from the first tick to the last event but one, leaving out the ready event. Ticks may
    // repeat a number but never go back.
    for (std::size_t i = 5; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].second, kWaiting);
        EXPECT_GE(seen[i].first, last);
        last = seen[i].first;
    }
    EXPECT_GT(last, 45);  // 150 ms of a 200 ms ticker span
    EXPECT_TRUE(t.app.state->bridge.lock().value()->has_value());
}

TEST_F(InitBridgeTest, EngineThatNeverGetsReadyFailsAfterTheTickerStops) {
    home.set_control({{"startup", {{"delay_ms", 100}, {"exit_code", 1}}}});
    auto reply = testing::invoke(t.app, "init_bridge");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "java exited: exit: exit code: 1");
    auto seen = events();
    // The failure is the very last event, so no tick follows it; the waiting event just before
    // shows that the ticker stage had been reached.
    EXPECT_EQ(seen.back(), Event(0, "Failed: java exited: exit: exit code: 1"));
    EXPECT_EQ(seen[seen.size() - 2].second, kWaiting);
    EXPECT_FALSE(t.app.state->bridge.lock().value()->has_value());
}

TEST_F(InitBridgeTest, StartFailureSendsOneFailedEventAndNoTicker) {
    // Leaves lib/ in place but empty and removes plugins/, so the runtime still has its folders
    // and fails only for want of a jar.
    fs::remove_all(home.runtime_root() / "backend/lib");
    fs::remove_all(home.runtime_root() / "backend/plugins");
    fs::create_directories(home.runtime_root() / "backend/lib");
    auto reply = testing::invoke(t.app, "init_bridge");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "classpath error: managed runtime contains no Java libraries");
    // The failure comes after the starting step and before the wait for ready, so no waiting
    // message is sent at all.
    EXPECT_THAT(events(),
                ::testing::ElementsAre(kLocating, kChecking, kReading, kStarting,
                                       Event{0, "Failed: classpath error: managed runtime contains no Java libraries"}));
}

TEST_F(InitBridgeTest, PackageInstallFailureIsTheCommandsFailure) {
    // Without the backend folder the command tries to download the package, which the unreachable
    // api_base makes impossible.
    fs::remove_all(home.runtime_root() / "backend");
    auto reply = testing::invoke(t.app, "init_bridge");
    ASSERT_FALSE(reply);
    // Only the beginning is compared, because the rest describes the network failure.
    EXPECT_THAT(reply.error().get<std::string>(), ::testing::StartsWith("spawn failed: backend download failed: "));
    auto seen = events();
    // Two events and no more: unlike a failed start, a failed install sends no "Failed: " event.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], Event(5, "Connecting to download server..."));
}

TEST_F(InitBridgeTest, ReplacesAnEngineAnEngineCommandStartedMeanwhile) {
    // Both engines take a while to say ready; the engine command holds the
    // slot meanwhile, so init_bridge stores last.
    home.set_control({{"startup", {{"delay_ms", 200}}}});
    auto init = std::async(std::launch::async, [&] { return testing::invoke(t.app, "init_bridge"); });
    // The command comes once init_bridge has looked at the (empty) slot.
    auto started = [&] {
        for (auto& e : events())
            if (e == kStarting) return true;
        return false;
    };
    // Waits up to 2000 × 1 ms for the starting event. An engine command sent earlier could fill
    // the slot before init_bridge has looked at it.
    for (int i = 0; i < 2000 && !started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Holds the slot's lock for the whole start of its engine, so init_bridge cannot store its own
    // until this ping has been answered.
    auto command = std::async(std::launch::async, [&] {
        auto slot = t.app.state->bridge.lock();
        return bridge_ping(t.app, **slot);
    });
    auto reply = init.get();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, (json{{"status", "ready"}}));
    auto pong = command.get();
    ASSERT_TRUE(pong) << pong.error();
    int command_pid = (*pong)["pid"].get<int>();
    auto slot = t.app.state->bridge.lock();
    auto kept = bridge_ping(t.app, **slot);
    ASSERT_TRUE(kept);
    // The engine in the slot is the one from init_bridge; the command's engine was dropped and, by
    // the next check, has ended.
    EXPECT_NE((*kept)["pid"].get<int>(), command_pid);
    EXPECT_NE(::kill(command_pid, 0), 0);
    // One launch for each side: the ping just above used the stored engine and did not start a
    // third.
    EXPECT_EQ(home.launches().size(), 2u);
}

TEST_F(InitBridgeTest, PoisonedSlotIsReportedWithoutEvents) {
    {
        // The block releases the lock after poisoning it, so the commands below meet a poisoned
        // slot and not a held one.
        auto slot = t.app.state->bridge.lock();
        slot->poison();
    }
    auto reply = testing::invoke(t.app, "init_bridge");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "lock error: poisoned lock: another task failed inside");
    // The slot is checked before the first step is announced, so the page sees no progress for a
    // command that cannot run.
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(testing::invoke(t.app, "ping_mcreator").error(), "lock error: poisoned lock: another task failed inside");
}

// Needs no engine home: both commands fail on the missing state before anything is located or
// started.
TEST(InitBridgeState, WithoutSharedState) {
    testing::TestApp t;
    t.app.state.reset();
    EXPECT_EQ(testing::invoke(t.app, "init_bridge").error(), "state not found");
    EXPECT_EQ(testing::invoke(t.app, "ping_mcreator").error(), "state not found");
}

}  // namespace
}  // namespace velmora
