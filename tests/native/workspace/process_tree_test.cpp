// Nothing the application starts outlives it: the stand-in engine runs its
// game as a real child process, and the engine's whole process group is gone
// after an engine reset and after the application is killed outright.
#include <gmock/gmock.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "native/app/app_state.hpp"
#include "tests/native/support/child_program.hpp"
#include "tests/native/support/engine_home.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pids of every process whose process group is `group` (zombies
// included: a process that is not reaped is still left behind).
std::vector<int> processes_of_group(int group) {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        try {
            std::ifstream in(entry.path() / "stat");
            stat.assign(std::istreambuf_iterator<char>(in), {});
        } catch (const std::ios_base::failure&) {
            continue;  // it ended between the listing and the read ("No such process"): it is gone
        }
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        int ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        if (pgrp == group) found.push_back(std::stoi(name));
    }
    return found;
}

// Waits up to `bound` for the group to be empty; what is left then.
std::vector<int> left_after(int group, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    auto left = processes_of_group(group);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        left = processes_of_group(group);
    }
    return left;
}

// The stand-in game of a project, held running until it is stopped.
void hold_game(const fs::path& folder) {
    std::ofstream(folder / "standin-game.json")
        << json{{"lines", {{{"stream", "stdout"}, {"text", "up"}}}}, {"hold", true}}.dump();
}

class ProcessTree : public ::testing::Test {
protected:
    ProcessTree() : data_home("XDG_DATA_HOME", (home.dir() / "data").string()) {
        t.app.config = testing::EngineHome::fast_config();
        t.app.config.bridge.timings.long_reply = t.app.config.bridge.timings.other_reply = 20s;
    }
    json ok(std::string_view name, const json& args = json::object()) {
        auto reply = testing::invoke(t.app, name, args);
        EXPECT_TRUE(reply) << name << ": " << reply.error();
        return reply ? json(*reply) : json();
    }

    testing::EngineHome home;
    testing::ScopedEnv data_home;
    testing::TestApp t;
};

TEST_F(ProcessTree, AnEngineResetLeavesNoGameBehind) {
    ok("create_project", {{"args", {{"modid", "demo"}}}});
    const fs::path folder = home.runtime_root() / "demo";
    hold_game(folder);
    ok("launch_game", {{"modid", "demo"}, {"projectFolder", folder.string()}});
    const int engine = ok("ping_mcreator")["pid"].get<int>();
    // The engine leads its own group, and its game is in it.
    EXPECT_EQ(::getpgid(engine), engine);
    ASSERT_GE(processes_of_group(engine).size(), 2u);

    home.set_control({{"commands", {{"ping", {{"lines", {"not json"}}}}}}});
    auto broken = testing::invoke(t.app, "ping_mcreator");
    ASSERT_FALSE(broken);
    EXPECT_THAT(broken.error().get<std::string>(), ::testing::StartsWith("json error: "));
    EXPECT_THAT(left_after(engine, 2000ms), ::testing::IsEmpty());
}

TEST_F(ProcessTree, AnEngineThatEndsTakesItsGameWithIt) {
    ok("create_project", {{"args", {{"modid", "demo"}}}});
    const fs::path folder = home.runtime_root() / "demo";
    hold_game(folder);
    ok("launch_game", {{"modid", "demo"}, {"projectFolder", folder.string()}});
    const int engine = ok("ping_mcreator")["pid"].get<int>();
    ASSERT_GE(processes_of_group(engine).size(), 2u);

    // The engine answers and ends; its game would otherwise run on unowned.
    home.set_control({{"commands", {{"ping", {{"exit_code", 0}}}}}});
    ok("ping_mcreator");
    EXPECT_THAT(left_after(engine, 2000ms), ::testing::IsEmpty());
}

TEST_F(ProcessTree, KillingTheApplicationEndsTheEngineAndItsGame) {
    testing::ChildProgram host(testing::bin_path("velmora-pagehost"), {"--listen", "127.0.0.1:0"});
    const std::string base = host.read_line();
    ASSERT_THAT(base, ::testing::StartsWith("http://"));
    httplib::Client client(base);
    client.set_read_timeout(30, 0);
    auto invoke = [&](const std::string& cmd, const json& args = json::object()) {
        // As the host's own page calls it: the pagehost answers only its own origin.
        auto res = client.Post("/__ipc/invoke", httplib::Headers{{"Origin", base}}, json{{"cmd", cmd}, {"args", args}}.dump(),
                               "application/json");
        EXPECT_TRUE(res) << cmd;
        json envelope = res ? json::parse(res->body, nullptr, false) : json();
        EXPECT_EQ(envelope.value("ok", false), true) << cmd << ": " << envelope.dump();
        return envelope.value("value", json());
    };
    invoke("create_project", {{"args", {{"modid", "demo"}}}});
    const fs::path folder = home.runtime_root() / "demo";
    hold_game(folder);
    invoke("launch_game", {{"modid", "demo"}, {"projectFolder", folder.string()}});
    const int engine = invoke("ping_mcreator").value("pid", -1);
    ASSERT_GT(engine, 0);
    ASSERT_GE(processes_of_group(engine).size(), 2u);

    ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
    EXPECT_THAT(left_after(engine, 2000ms), ::testing::IsEmpty());
}

}  // namespace
}  // namespace velmora
