// Engine calls through the slot against the stand-in engine, started through
// the real launch path (class-path list, managed Java launcher, pipes).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "native/mcreator/engine_protocol.hpp"
#include "native/mcreator/engine_slot.hpp"
#include "native/app/app_state.hpp"
#include "tests/native/support/engine_home.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using testing::EngineHome;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs bridge calls against an engine process whose behaviour is scripted through set_control,
// then checks the reply, the engine's pid and whether the slot still holds an engine. The slot
// starts empty: the first call launches a process, and later calls use the same one until
// something makes the slot drop it. A script has to be set before the call it should affect, also
// for an engine that is already running, and an empty object brings normal behaviour back. Equal
// pids before and after a step therefore mean the engine was kept, different ones that it was
// replaced. The parameterized fixtures below run one test body over a table of such scripts.
class EngineSlotTest : public ::testing::Test {
protected:
    // Set before any call, because the engine starts with the first one; single tests then change
    // the timings or the line cap they depend on.
    EngineSlotTest() { t.app.config = EngineHome::fast_config(); }

    // Asks by ping, so it starts an engine when the slot is empty, and a script set for "ping"
    // applies to this call too. A failed ping is recorded and gives -1, which is no engine's pid.
    int engine_pid() {
        auto pong = bridge_ping(t.app, slot);
        EXPECT_TRUE(pong) << pong.error();
        return pong ? (*pong)["pid"].get<int>() : -1;
    }
    // Signal 0 delivers nothing and only checks that the pid exists. A process that has ended but
    // has not been waited for still exists in this sense, so false also shows that it was reaped.
    static bool process_alive(int pid) { return ::kill(pid, 0) == 0; }

    // Members are destroyed in reverse order: the slot goes first, while the app and the home
    // folder its engine was started from are still there.
    EngineHome home;
    testing::TestApp t;
    BridgeSlot slot;
};

TEST_F(EngineSlotTest, StartsOnDemandThroughTheLauncherAndReusesTheEngine) {
    int pid = engine_pid();
    ASSERT_GT(pid, 0);
    // The second ping must find the engine of the first; the single launch record below confirms
    // that no other process was started.
    EXPECT_EQ(engine_pid(), pid);

    auto launches = home.launches();
    ASSERT_EQ(launches.size(), 1u);
    const json& launch = launches[0];
    fs::path backend = home.runtime_root() / "backend";
    fs::path java_home = home.runtime_root() / "jdk" / "jbr25_managed";
    EXPECT_EQ(launch["program"], (java_home / "bin" / "velMoraMC").string());
    EXPECT_EQ(launch["cwd"], backend.string());
    EXPECT_EQ(launch["java_home"], java_home.string());
    auto args = launch["args"].get<std::vector<std::string>>();
    // Seven because an option and its value count separately: two for --add-opens, one for native
    // access, two for -cp, then the main class and --ipc.
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "--add-opens");
    EXPECT_EQ(args[1], "java.base/java.lang=ALL-UNNAMED");
    EXPECT_EQ(args[2], "--enable-native-access=ALL-UNNAMED");
    EXPECT_EQ(args[3], "-cp");
    // Every jar of lib/ (sub-folders included), then those of plugins/.
    std::vector<std::string> entries;
    // Splits the class path at ':'. The last entry has no separator, so next becomes the size and
    // at ends one past it, which stops the loop: "a:b" gives at = 0, 2, 4 with size 3. A trailing
    // ':' would yield an empty entry and fail the match below.
    for (std::size_t at = 0, next; at <= args[4].size(); at = next + 1) {
        next = args[4].find(':', at);
        if (next == std::string::npos) next = args[4].size();
        entries.push_back(args[4].substr(at, next - at));
    }
    // The order of the jars within lib/ is left open; only the plugin's place at the end is fixed,
    // by the check that follows.
    EXPECT_THAT(entries, ::testing::UnorderedElementsAre((backend / "lib/deps/gson-2.10.jar").string(),
                                                         (backend / "lib/mcreator.jar").string(),
                                                         (backend / "plugins/generator-neoforge-1.21.jar").string()));
    EXPECT_EQ(entries.back(), (backend / "plugins/generator-neoforge-1.21.jar").string());
    EXPECT_EQ(args[5], "net.mcreator.Launcher");
    EXPECT_EQ(args[6], "--ipc");
    // The start also leaves the class-path list behind as a file in the backend folder.
    EXPECT_TRUE(fs::is_regular_file(backend / "mcreator-classpath.txt"));
}

