// The end of the event loop ends the process at once, with work still in
// flight on every thread of the back end: an engine call that runs long,
// engine calls queued behind it, a chat turn waiting for its reply and the
// transfer under it.
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "native/shell/dispatch.hpp"
#include "native/shell/process_end.hpp"
#include "tests/native/cloud/cloud_fixture.hpp"
#include "tests/native/support/engine_home.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs in the child the death test starts: sets the work going, then ends
// the way the application's main does.
void end_with_work_in_flight() {
    testing::EngineHome home;
    testing::CloudFixture cloud;
    cloud.app.config.bridge = testing::EngineHome::fast_config().bridge;
    cloud.app.config.bridge.timings.listing_reply = cloud.app.config.bridge.timings.other_reply = 30s;
    cloud.app.config.cloud.chat_read_timeout = 60s;
    cloud.sign_in_directly();
    if (!testing::invoke(cloud.app, "ping_mcreator")) std::_Exit(10);

    home.set_control({{"commands", {{"list_generators", {{"lines", {{{"delay_ms", 20000}}}}, {"reply", true}}}}}});
    auto ignore = [](CommandReply) {};
    invoke_dispatch(cloud.app, "list_generators", json::object(), ignore);
    const auto give_up = Clock::now() + 10s;
    auto held = [&] {
        auto lines = home.requests();
        return !lines.empty() && lines.back().find("list_generators") != std::string::npos;
    };
    while (!held() && Clock::now() < give_up) std::this_thread::sleep_for(2ms);
    if (!held()) std::_Exit(11);
    for (int i = 0; i < 50; ++i) invoke_dispatch(cloud.app, "ping_mcreator", json::object(), ignore);

    cloud.post("/__chat/play", {{"on", true}, {"wait_ms", 60000}});
    invoke_dispatch(cloud.app, "ai_chat_stream",
                    {{"requestId", "turn-at-the-end"}, {"messages", {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}}}}},
                    ignore);
    if (!cloud.get("/__chat/next?timeout_ms=10000").contains("id")) std::_Exit(12);
    while (cloud.app.state->engine_queue->waiting() < 50 && Clock::now() < give_up) std::this_thread::sleep_for(2ms);

    end_process(cloud.app, 3);
}

TEST(ProcessEnd, EndsAtOnceWithWorkInFlight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The ended process removes no folder of its own: they all go in here.
    testing::TempDir scratch;
    testing::ScopedEnv tmp("TMPDIR", scratch.path().string());
    const auto started = Clock::now();
    EXPECT_EXIT(end_with_work_in_flight(), ::testing::ExitedWithCode(3), "");
    // The set-up takes well under a second; the engine call alone runs 20.
    EXPECT_LT(Clock::now() - started, 8s);
}

}  // namespace
}  // namespace velmora
