/*
 * Checks how generated textures are written to the staging folder: files are named by the clock in
 * milliseconds, missing folders are created, and old files are cleared on a write. The time is
 * passed in, so names and ages are exact, except in the last case, which goes through the app and
 * finds the folder from XDG_DATA_HOME.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "native/texture/staging.hpp"
#include "native/workspace/mod_workspace.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/texture/png_fixtures.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

const std::vector<std::uint8_t> kBytes = {1, 2, 3, 250};

Clock::time_point at_millis(std::int64_t ms) { return Clock::time_point(std::chrono::milliseconds(ms)); }

// The temporary stream closes at the end of its statement, so the write cannot disturb the time
// set on the next line.
void touch(const fs::path& path, fs::file_time_type when) {
    std::ofstream(path) << "old";
    fs::last_write_time(path, when);
}

TEST(Staging, NamesFollowTheClock) {
    EXPECT_EQ(staged_texture_name(at_millis(1700000000123)), "texture-1700000000123.png");
    // Microseconds are cut off, not rounded: 123.999 ms still gives 123. A time before the epoch
    // becomes 0.
    EXPECT_EQ(staged_texture_name(Clock::time_point(1700000000123999us)), "texture-1700000000123.png");
    EXPECT_EQ(staged_texture_name(at_millis(-5)), "texture-0.png");
}

TEST(Staging, WritesTheBytesIntoANewFolder) {
    testing::TempDir temp;
    const fs::path folder = temp.path() / "a" / "b" / "generated-textures";
    auto path = write_generated_texture_in(folder, kBytes, at_millis(42));
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (folder / "texture-42.png").string());
    EXPECT_EQ(testing::read_file_bytes(*path), kBytes);
}

TEST(Staging, SameMillisecondNeverOverwrites) {
    testing::TempDir temp;
    auto first = write_generated_texture_in(temp.path(), kBytes, at_millis(7));
    // texture-7.png is taken, so the second write moves on to the next number, 8, and leaves the
    // first file's bytes alone.
    auto second = write_generated_texture_in(temp.path(), std::vector<std::uint8_t>{9, 9}, at_millis(7));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(fs::path(*second).filename(), "texture-8.png");
    EXPECT_EQ(testing::read_file_bytes(*first), kBytes);
    EXPECT_EQ(testing::read_file_bytes(*second), (std::vector<std::uint8_t>{9, 9}));
}

TEST(Staging, RemovesEntriesOlderThanAnHour) {
    testing::TempDir temp;
    const auto now = Clock::now();
    // The file clock may count from another epoch than the system clock, so the same instant is
    // converted before ages are taken from it.
    const auto file_now = fs::file_time_type::clock::from_sys(now);
    // Exactly one hour old is kept and one millisecond more is removed. Age decides for files of
    // any name, while a folder stays even at five hours old.
    touch(temp.path() / "texture-1.png", file_now - 3600s);
    touch(temp.path() / "texture-2.png", file_now - 3600s - 1ms);
    touch(temp.path() / "notes.txt", file_now - 2h);
    touch(temp.path() / "future.png", file_now + 1h);
    fs::create_directory(temp.path() / "old-folder");
    fs::last_write_time(temp.path() / "old-folder", file_now - 5h);

    auto path = write_generated_texture_in(temp.path(), kBytes, now);
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(fs::exists(temp.path() / "texture-1.png"));
    EXPECT_FALSE(fs::exists(temp.path() / "texture-2.png"));
    EXPECT_FALSE(fs::exists(temp.path() / "notes.txt"));
    EXPECT_TRUE(fs::exists(temp.path() / "future.png"));
    EXPECT_TRUE(fs::is_directory(temp.path() / "old-folder"));
    EXPECT_TRUE(fs::exists(*path));
}

TEST(Staging, FolderThatCannotBeMadeIsReported) {
    testing::TempDir temp;
    // A plain file where a parent folder is needed makes creating the folder fail.
    std::ofstream(temp.path() / "blocker") << "x";
    auto path = write_generated_texture_in(temp.path() / "blocker" / "generated-textures", kBytes, Clock::now());
    ASSERT_FALSE(path);
    EXPECT_THAT(path.error(), ::testing::StartsWith("no place to write the texture: "));
}

TEST(Staging, TheLocalDataFolderHoldsTheStagingFolder) {
    testing::TempDir temp;
    testing::ScopedEnv data("XDG_DATA_HOME", temp.path().string());
    testing::TestApp t;
    auto path = write_generated_texture(t.app, kBytes);
    ASSERT_TRUE(path) << path.error();
    const fs::path local = temp.path() / "com.velmoraai.app";
    EXPECT_EQ(fs::path(*path).parent_path(), local / "generated-textures");
    EXPECT_TRUE(is_staged_texture_path(local, *path));
    // A doubled slash names the same file, so the check must not depend on the exact text of the
    // path.
    std::string doubled = *path;
    doubled.replace(doubled.rfind('/'), 1, "//");
    EXPECT_TRUE(is_staged_texture_path(local, doubled));
}

}  // namespace
}  // namespace velmora
