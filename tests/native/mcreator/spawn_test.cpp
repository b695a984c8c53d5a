// The engine start's folder and class-path rules, seen through the class
// path the stand-in launcher received.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <latch>
#include <set>

#include "native/mcreator/engine_process.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/mcreator/engine_slot.hpp"
#include "native/platform/child_process.hpp"
#include "tests/native/support/engine_home.hpp"
#include "tests/native/support/file_size_limit.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::EngineHome;

// Keeps empty pieces: "a::b" gives three, "a:" gives two, and an empty text gives one empty piece.
// The loop runs while at is still equal to the size so that a separator at the very end yields its
// empty piece, which lets callers detect a trailing separator.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    for (std::size_t at = 0, next; at <= text.size(); at = next + 1) {
        next = text.find(sep, at);
        if (next == std::string::npos) next = text.size();
        out.push_back(text.substr(at, next - at));
    }
    return out;
}

// Starts with Java in place but no engine folder, so each test lays out the folder it needs and
// then starts an engine through the slot or spawn. The launcher records its arguments, and the
// tests read the class path back from there.
class SpawnTest : public ::testing::Test {
protected:
    SpawnTest() : home({.install_backend = false, .install_java = true}) { t.app.config = EngineHome::fast_config(); }
    fs::path engine() const { return home.runtime_root() / "backend"; }
    void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    // The class path is the argument at index 4 of the latest launch. With no launch recorded the
    // result is empty, so a size check fails plainly instead of reading past the end.
    std::vector<std::string> launched_class_path() {
        auto launches = home.launches();
        if (launches.empty()) return {};
        return split(launches.back()["args"][4].get<std::string>(), ':');
    }
    // Members are destroyed in reverse order: the slot and any engine in it go first, while the
    // app and the home folder still exist.
    EngineHome home;
    testing::TestApp t;
    BridgeSlot slot;
};

TEST_F(SpawnTest, WithoutAnEngineFolderNothingStarts) {
    auto reply = bridge_ping(t.app, slot);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "classpath error: backend engine folder not found");
    fs::create_directories(engine());  // a package folder without "lib" does not count
    EXPECT_EQ(bridge_ping(t.app, slot).error(), "classpath error: backend engine folder not found");
    // A refused start must leave the slot empty, or the next command would take it for a running
    // engine.
    EXPECT_FALSE(slot.has_value());
}

// The "lib" folder exists here, so the start gets past the folder check and fails on its contents.
// None of the three files counts: one is text, ".JAR" differs in case, and a file called just
// ".jar" has no extension by the rules of std::filesystem.
TEST_F(SpawnTest, APackageWithoutJarsIsRefused) {
    touch(engine() / "lib/README.txt");
    touch(engine() / "lib/UPPER.JAR");
    touch(engine() / "plugins/.jar");
    auto reply = bridge_ping(t.app, slot);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "classpath error: managed runtime contains no Java libraries");
}

TEST_F(SpawnTest, JarsOfLibThenPluginsDepthFirst) {
    touch(engine() / "plugins/p.jar");
    touch(engine() / "lib/a/deep/x.jar");
    touch(engine() / "lib/top.jar");
    touch(engine() / "lib/notes.txt");
    std::vector<fs::path> jars;
    ASSERT_TRUE(collect_jars(engine() / "lib", jars));
    ASSERT_TRUE(collect_jars(engine() / "plugins", jars));
    // A missing folder is a success that adds nothing, so an engine without plugins can still
    // start.
    ASSERT_TRUE(collect_jars(engine() / "missing", jars));
    // Directory iteration gives entries in no fixed order, so the jars are compared as a set. Only
    // the order between folders is certain: collect_jars appends, which puts the plugin last.
    EXPECT_THAT(jars, ::testing::UnorderedElementsAre(engine() / "lib/a/deep/x.jar", engine() / "lib/top.jar",
                                                      engine() / "plugins/p.jar"));
    EXPECT_EQ(jars.back(), engine() / "plugins/p.jar");

    ASSERT_TRUE(bridge_ping(t.app, slot));
    std::ifstream list(engine() / "mcreator-classpath.txt");
    std::string text((std::istreambuf_iterator<char>(list)), {});
    // A trailing line feed would give split a fourth, empty piece.
    EXPECT_EQ(split(text, '\n').size(), 3u);  // no line feed after the last line
    EXPECT_EQ(launched_class_path().size(), 3u);
}

