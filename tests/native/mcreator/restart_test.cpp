// "restart_mcreator" through the command table against the stand-in engine:
// an engine that does not answer, while it starts or while it holds a
// request, is ended and its waiting command fails; an idle engine is ended;
// the next command runs on a fresh engine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <thread>

#include "native/shell/dispatch.hpp"
#include "tests/native/support/engine_home.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::EngineHome;

constexpr const char* kRestartedText = "the mod engine was restarted";

class RestartTest : public ::testing::Test {
protected:
    RestartTest() {
        t.app.config = EngineHome::fast_config();
        // Far longer than any test runs: only the restart may end a wait.
        t.app.config.bridge.timings.ready_timeout = 120s;
        t.app.config.bridge.timings.other_reply = 120s;
    }
    json ok(std::string_view name) {
        auto reply = testing::invoke(t.app, name);
        EXPECT_TRUE(reply) << name << ": " << reply.error();
        return reply ? json(*reply) : json();
    }
    int engine_pid() { return ok("ping_mcreator").value("pid", -1); }
    // Dispatched as the page would, without waiting for the reply.
    std::future<CommandReply> start(std::string_view name) {
        auto promise = std::make_shared<std::promise<CommandReply>>();
        auto reply = promise->get_future();
        EXPECT_TRUE(
            invoke_dispatch(t.app, name, json::object(), [promise](CommandReply r) { promise->set_value(std::move(r)); }));
        return reply;
    }
    static bool process_alive(int pid) { return ::kill(pid, 0) == 0; }
    template <class Ready>
    static void wait_until(Ready ready) {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (!ready() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(ready());
    }

    EngineHome home;
    testing::TestApp t;
};

TEST_F(RestartTest, ARequestTheEngineNeverAnswersFailsAndTheNextCommandGetsAFreshEngine) {
    const int first = engine_pid();
    home.set_control({{"commands", {{"ping", {{"hang", true}}}}}});
    auto held = start("ping_mcreator");
    wait_until([&] { return home.requests().size() == 2; });
    ASSERT_EQ(held.wait_for(200ms), std::future_status::timeout);

    EXPECT_TRUE(ok("restart_mcreator").is_null());
    ASSERT_EQ(held.wait_for(10s), std::future_status::ready);
    auto reply = held.get();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), kRestartedText);
    EXPECT_FALSE(process_alive(first));

    home.set_control(json::object());
    const int fresh = engine_pid();
    EXPECT_GT(fresh, 0);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(home.launches().size(), 2u);
}

TEST_F(RestartTest, AnEngineThatNeverGetsReadyFailsTheCommandStartingIt) {
    home.set_control({{"startup", {{"hang", true}}}});
    auto held = start("ping_mcreator");
    wait_until([&] { return home.launches().size() == 1; });

    EXPECT_TRUE(ok("restart_mcreator").is_null());
    ASSERT_EQ(held.wait_for(10s), std::future_status::ready);
    auto reply = held.get();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), kRestartedText);
    EXPECT_FALSE(process_alive(home.launches()[0]["pid"].get<int>()));

    home.set_control(json::object());
    EXPECT_GT(engine_pid(), 0);
    EXPECT_EQ(home.launches().size(), 2u);
}

TEST_F(RestartTest, AnIdleEngineIsEndedAndNoCommandIsFailed) {
    const int first = engine_pid();
    EXPECT_TRUE(ok("restart_mcreator").is_null());
    EXPECT_FALSE(process_alive(first));
    const int fresh = engine_pid();
    EXPECT_NE(fresh, first);
    // A second engine is restarted as the first was, and a restart with no
    // engine at all starts none.
    EXPECT_TRUE(ok("restart_mcreator").is_null());
    EXPECT_FALSE(process_alive(fresh));
    EXPECT_TRUE(ok("restart_mcreator").is_null());
    EXPECT_EQ(home.launches().size(), 2u);
    EXPECT_NE(engine_pid(), fresh);
}

}  // namespace
}  // namespace velmora