// Compares the request lines as text, so a needless "args":{} or "args":null would show. Members
// come in alphabetical order, "args" before "cmd", because the JSON library sorts object keys.
TEST_F(EngineSlotTest, RequestsWithoutArgumentsCarryNoArgsMember) {
    ASSERT_TRUE(bridge_list_projects(t.app, slot));
    ASSERT_TRUE(bridge_list_generators(t.app, slot));
    ASSERT_TRUE(bridge_ping(t.app, slot));
    ASSERT_TRUE(bridge_stop_game(t.app, slot));
    auto run = bridge_run_game(t.app, slot, "mymod", home.dir() / "nowhere");
    ASSERT_FALSE(run);  // the stand-in refuses an unknown project; the request is what matters here
    // ElementsAre fixes number and order as well: starting the engine adds no request of its own
    // to the list.
    EXPECT_THAT(home.requests(),
                ::testing::ElementsAre(
                    R"({"cmd":"list_projects"})", R"({"cmd":"list_generators"})", R"({"cmd":"ping"})", R"({"cmd":"stop_game"})",
                    R"({"args":{"folder":")" + (home.dir() / "nowhere").string() + R"(","modid":"mymod"},"cmd":"run_game"})"));
}

// A well-formed error reply answers its request and leaves the stream in step, so the engine
// stays. The malformed replies further down cost the engine its place.
TEST_F(EngineSlotTest, BackendErrorKeepsTheEngine) {
    int pid = engine_pid();
    auto reply = bridge_command(t.app, slot, "no_such_command", json::object());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "backend error: unknown command: no_such_command");
    EXPECT_TRUE(slot.has_value());
    EXPECT_EQ(engine_pid(), pid);
}

// Each malformed or failed reply to "ping": its text, and that the engine is
// dropped (stopped) and the next call runs on a fresh one.
struct ReplyFault {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // What the engine does on "ping" instead of replying normally.
    json fault;
    std::string text;  // exact, or a prefix when `prefix` is set
    bool prefix = false;
};

class ReplyFaultTest : public EngineSlotTest, public ::testing::WithParamInterface<ReplyFault> {};

// The engine is started by a good ping first, so the fault hits a running connection and not the
// handshake.
TEST_P(ReplyFaultTest, FailsWithItsTextAndResetsTheEngine) {
    int pid = engine_pid();
    home.set_control({{"commands", {{"ping", GetParam().fault}}}});
    auto reply = bridge_ping(t.app, slot);
    ASSERT_FALSE(reply);
    // The prefix form serves the "json error: " cases, where the parser's own description follows
    // and is not compared.
    if (GetParam().prefix) EXPECT_THAT(reply.error(), StartsWith(GetParam().text));
    else EXPECT_EQ(reply.error(), GetParam().text);
    // The slot is already empty when the failed call returns; it is not left for the next call to
    // find out.
    EXPECT_FALSE(slot.has_value());
    // Without this the fresh engine would answer the ping inside engine_pid() with the same fault.
    home.set_control(json::object());
    int fresh = engine_pid();
    EXPECT_NE(fresh, pid);
    EXPECT_FALSE(process_alive(pid));
}

