// Registering velmora:// with the desktop: the desktop entry and the user's
// default handlers, written into a throwaway home.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "native/platform/url_scheme.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/support/files.hpp"

namespace velmora::platform {
namespace {

using ::testing::HasSubstr;
using velmora::testing::read_file;

SchemeRegistration velmora_registration(std::filesystem::path exe = "/opt/velmora/bin/velmora") {
    return {"com.velmoraai.app", "Velmora AI", std::move(exe), {"velmora"}};
}

// Each key is searched for with its surrounding newlines, so it must fill a whole line; a longer
// value or a prefixed key would not match.
TEST(SchemeDesktopEntry, HandlesTheSchemeWithTheUrlAsItsOneArgument) {
    const std::string entry = scheme_desktop_entry(velmora_registration());
    EXPECT_THAT(entry, ::testing::StartsWith("[Desktop Entry]\n"));
    EXPECT_THAT(entry, HasSubstr("\nName=Velmora AI\n"));
    EXPECT_THAT(entry, HasSubstr("\nExec=\"/opt/velmora/bin/velmora\" %u\n"));
    EXPECT_THAT(entry, HasSubstr("\nMimeType=x-scheme-handler/velmora;\n"));
    EXPECT_THAT(entry, HasSubstr("\nNoDisplay=true\n"));
}

TEST(SchemeDesktopEntry, QuotesAnAwkwardExecutablePath) {
    // Blanks, quotes, "$" and "%" in the path must not become field codes or
    // split the command.
    const std::string entry = scheme_desktop_entry(velmora_registration("/home/a b/\"x\"/$HOME/100%/velmora"));
    // Once the C++ escapes are read, a quote or dollar in the path is preceded by two backslashes:
    // the desktop entry format first unescapes the value as a string, then unquotes the Exec
    // argument. A percent sign is doubled, so 100% becomes 100%%.
    EXPECT_THAT(entry, HasSubstr("\nExec=\"/home/a b/\\\\\"x\\\\\"/\\\\$HOME/100%%/velmora\" %u\n"));
}

// Our line goes directly below the group header, whether it is new or replaces an old one further
// down. Without a [Default Applications] group, one is appended after a blank line, and all other
// lines keep their order.
TEST(DefaultSchemeHandlers, AddsOrReplacesOnlyOurLine) {
    struct Case {
        std::string before, after;
    } cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/velmora=com.velmoraai.app.desktop\n"},
        {"[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/velmora=com.velmoraai.app.desktop\n"},
        {"[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/velmora=old.desktop\n",
         "[Default Applications]\nx-scheme-handler/velmora=com.velmoraai.app.desktop\ntext/html=firefox.desktop\n"},
        // A scheme that only starts like ours is someone else's.
        {"[Default Applications]\nx-scheme-handler/velmorax=other.desktop\n",
         "[Default Applications]\nx-scheme-handler/velmora=com.velmoraai.app.desktop\n"
         "x-scheme-handler/velmorax=other.desktop\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_default_scheme_handlers(c.before, velmora_registration()), c.after) << c.before;
        // Idempotent.
        EXPECT_EQ(with_default_scheme_handlers(c.after, velmora_registration()), c.after) << c.before;
    }
}

TEST(RegisterUrlSchemes, WritesIntoTheUsersDataAndConfigFolders) {
    velmora::testing::TempDir dir;
    velmora::testing::ScopedEnv home("HOME", dir.path().string());
    // Unset, so the data folder falls back to .local/share under HOME, which is where the desktop
    // entry is read from below.
    velmora::testing::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    // Not the usual .config, so the test also shows that this variable decides where mimeapps.list
    // goes.
    velmora::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "cfg").string());
    std::filesystem::create_directories(dir.path() / "cfg");
    std::ofstream(dir.path() / "cfg" / "mimeapps.list") << "[Default Applications]\ntext/html=firefox.desktop\n";

    ASSERT_TRUE(register_url_schemes(velmora_registration()));
    ASSERT_TRUE(register_url_schemes(velmora_registration()));  // a second start changes nothing
    EXPECT_EQ(read_file(dir.path() / ".local/share/applications/com.velmoraai.app.desktop"),
              scheme_desktop_entry(velmora_registration()));
    EXPECT_EQ(read_file(dir.path() / "cfg" / "mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/velmora=com.velmoraai.app.desktop\ntext/html=firefox.desktop\n");
}

TEST(RegisterUrlSchemes, AnUnwritableFolderIsAFailureText) {
    velmora::testing::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    // A regular file stands where a folder is needed, so creating anything beneath it fails
    // whatever the user's permissions are.
    velmora::testing::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "file").string());
    auto registered = register_url_schemes(velmora_registration());
    ASSERT_FALSE(registered);
    EXPECT_THAT(registered.error(), HasSubstr("cannot create"));
}

}  // namespace
}  // namespace velmora::platform