TEST_F(SpawnTest, DevelopmentListIsMappedOntoTheEngineFolder) {
    touch(engine() / "lib/mcreator.jar");
    touch(engine() / "lib/gson.jar");
    fs::create_directories(engine() / "bin/main");
    fs::create_directories(engine() / "build/classes/java/main");
    fs::path existing = home.dir() / "elsewhere/kept.jar";
    touch(existing);
    fs::create_directories(engine() / "build");
    // The six lines cover the cases: an existing path with a Windows line end, a Windows path
    // padded with spaces, a blank line, a path with the marker folder in lower case, one whose jar
    // is absent here, and a folder that exists as written.
    std::ofstream(engine() / "build/mcreator-classpath.txt") << existing.string() << "\r\n"
                                                             << "  C:\\dev\\MCreator-Master\\lib\\mcreator.jar  \n"
                                                             << "\n"
                                                             << "/home/dev/mcreator-master/lib/gson.jar\n"
                                                             << "/home/dev/MCREATOR-MASTER/lib/absent.jar\n"
                                                             << (engine() / "bin/main").string();
    ASSERT_TRUE(bridge_ping(t.app, slot));
    // The compiled classes folder comes first although the list never names it. The blank line is
    // gone, and the two jars found under the engine's "lib" are redirected there. The absent jar
    // keeps its original path, since mapping it would point at nothing.
    EXPECT_THAT(launched_class_path(),
                ::testing::ElementsAre((engine() / "build/classes/java/main").string(), existing.string(),
                                       (engine() / "lib/mcreator.jar").string(), (engine() / "lib/gson.jar").string(),
                                       "/home/dev/MCREATOR-MASTER/lib/absent.jar", (engine() / "bin/main").string()));
    // A development list is only read, never rewritten.
    EXPECT_FALSE(fs::exists(engine() / "mcreator-classpath.txt"));
}

TEST_F(SpawnTest, StartsAtOnceEachLaunchWithTheWholeClassPath) {
    // A long list, written anew in every round by every start at once: no
    // start may see another's half-written list or lose its own.
    constexpr int kJars = 300, kStarts = 8, kRounds = 2;
    for (int i = 0; i < kJars; ++i) touch(engine() / "lib" / ("dep-" + std::to_string(i) + ".jar"));
    for (int round = 0; round < kRounds; ++round) {
        // Removing the list makes the starts of this round write it again instead of finding the
        // one from the round before.
        fs::remove(engine() / "mcreator-classpath.txt");
        // The gate is declared before the futures on purpose. A future from std::async waits for
        // its task when destroyed, so even if an assertion leaves early, the tasks are over before
        // the latch they use is gone.
        std::latch gate(kStarts);
        std::vector<std::future<BridgeResult<McreatorBridge>>> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.push_back(std::async(std::launch::async, [&] {
                // Holds the eight tasks until the last one arrives, so that their writes of the
                // list overlap.
                gate.arrive_and_wait();
                return spawn(t.app.config);
            }));
        for (auto& start : starts) {
            auto engine = start.get();
            ASSERT_TRUE(engine) << display_bridge_error(engine.error());
            auto ready = wait_ready(*engine);
            EXPECT_TRUE(ready) << display_bridge_error(ready.error());
        }
    }
    auto launches = home.launches();
    EXPECT_EQ(launches.size(), std::size_t(kStarts * kRounds));
    // A start that read a half-written list would have launched with fewer than 300 entries. The
    // 16 launches are checked one by one, so a single short one fails.
    for (const auto& launch : launches) EXPECT_EQ(split(launch["args"][4].get<std::string>(), ':').size(), std::size_t(kJars));
    // Besides the jars only the finished list may remain; a temporary file left by any of the
    // starts would fail here.
    for (const auto& entry : fs::directory_iterator(engine()))
        EXPECT_THAT(entry.path().filename().string(), ::testing::AnyOf("lib", "mcreator-classpath.txt"));
}

