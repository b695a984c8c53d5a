/*
 * Checks desktop entries by reading them back as a launcher would, rather than by comparing quoted
 * text alone. The helper turns an entry into the argument list it would start, and the tests
 * compare that list with the program path that went in. The first tests work on entry text in
 * memory; the later ones point HOME at a temporary folder and write real files there.
 */
#include <gmock/gmock.h>
#include <glib.h>

#include <fstream>

#include "native/platform/desktop_shortcut.hpp"
#include "native/platform/child_process.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/support/files.hpp"

namespace velmora::platform {
namespace {

using velmora::testing::read_file;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
namespace fs = std::filesystem;

// Reads Exec the way GIO's launcher does: the key file's string unescaping,
// then shell-style argument splitting. (Field codes are expanded after that,
// which turns "%%" back into "%".)
std::vector<std::string> launcher_argv(const std::string& entry_text) {
    g_autoptr(GKeyFile) keys = g_key_file_new();
    // ASSERT macros need a function returning void, so a parse failure is only recorded here and
    // the helper carries on.
    EXPECT_TRUE(g_key_file_load_from_data(keys, entry_text.data(), entry_text.size(), G_KEY_FILE_NONE, nullptr));
    g_autofree char* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    // An entry without Exec gives an empty list, which the callers' ElementsAre then reports as a
    // mismatch.
    if (!exec) return {};
    std::string expanded;
    for (const char* p = exec; *p; ++p) {
        // Skips the first of two percent signs and copies the second, so "100%%/velmora" becomes
        // "100%/velmora". Doing this before the split changes nothing for such a pair, as a
        // percent sign means nothing to shell quoting.
        if (p[0] == '%' && p[1] == '%') ++p;
        expanded += *p;
    }
    int argc = 0;
    char** argv = nullptr;
    std::vector<std::string> out;
    // On failure GLib leaves argv unset, so it is freed only on success and the result stays
    // empty.
    if (g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) {
        for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
        g_strfreev(argv);
    }
    return out;
}

TEST(DesktopEntry, ExecRunsExactlyTheProgram) {
    // The paths cover a space, a single quote, and the characters that need escaping at the key
    // file, shell or field code level. Each must come back as one argument: a lost quote would
    // split "/opt/Velmora AI/velmora" in two.
    for (const char* program : {"/usr/bin/velmora", "/opt/Velmora AI/velmora", "/home/o'brien/bin/velmora",
                                "/tmp/q\"uote/$HOME/`x`/back\\slash/100%/velmora"}) {
        SCOPED_TRACE(program);
        auto text = desktop_entry_with("", "Velmora AI", desktop_entry_exec(program), "Velmora AI");
        EXPECT_THAT(launcher_argv(text), ::testing::ElementsAre(program));
    }
}

TEST(DesktopEntry, ExistingEntryKeepsItsOtherKeys) {
    // Holds lookalikes that must survive: the localised Comment[de] and the Exec of a second
    // group. The old "--x" argument goes, because the whole Exec value is replaced.
    const std::string existing =
        "# mine\n[Desktop Entry]\nType=Application\nName=Velmora AI\nIcon=/icons/v.png\nExec=/old/velmora --x\n"
        "Comment[de]=Alt\nComment=Old\n\n[Desktop Action extra]\nExec=/other\n";
    auto text = desktop_entry_with(existing, "Velmora AI", "\"/new/velmora\"", "Velmora AI");
    EXPECT_EQ(text,
              "# mine\n[Desktop Entry]\nType=Application\nName=Velmora AI\nIcon=/icons/v.png\nExec=\"/new/velmora\"\n"
              "Comment[de]=Alt\nComment=Velmora AI\n\n[Desktop Action extra]\nExec=/other\n");

    // Keys that are absent are added after the group's last key and ahead of the blank line,
    // Comment before Exec.
    auto added = desktop_entry_with("[Desktop Entry]\nName=X\n\n", "Velmora AI", "\"/v\"", "Velmora AI");
    EXPECT_EQ(added, "[Desktop Entry]\nName=X\nComment=Velmora AI\nExec=\"/v\"\n\n");
}

TEST(DesktopShortcut, WritesAnExecutableLauncherOnTheDesktop) {
    TempDir tmp;
    ScopedEnv home("HOME", tmp.path().string());
    // With this unset, a user-dirs.dirs file in the developer's own configuration cannot send the
    // shortcut to another folder.
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    fs::create_directories(tmp.path() / "Desktop");
    const auto self = current_executable();
    ASSERT_TRUE(self);

    auto path = write_desktop_shortcut("Velmora AI", *self, "Velmora AI");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, tmp.path() / "Desktop/Velmora AI.desktop");
    const auto text = read_file(*path);
    EXPECT_THAT(launcher_argv(text), ::testing::ElementsAre(self->string()));
    EXPECT_THAT(text, ::testing::HasSubstr("\nComment=Velmora AI\n"));
    EXPECT_NE(fs::status(*path).permissions() & fs::perms::owner_exec, fs::perms::none);

    // Again, over an entry the user has given an icon: the icon stays.
    std::ofstream(*path, std::ios::app) << "Icon=mine\n";
    // A different program path shows that the second write really updates Exec while keeping the
    // added line.
    ASSERT_TRUE(write_desktop_shortcut("Velmora AI", "/elsewhere/velmora", "Velmora AI"));
    EXPECT_THAT(read_file(*path), ::testing::HasSubstr("Icon=mine"));
    EXPECT_THAT(launcher_argv(read_file(*path)), ::testing::ElementsAre("/elsewhere/velmora"));
}

TEST(DesktopShortcut, MissingDesktopFolderIsReported) {
    TempDir tmp;
    ScopedEnv home("HOME", tmp.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    // No Desktop folder was made in this home; the call does not create one, and its error names
    // the full path it tried.
    auto path = write_desktop_shortcut("Velmora AI", "/usr/bin/velmora", "Velmora AI");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(),
              "cannot write " + (tmp.path() / "Desktop/Velmora AI.desktop").string() + ": No such file or directory");
}

}  // namespace
}  // namespace velmora::platform