// The cases fall into three groups: lines that are no JSON text, valid JSON of the wrong shape,
// and no usable line at all. A missing type and a numeric type share one text, as do a missing and
// a numeric error message. "ready" is accepted only as the first line of an engine, so as a reply
// it is an unexpected type. "hex" writes raw bytes, which lets the script send 0xff, a byte that
// no valid UTF-8 contains.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyFaultTest,
    ::testing::Values(
        ReplyFault{"PlainText", {{"lines", {"hello"}}}, "json error: ", true},
        ReplyFault{"BlankLine", {{"lines", {""}}}, "json error: ", true},
        ReplyFault{"TrailingText", {{"lines", {R"({"type":"result","data":1} x)"}}}, "json error: ", true},
        ReplyFault{"Array", {{"lines", {"[1,2]"}}}, "protocol error: response must be an object"},
        ReplyFault{"NumberType", {{"lines", {R"({"type":5})"}}}, "protocol error: response type must be a string"},
        ReplyFault{"NoType", {{"lines", {R"({"data":1})"}}}, "protocol error: response type must be a string"},
        ReplyFault{"ResultWithoutData", {{"lines", {R"({"type":"result"})"}}}, "protocol error: result response is missing data"},
        ReplyFault{
            "ErrorWithoutMessage", {{"lines", {R"({"type":"error"})"}}}, "protocol error: error response is missing a message"},
        ReplyFault{"ErrorWithNumberMessage",
                   {{"lines", {R"({"type":"error","message":3})"}}},
                   "protocol error: error response is missing a message"},
        ReplyFault{
            "ReadyAfterHandshake", {{"lines", {R"({"type":"ready"})"}}}, "protocol error: unexpected response type: ready"},
        ReplyFault{"InvalidUtf8", {{"lines", {{{"hex", "7b 22 ff 22 7d 0a"}}}}}, "io error: stream did not contain valid UTF-8"},
        ReplyFault{
            "Silence", {{"hang", true}}, "backend command timed out; the connection was reset because completion is unknown"},
        ReplyFault{"ExitWithoutReply", {{"reply", false}, {"exit_code", 2}}, "java exited: connection lost, exit: exit code: 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// With only an exit code in the script the engine replies first and then exits, unlike
// ExitWithoutReply above, where "reply" is false and the call fails.
TEST_F(EngineSlotTest, ReplyQueuedBeforeTheEngineExitsIsStillDelivered) {
    const int pid = engine_pid();
    home.set_control({{"commands", {{"ping", {{"exit_code", 3}}}}}});
    auto reply = bridge_ping(t.app, slot);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE((*reply)["pong"].get<bool>());
    // The dead engine is found before the next request, which goes to a
    // fresh one.
    home.set_control(json::object());
    // Waits at most 400 × 5 ms = 2 s for the process to be gone. Without the wait the next ping
    // could be sent while the old engine is still on its way out.
    for (int i = 0; i < 400 && process_alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto next = bridge_ping(t.app, slot);
    ASSERT_TRUE(next) << next.error();
    EXPECT_NE((*next)["pid"].get<int>(), pid);
}

// A reply so large that the reader is still parsing it well after the engine
// has ended: it is delivered every time, because the exit is judged only at
// the end of the engine's output.
TEST_F(EngineSlotTest, ALargeReplyWrittenJustBeforeTheExitIsNeverLost) {
    // Long enough that a slow parse of the large reply is not mistaken for a silent engine.
    t.app.config.bridge.timings.other_reply = std::chrono::seconds(20);
    // A short poll gives the waiting side many chances to notice the exit before the reply is
    // parsed, which is the order of events this test is about.
    t.app.config.bridge.timings.reply_poll = std::chrono::milliseconds(1);
    // 1 << 20 is 1,048,576 bytes of padding in one reply line.
    const std::size_t pad = 1 << 20;
    home.set_control({{"commands", {{"ping", {{"pad_bytes", pad}, {"exit_code", 3}}}}}});
    for (int round = 0; round < 3; ++round) {
        auto reply = bridge_ping(t.app, slot);
        ASSERT_TRUE(reply) << "round " << round << ": " << reply.error();
        EXPECT_EQ((*reply)["pad"].get_ref<const std::string&>().size(), pad);
        // Drops the ended engine, so each round starts a new process that replies and exits by the
        // same script.
        slot.reset();
    }
}

// The stretches add up to 5 × 300 = 1500 ms, three times the limit, so the call can succeed only
// if each progress line starts the 500 ms again.
TEST_F(EngineSlotTest, ProgressDuringAPlainCallIsSkippedAndRestartsTheWait) {
    // Five silent stretches of 300 ms under a 500 ms reply timeout.
    t.app.config.bridge.timings.other_reply = std::chrono::milliseconds(500);
    // The line has no "data" on purpose of the check: a plain call skips progress without looking
    // into it, while a progress call fails on the same line, as
    // ProgressWithoutDataFailsAProgressCall shows.
    json progress = {{"delay_ms", 300}, {"text", R"({"type":"progress"})"}};
    // "reply": true adds the normal reply after the scripted lines; in the other scripts the lines
    // take its place.
    home.set_control(
        {{"commands", {{"ping", {{"lines", {progress, progress, progress, progress, progress}}, {"reply", true}}}}}});
    auto reply = bridge_ping(t.app, slot);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(t.host->events_named("mcreator-progress").empty());
}

// One payload is an object and the other an array, so the relay may not assume a shape or pick out
// fields.
TEST_F(EngineSlotTest, ProgressIsRelayedUnchangedByProgressCalls) {
    json p1 = R"({"type":"progress","data":{"message":"Generating","percent":10}})"_json;
    json p2 = R"({"type":"progress","data":[1,"two"]})"_json;
    // Both commands get the same lines, which leaves the kind of call as the only difference
    // between the two results.
    home.set_control({{"commands",
                       {{"mark_targets_dirty", {{"lines", {p1.dump(), p2.dump(), R"({"type":"result","data":"ok"})"}}}},
                        {"ensure_target", {{"lines", {p1.dump(), p2.dump(), R"({"type":"result","data":"ok"})"}}}}}}});
    ASSERT_EQ(*bridge_mark_targets_dirty(t.app, slot, json::object()), "ok");
    // Checked between the two calls, since afterwards the events of ensure_target would hide any
    // sent by this one.
    EXPECT_TRUE(t.host->events_named("mcreator-progress").empty());
    ASSERT_EQ(*bridge_ensure_target(t.app, slot, json::object()), "ok");
    auto events = t.host->events_named("mcreator-progress");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, p1["data"]);
    EXPECT_EQ(events[1].payload, p2["data"]);
}

// A progress call has to pass "data" on, so a line without it breaks the protocol and costs the
// engine, even though no reply has come yet.
TEST_F(EngineSlotTest, ProgressWithoutDataFailsAProgressCall) {
    home.set_control({{"commands", {{"create_element", {{"lines", {R"({"type":"progress"})"}}}}}}});
    auto reply = bridge_create_element(t.app, slot, json::object());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "protocol error: progress response is missing data");
    EXPECT_FALSE(slot.has_value());
}

// What counts is that the "data" member is there, not its value: null succeeds, while the
// ResultWithoutData case above fails.
TEST_F(EngineSlotTest, NullResultDataIsASuccess) {
    home.set_control({{"commands", {{"ping", {{"lines", {R"({"type":"result","data":null})"}}}}}}});
    auto reply = bridge_ping(t.app, slot);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null());
}