TEST_F(SpawnTest, AListCutOffHalfWayIsNeverUsed) {
    home.install_backend();
    const fs::path list = engine() / "mcreator-classpath.txt";
    {
        // The limit lasts only for this block, so the later ping can write the list in full.
        testing::FileSizeLimit limit(40);  // shorter than the list of three jars
        auto started = spawn(t.app.config);
        ASSERT_FALSE(started);
        EXPECT_THAT(display_bridge_error(started.error()), ::testing::StartsWith("io error: cannot write "));
    }
    // A partial list left under the final name could be picked up by the next start; neither it
    // nor a temporary file may survive the failed write.
    EXPECT_FALSE(fs::exists(list));
    for (const auto& entry : fs::directory_iterator(engine()))
        EXPECT_THAT(entry.path().filename().string(), ::testing::AnyOf("lib", "plugins"));

    ASSERT_TRUE(bridge_ping(t.app, slot));
    EXPECT_EQ(launched_class_path().size(), 3u);
}

// This process's children, of every thread, running or not yet reaped.
std::set<int> own_children() {
    // Linux lists children under the thread that created them, so reading just the main thread's
    // entry would miss those started elsewhere. A set makes two snapshots comparable whatever
    // order the threads are visited in.
    std::set<int> pids;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (int pid; in >> pid;) pids.insert(pid);
    }
    return pids;
}

TEST(EngineLaunch, AJavaThatCannotBeRunLeavesNoProcessBehind) {
    // A Java launcher without its exec bit: each start fails at once and no
    // copy of this program stays behind, hung or unreaped. A failed exec can
    // be over before its supervisor waits for it, so it is tried many times.
    testing::TempDir dir;
    const fs::path java = dir.path() / "java";
    std::ofstream(java) << "#!/bin/sh\n";
    // With no execute bit for anyone, exec is refused even when the tests run as root.
    fs::permissions(java, fs::perms::owner_read | fs::perms::owner_write);
    // Comparing with a snapshot, rather than expecting no children, leaves room for processes that
    // were there already.
    const auto before = own_children();
    for (int round = 0; round < 50; ++round) {
        // Both ways of starting must report the same exec error to the caller, although the
        // supervised one has another process in between. Fifty rounds of two make 100 failed
        // starts.
        for (bool supervised : {false, true}) {
            platform::ChildSpec launch;
            launch.program = java;
            launch.args = {"-version"};
            launch.supervised = supervised;
            auto started = platform::ChildProcess::start(launch);
            ASSERT_FALSE(started) << "supervised: " << supervised;
            EXPECT_EQ(started.error(), "Permission denied");
        }
    }
    EXPECT_EQ(own_children(), before);
}

TEST(ClassPathLines, MappingRules) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "lib");
    std::ofstream(dir.path() / "lib/a.jar") << "x";
    // Backslashes count as separators and the marker folder matches in any case. What follows it,
    // "lib/a.jar", is looked up under the given folder and used because the file exists there.
    EXPECT_EQ(map_classpath_line("D:\\src\\mcreator-master\\lib\\a.jar", dir.path()), (dir.path() / "lib/a.jar").string());
    // The marker is present, but there is no "lib/b.jar" in the folder, so the line stays as it
    // was.
    EXPECT_EQ(map_classpath_line("/x/MCreator-master/lib/b.jar", dir.path()), "/x/MCreator-master/lib/b.jar");
    EXPECT_EQ(map_classpath_line("/no/marker/a.jar", dir.path()), "/no/marker/a.jar");
    EXPECT_EQ(map_classpath_line((dir.path() / "lib/a.jar").string(), dir.path()), (dir.path() / "lib/a.jar").string());
}

}  // namespace
}  // namespace velmora
