/*
 * Checks how data, desktop and runtime folders are derived from environment variables and the
 * user-dirs.dirs file. The parser test passes text and a home path directly, while the others set
 * variables through scoped objects and ask for the folder again after each change. Inner blocks
 * override a variable for a few checks, so the order and nesting of these objects decide what each
 * call sees. The last tests cover the runtime folder built on top of the roaming one, including
 * its creation and failures.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "native/platform/known_folders.hpp"
#include "native/app/app_data.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora::platform {
namespace {

using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
namespace fs = std::filesystem;

TEST(UserDirs, ParsesTheDesktopEntry) {
    const fs::path home = "/home/ada";
    struct Case {
        const char* label;
        const char* text;
        // nullopt means that no line gave a usable absolute path for the key.
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"home relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home / "Desktop"},
        {"localised, with comments",
         "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/x\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         home / "Schreibtisch"},
        {"absolute", "XDG_DESKTOP_DIR=\"/data/desk\"", fs::path("/data/desk")},
        {"escaped quote and spaces", "  XDG_DESKTOP_DIR = \"$HOME/My \\\"Desk\\\"\"\n", home / "My \"Desk\""},
        {"home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", home},
        {"later line wins", "XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", home / "b"},
        {"relative value ignored", "XDG_DESKTOP_DIR=\"Desktop\"\n", std::nullopt},
        {"unquoted ignored", "XDG_DESKTOP_DIR=$HOME/Desktop\n", std::nullopt},
        {"unterminated ignored", "XDG_DESKTOP_DIR=\"$HOME/Desktop\n", std::nullopt},
        {"$HOMEX is not $HOME", "XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", std::nullopt},
        {"other key only", "XDG_DESKTOP_DIRS=\"$HOME/d\"\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Path equality counts a trailing slash as an extra empty element, so "$HOME/" has to come
        // back as exactly /home/ada, without the slash.
        EXPECT_EQ(parse_user_dirs(c.text, "XDG_DESKTOP_DIR", home), c.expected);
    }
}

TEST(KnownFolders, AppdataIsReadFirstThenXdg) {
    TempDir tmp;
    ScopedEnv home("HOME", tmp.path().string());
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    {
        ScopedEnv appdata("APPDATA", "/roaming/here");
        EXPECT_EQ(roaming_data_dir(), fs::path("/roaming/here"));
        // APPDATA moves only the roaming folder; the local one still follows HOME.
        EXPECT_EQ(local_data_dir(), tmp.path() / ".local/share");
    }
    {
        ScopedEnv appdata("APPDATA", "");  // empty counts as not set
        EXPECT_EQ(roaming_data_dir(), tmp.path() / ".local/share");
        EXPECT_FALSE(appdata_env());
    }
    // Stays unset for the blocks below, so that roaming_data_dir has to fall through to
    // XDG_DATA_HOME.
    ScopedEnv appdata("APPDATA", std::nullopt);
    {
        ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(roaming_data_dir(), fs::path("/xdg/data"));
        EXPECT_EQ(local_data_dir(), fs::path("/xdg/data"));
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "relative/data");  // ignored by the XDG rules
        EXPECT_EQ(local_data_dir(), tmp.path() / ".local/share");
    }
}

TEST(KnownFolders, DesktopComesFromUserDirs) {
    TempDir tmp;
    ScopedEnv home("HOME", tmp.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", (tmp.path() / "cfg").string());
    // The cfg folder does not exist yet, so this is the fallback under HOME. The same call gives
    // Bureau once the file is written, so an answer remembered from here would fail the later
    // check.
    EXPECT_EQ(desktop_dir(), tmp.path() / "Desktop");
    fs::create_directories(tmp.path() / "cfg");
    std::ofstream(tmp.path() / "cfg/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    EXPECT_EQ(desktop_dir(), tmp.path() / "Bureau");
}

TEST(RuntimeRoot, JoinsWithoutDoubledSeparator) {
    for (const char* appdata : {"/tmp/roam", "/tmp/roam/"}) {
        SCOPED_TRACE(appdata);
        ScopedEnv env("APPDATA", appdata);
        // Compared as strings on purpose: path equality goes element by element and would accept
        // "/tmp/roam//.velMoraAI" as the same path.
        EXPECT_EQ(runtime_root()->string(), "/tmp/roam/.velMoraAI/minecraft");
    }
}

TEST(RuntimeRoot, UnavailableWithoutAnyDataFolder) {
    // All three must be unset, since each of them alone is enough to yield a data folder.
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    EXPECT_FALSE(runtime_root());
    EXPECT_EQ(ensure_minecraft_data_dir().error(), "user data directory is unavailable");
}

TEST(RuntimeRoot, EnsureCreatesItAndReportsFailures) {
    TempDir tmp;
    ScopedEnv env("APPDATA", tmp.path().string());
    auto root = ensure_minecraft_data_dir();
    ASSERT_TRUE(root) << root.error();
    EXPECT_TRUE(fs::is_directory(tmp.path() / ".velMoraAI/minecraft"));
    EXPECT_TRUE(ensure_minecraft_data_dir());  // an existing folder is fine

    std::ofstream(tmp.path() / "file") << "x";
    // A regular file stands where the parent folder should be, so creation fails whatever rights
    // the user has, even for root, which a read-only folder would not ensure.
    ScopedEnv blocked("APPDATA", (tmp.path() / "file").string());
    EXPECT_THAT(ensure_minecraft_data_dir().error(), ::testing::StartsWith("Failed to create Minecraft data directory: "));
}

}  // namespace
}  // namespace velmora::platform