// Six ordinary commands whose replies differ, each as the page sees it.
std::vector<std::string> six_commands(const App& app, BridgeSlot& slot) {
    std::vector<std::string> seen;
    // Turns successes and failures alike into text, so a whole run can be compared with one ==. It
    // works on a copy, from which the pid is removed because a replaced engine has another one.
    auto shown = [&](const Result<json>& reply) {
        if (!reply) return "error: " + reply.error();
        json value = *reply;
        if (value.is_object()) value.erase("pid");  // one engine's own number
        return value.dump();
    };
    // Neighbouring commands have different replies, so a shift by one shows at once: if a stray
    // line answered list_generators, the ping after it would get the generators, and so on down
    // the list.
    seen.push_back(shown(bridge_list_generators(app, slot)));
    seen.push_back(shown(bridge_ping(app, slot)));
    seen.push_back(shown(bridge_command(app, slot, "no_such_command", json::object())));
    seen.push_back(shown(bridge_stop_game(app, slot)));
    seen.push_back(shown(bridge_ping(app, slot)));
    seen.push_back(shown(bridge_list_generators(app, slot)));
    return seen;
}

// A "result" or "error" line that the engine writes with no request waiting:
// at once after a reply, or later while it is idle. No later command takes it or is shifted by it;
// that engine is ended and the next command runs on a fresh one.
struct StrayLine {
    const char* name;
    // Lines written after the normal reply to "ping": plain strings go out at once, objects can
    // carry a delay in milliseconds.
    json after;
};

class StrayLineTest : public EngineSlotTest, public ::testing::WithParamInterface<StrayLine> {};

