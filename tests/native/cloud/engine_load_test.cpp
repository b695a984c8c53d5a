// A long engine call with a burst of engine calls queued behind it must not
// slow the application's other commands: waiting engine calls hold no thread.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "native/shell/dispatch.hpp"
#include "tests/native/cloud/cloud_fixture.hpp"
#include "tests/native/support/engine_home.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int thread_count() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

class EngineLoad : public ::testing::Test {
protected:
    EngineLoad() {
        AppConfig engine = testing::EngineHome::fast_config();
        cloud.app.config.bridge = engine.bridge;
        cloud.app.config.bridge.timings.listing_reply = cloud.app.config.bridge.timings.other_reply = 30s;
        cloud.sign_in_directly();
    }

    // The slowest of a few calls of each command, each answered correctly
    // (the first round only warms up: a new connection, first file reads).
    // Each runs on the worker pool and none waits on the engine, so a slow
    // answer means a starved worker.
    Clock::duration slowest_answer() {
        Clock::duration worst{};
        for (int round = 0; round < 4; ++round) {
            for (const char* name : {"is_game_running", "auth_initial_callback", "auth_get_credits"}) {
                auto start = Clock::now();
                auto reply = testing::invoke(cloud.app, name);
                if (round > 0) worst = std::max(worst, Clock::now() - start);
                EXPECT_TRUE(reply) << name << ": " << reply.error();
            }
        }
        return worst;
    }

    testing::EngineHome home;
    testing::CloudFixture cloud;
};

TEST_F(EngineLoad, OtherCommandsAnswerAsFastAsWhenIdleWhileTwoHundredEngineCallsWait) {
    ASSERT_TRUE(testing::invoke(cloud.app, "ping_mcreator"));  // the engine is up
    const auto idle = slowest_answer();

    home.set_control({{"commands", {{"list_generators", {{"lines", {{{"delay_ms", 10000}}}}, {"reply", true}}}}}});
    std::atomic<int> answered{0}, failed{0};
    auto count = [&](CommandReply reply) {
        if (!reply) ++failed;
        ++answered;
    };
    ASSERT_TRUE(invoke_dispatch(cloud.app, "list_generators", json::object(), count));
    auto held = [&] {
        auto lines = home.requests();
        return !lines.empty() && lines.back().find("list_generators") != std::string::npos;
    };
    const auto give_up = Clock::now() + 10s;
    while (!held() && Clock::now() < give_up) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(held()) << "the engine never received the call to hold";
    constexpr int kQueued = 200;
    for (int i = 0; i < kQueued; ++i)
        ASSERT_TRUE(invoke_dispatch(cloud.app, i % 2 ? "ping_mcreator" : "list_projects", json::object(), count));
    while (cloud.app.state->engine_queue->waiting() < kQueued && Clock::now() < give_up) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(cloud.app.state->engine_queue->waiting(), kQueued) << "the burst never reached the slot's queue";

    const auto loaded = slowest_answer();
    const int threads = thread_count();
    EXPECT_EQ(answered.load(), 0) << "the held call ended before the measurement did";

    auto deadline = Clock::now() + 40s;
    while (answered.load() < kQueued + 1 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(answered.load(), kQueued + 1);
    EXPECT_EQ(failed.load(), 0);

    using ms = std::chrono::duration<double, std::milli>;
    EXPECT_LE(ms(loaded).count(), 5 * ms(idle).count() + 200) << "idle " << ms(idle).count() << " ms";
    EXPECT_LT(threads, 64);
    std::printf("idle %.2f ms, loaded %.2f ms, %d threads\n", ms(idle).count(), ms(loaded).count(), threads);
}

}  // namespace
}  // namespace velmora
