/*
 * Runs the atomic writer against a real file system. Each test works in its own temporary folder,
 * writes through the plain or the executable function, then checks the text, the permission bits
 * and the names left behind. The name listings matter as much as the contents, since a temporary
 * file that outlived its write shows up there. The last test plants temporary files by hand and
 * holds a lock on one to play a second writer.
 */
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "native/platform/atomic_file.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/support/files.hpp"

namespace velmora::platform {
namespace {

using velmora::testing::read_file;
using velmora::testing::TempDir;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesKeepingModeAndFollowingLinks) {
    TempDir tmp;
    const auto file = tmp.path() / "a.json";
    ASSERT_TRUE(write_file_atomically(file, "one"));
    EXPECT_EQ(read_file(file), "one");

    // Usual umasks give new files wider permissions than owner read and write, so a replacement
    // created with default bits would fail the check below.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_file_atomically(file, "two"));
    EXPECT_EQ(read_file(file), "two");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A link keeps pointing at the file, which gets the new text.
    fs::create_directories(tmp.path() / "real");
    ASSERT_TRUE(write_file_atomically(tmp.path() / "real/target", "old"));
    // The relative target resolves against the link's own folder, not the working directory of the
    // test.
    fs::create_symlink("real/target", tmp.path() / "link");
    ASSERT_TRUE(write_file_atomically(tmp.path() / "link", "new"));
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "link"));
    EXPECT_EQ(read_file(tmp.path() / "real/target"), "new");

    // Listing recursively also covers "real", the folder that holds the link's target, so a
    // temporary file left there would be caught too.
    std::vector<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path())) names.push_back(entry.path().filename());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("a.json", "real", "target", "link"));
}

TEST(AtomicFile, ExecutableVariantMarksNewFiles) {
    TempDir tmp;
    ASSERT_TRUE(write_executable_file_atomically(tmp.path() / "run", "#!"));
    EXPECT_NE(fs::status(tmp.path() / "run").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(AtomicFile, FailuresAreTheSystemsText) {
    TempDir tmp;
    // Missing parent folders are not created: the write fails instead.
    EXPECT_EQ(write_file_atomically(tmp.path() / "no/such/dir/f", "x").error(), "No such file or directory");
    fs::create_directories(tmp.path() / "dir");
    EXPECT_EQ(write_file_atomically(tmp.path() / "dir", "x").error(), "Is a directory");
}

// Only leftovers of the file itself go, and only those no live writer holds:
// a second instance may be writing the same file right now.
TEST(AtomicFile, LeftoversOfDeadWritersOnlyAreRemoved) {
    TempDir tmp;
    const auto file = tmp.path() / "settings.json";
    ASSERT_TRUE(write_file_atomically(file, "{}"));
    const char* dead[] = {".settings.json.0123456789ab.tmp", ".settings.json.ffffffffffff.tmp"};
    // Near misses, one rule each: "live" is not hexadecimal, the second belongs to another file,
    // the third has eleven digits instead of twelve, and the last lacks the leading dot.
    const char* kept[] = {".settings.json.live00000000.tmp", ".other.json.0123456789ab.tmp", ".settings.json.0123456789a.tmp",
                          "settings.json.0123456789ab.tmp"};
    for (const char* name : dead) std::ofstream(tmp.path() / name) << "old";
    for (const char* name : kept) std::ofstream(tmp.path() / name) << "keep";
    // This name fits the leftover pattern completely, so only the lock taken below keeps it from
    // being removed.
    std::ofstream(tmp.path() / ".settings.json.abcdefabcdef.tmp") << "being written";
    // A flock belongs to the open file description, so it conflicts with a lock tried through
    // another open, even within this one process.
    int live = ::open((tmp.path() / ".settings.json.abcdefabcdef.tmp").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    remove_atomic_write_leftovers(file);
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(tmp.path())) names.push_back(entry.path().filename());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("settings.json", kept[0], kept[1], kept[2], kept[3],
                                                       ".settings.json.abcdefabcdef.tmp"));
    ::close(live);
    // Closing the descriptor has dropped the lock, which turns the same file into a dead writer's
    // leftover.
    ASSERT_TRUE(write_file_atomically(file, "{\"a\": 1}"));  // a write clears them too
    EXPECT_FALSE(fs::exists(tmp.path() / ".settings.json.abcdefabcdef.tmp"));
    EXPECT_EQ(read_file(file), "{\"a\": 1}");
}

}  // namespace
}  // namespace velmora::platform