TEST_P(StrayLineTest, NoLaterCommandTakesItAndTheEngineIsReplaced) {
    // The expected replies come from an engine without stray lines, and every later run must equal
    // them in full.
    const auto expected = six_commands(t.app, slot);
    const int first = engine_pid();
    for (int round = 0; round < 3; ++round) {
        home.set_control({{"commands", {{"ping", {{"after", GetParam().after}}}}}});
        // This ping gets its ordinary reply and sets off the stray line, so the pid it returns is
        // that of the engine to be replaced.
        const int stray_engine = engine_pid();
        // Cleared before six_commands, whose own pings would otherwise each set off another stray
        // line.
        home.set_control(json::object());
        // The line is in before the next request is written: one the engine
        // writes after it has been sent cannot be told from the reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The replacement must be invisible to the caller: even the first of the six commands gets
        // its right reply and no error.
        EXPECT_EQ(six_commands(t.app, slot), expected) << "round " << round;
        EXPECT_FALSE(process_alive(stray_engine));
        EXPECT_NE(engine_pid(), stray_engine);
    }
    // In round 0 the stray engine is this first one, as six_commands had left it running.
    EXPECT_NE(engine_pid(), first);
}

// The delayed cases write 100 ms after the reply, well within the 300 ms pause of the test, so the
// line arrives while no call is waiting. The garbage case shows that a line need not parse to
// condemn the engine.
INSTANTIATE_TEST_SUITE_P(Engine, StrayLineTest,
                         ::testing::Values(StrayLine{"ResultRightAfterAReply", {R"({"type":"result","data":"stray"})"}},
                                           StrayLine{"ErrorRightAfterAReply", {R"({"type":"error","message":"stray"})"}},
                                           StrayLine{"ResultWhileIdle",
                                                     {{{"delay_ms", 100}, {"text", R"({"type":"result","data":[1,2]})"}}}},
                                           StrayLine{"GarbageWhileIdle", {{{"delay_ms", 100}, {"text", "not json"}}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Progress answers no request, so a late line cannot shift later replies, and the engine need not
// be replaced for it as for a stray result.
TEST_F(EngineSlotTest, AProgressLineWhileIdleIsDiscardedAndTheEngineKept) {
    const int pid = engine_pid();
    home.set_control(
        {{"commands",
          {{"ping", {{"after", {R"({"type":"progress","data":"late"})"}}}},
           {"ensure_target", {{"lines", {R"({"type":"progress","data":"own"})", R"({"type":"result","data":"ok"})"}}}}}}});
    ASSERT_TRUE(bridge_ping(t.app, slot));
    // Gives the "late" line time to arrive before ensure_target is sent; after that it could not
    // be told from the command's own progress and might be relayed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto reply = bridge_ensure_target(t.app, slot, json::object());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, "ok");
    auto events = t.host->events_named("mcreator-progress");
    // Exactly one event: the command's own line is relayed and the idle one is not.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, "own");
    home.set_control(json::object());
    EXPECT_EQ(engine_pid(), pid);
}

// The engine ends while no command runs (a crash, a kill): the next command
// is not failed for it but runs on a fresh engine.
TEST_F(EngineSlotTest, AnEngineThatEndedWhileIdleIsReplacedBeforeTheNextRequest) {
    // First the engine exits with code 3 after a reply, then it is killed. The second pass starts
    // with the engine that replaced the first.
    for (bool by_itself : {true, false}) {
        const int pid = engine_pid();
        if (by_itself) {
            home.set_control({{"commands", {{"ping", {{"exit_code", 3}}}}}});
            ASSERT_TRUE(bridge_ping(t.app, slot));
            home.set_control(json::object());
        } else {
            // SIGKILL cannot be caught, so the engine gets no chance to write anything or close
            // down in order.
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
        }
        // The same bounded wait of 2 s: the end must have happened before the next request for it
        // to count as idle.
        for (int i = 0; i < 400 && process_alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto next = bridge_list_generators(t.app, slot);
        ASSERT_TRUE(next) << (by_itself ? "exited: " : "killed: ") << next.error();
        EXPECT_TRUE(next->contains("generators"));
        EXPECT_NE(engine_pid(), pid);
    }
}

// A line past the cap ends that engine with its own text, however the
// engine goes on; below the cap a long reply arrives whole, and the log
// gives its size, never its body.
TEST_F(EngineSlotTest, ALineOverTheCapEndsTheEngineAndNoReplyBodyIsLogged) {
    std::mutex mutex;
    std::vector<std::string> lines;
    // Log lines can come from the engine's reader threads as well as from this one, hence the lock
    // around the shared vector.
    set_bridge_log_sink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    t.app.config.bridge.max_line_bytes = 1 << 20;
    t.app.config.bridge.timings.other_reply = std::chrono::seconds(20);
    const int pid = engine_pid();
    // 1,048,576 - 100 bytes of padding leave 100 for the rest of the JSON line, so the whole stays
    // just within the cap.
    home.set_control({{"commands", {{"ping", {{"pad_bytes", (1 << 20) - 100}}}}}});
    auto below = bridge_ping(t.app, slot);
    ASSERT_TRUE(below) << below.error();
    EXPECT_EQ((*below)["pad"].get_ref<const std::string&>().size(), (1u << 20) - 100);
    // This ping still runs under the padding script, so a second long reply passes on the same
    // engine.
    EXPECT_EQ(engine_pid(), pid);

    // The first fault is a complete line: the padding alone fills the cap and the JSON around it
    // goes past. The second sends 3 MiB with no newline, so the cap has to act while the line is
    // still coming in; waiting for its end would run into the timeout and give another text.
    for (json fault :
         {json{{"pad_bytes", 1 << 20}}, json{{"lines", {json{{"text", std::string(3 << 20, 'x')}, {"newline", false}}}}}}) {
        home.set_control({{"commands", {{"ping", fault}}}});
        auto over = bridge_ping(t.app, slot);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error(), "protocol error: the engine sent a line longer than 1048576 bytes");
        EXPECT_FALSE(slot.has_value());
        home.set_control(json::object());
    }
    EXPECT_NE(engine_pid(), pid);
    // Taken out here because the sink refers to lines and mutex, which end with the test.
    set_bridge_log_sink(nullptr);
    std::lock_guard lock(mutex);
    bool sized = false;
    for (const auto& line : lines) {
        // Any log line that held a reply's body would be far longer than 400 characters. The
        // message shows only the first 200, so a failure does not print a megabyte.
        EXPECT_LT(line.size(), 400u) << line.substr(0, 200);
        sized = sized || (line.find("cmd=ping") != std::string::npos && line.find("bytes=") != std::string::npos);
    }
    EXPECT_TRUE(sized) << "a reply's size is logged";
}

TEST_F(EngineSlotTest, EngineErrorOutputOnlyGoesToTheLog) {
    std::mutex mutex;
    std::vector<std::string> lines;
    set_bridge_log_sink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    // Three pieces of error output: text with spaces around it, bytes that are not valid UTF-8,
    // and spaces only. Only the first may leave a log line, and it is trimmed.
    home.set_control(
        {{"startup", {{"stderr", {{{"stderr", "  warming up  "}}, {{"stderr", {{"hex", "ff fe 0a"}}}}, {{"stderr", "   "}}}}}}});
    int pid = engine_pid();
    ASSERT_GT(pid, 0);
    slot.reset();  // the engine's error output closes; its reader says goodbye
    auto reader_done = [&] {
        std::lock_guard lock(mutex);
        return std::count(lines.begin(), lines.end(), "[java:stderr] reader thread exiting") > 0;
    };
    // The reader runs on its own thread, so its last line is awaited for up to 2 s rather than
    // expected as soon as reset() returns.
    for (int i = 0; i < 400 && !reader_done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    set_bridge_log_sink(nullptr);
    std::vector<std::string> stderr_lines;
    for (const auto& l : lines)
        if (l.rfind("[java:stderr]", 0) == 0) stderr_lines.push_back(l);
    // Both checks are needed: this one requires the trimmed text, and the loop after it rules out
    // every line other than that text and the goodbye.
    EXPECT_THAT(stderr_lines, ::testing::Contains("[java:stderr] warming up"));
    for (const auto& l : stderr_lines)
        EXPECT_TRUE(l == "[java:stderr] warming up" || l == "[java:stderr] reader thread exiting") << l;
}

// The byte 0xff cannot be put into a JSON string, so the call fails before anything is written.
// The engine is untouched: same pid, and no run_game among the requests it received.
TEST_F(EngineSlotTest, RunGameRefusesAFolderThatIsNotUnicode) {
    int pid = engine_pid();
    auto reply = bridge_run_game(t.app, slot, "mymod", fs::path(std::string("/tmp/bad\xff")));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(engine_pid(), pid);
    for (const auto& r : home.requests()) EXPECT_THAT(r, ::testing::Not(HasSubstr("run_game")));
}

struct StartFault {
    const char* name;
    // Script for the phase before the first request; it must be set before the slot starts an
    // engine.
    json startup;
    std::string text;
    // As in ReplyFault: when set, only the beginning of the error is compared.
    bool prefix = false;
};

class StartFaultTest : public EngineSlotTest, public ::testing::WithParamInterface<StartFault> {};

// The first ping also starts the engine, so a failed start comes back as that call's error. The
// last ping shows that nothing of the failed start blocks a new one.
TEST_P(StartFaultTest, FailsTheCallAndStoresNothing) {
    home.set_control({{"startup", GetParam().startup}});
    auto reply = bridge_ping(t.app, slot);
    ASSERT_FALSE(reply);
    if (GetParam().prefix) EXPECT_THAT(reply.error(), StartsWith(GetParam().text));
    else EXPECT_EQ(reply.error(), GetParam().text);
    EXPECT_FALSE(slot.has_value());
    home.set_control(json::object());
    EXPECT_TRUE(bridge_ping(t.app, slot));
}

// "ready": false holds back the usual ready line, so the scripted line is the first one read. "42"
// parses but is no object and gives the same error as a progress line; text that does not parse
// gives a JSON error instead.
INSTANTIATE_TEST_SUITE_P(
    Handshake, StartFaultTest,
    ::testing::Values(
        StartFault{"ExitBeforeReady", {{"exit_code", 1}}, "java exited: exit: exit code: 1"},
        StartFault{"ProgressFirst",
                   {{"ready", false}, {"lines", {R"({"type":"progress","data":1})"}}},
                   "protocol error: expected ready signal"},
        StartFault{"NotAnObjectFirst", {{"ready", false}, {"lines", {"42"}}}, "protocol error: expected ready signal"},
        StartFault{"GarbageFirst", {{"ready", false}, {"lines", {"Picked up _JAVA_OPTIONS"}}}, "json error: ", true},
        StartFault{"StdoutClosed", {{"close_stdout", true}}, "java exited: stdout closed before ready"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineSlotTest, SilentEngineIsKilledAtTheReadyDeadline) {
    // Long enough for the stand-in to have started and logged its launch on
    // a loaded machine under the sanitizers: it is the pid of that launch
    // that must be gone.
    t.app.config.bridge.timings.ready_timeout = std::chrono::milliseconds(2000);
    // The engine starts but never says ready, so the call ends by the 2 s deadline, with the same
    // text as a reply that never comes.
    home.set_control({{"startup", {{"hang", true}}}});
    auto reply = bridge_ping(t.app, slot);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "backend command timed out; the connection was reset because completion is unknown");
    EXPECT_FALSE(slot.has_value());
    auto launches = home.launches();
    ASSERT_EQ(launches.size(), 1u);
    // The pid comes from the launch record, since no ping ever answered. It must be gone by the
    // time the failed call returns.
    EXPECT_FALSE(process_alive(launches[0]["pid"].get<int>()));
}

TEST_F(EngineSlotTest, ShutdownStopsTheEngineAndEmptiesTheSlot) {
    // A state of its own, separate from t.app.state: the ping takes its settings from t.app but
    // puts the engine into this state's slot.
    auto state = std::make_shared<AppState>();
    int pid;
    {
        // The guard lives only in this block, so the slot is unlocked again before
        // shutdown_backend needs it.
        auto guard = state->bridge.lock();
        ASSERT_TRUE(guard);
        auto pong = bridge_ping(t.app, **guard);
        ASSERT_TRUE(pong);
        pid = (*pong)["pid"].get<int>();
    }
    shutdown_backend(state);
    EXPECT_FALSE(process_alive(pid));
    EXPECT_FALSE(state->bridge.lock().value()->has_value());
    shutdown_backend(state);  // an empty slot stays empty
    EXPECT_FALSE(state->bridge.lock().value()->has_value());
}

}  // namespace
}  // namespace velmora
