/*
 * Checks which links the `open_external_link` command passes on to be opened, and what path
 * `create_desktop_shortcut` answers. The tests send commands through `testing::invoke` to a fresh
 * `TestApp` and then look at two ends: the reply, and the list of links the test host was asked to
 * open. A refused link must show in both, as an error reply and as an empty list. The shortcut
 * test works on real files, in a temporary home folder.
 */
#include <gmock/gmock.h>

#include <set>

#include "native/shell/outside_links.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAre;

TEST(OutsideLinks, AllowListHasSixteenLowerCaseNames) {
    // The set drops repeats, so a list of 16 with one name written twice would give 15 here.
    std::set<std::string_view> names(kOutsideLinkHosts.begin(), kOutsideLinkHosts.end());
    EXPECT_EQ(names.size(), 16u);
    for (auto name : kOutsideLinkHosts) {
        EXPECT_EQ(name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ/: "), std::string_view::npos) << name;
    }
}

TEST(OutsideLinks, OpensOnlyHttpsLinksToListedHosts) {
    struct Case {
        const char* url;
        const char* opened;  // nullptr: refused with "not a valid link"
    };
    const Case cases[] = {
        {"https://www.minecraft.net/en-us/eula", "https://www.minecraft.net/en-us/eula"},
        {"HTTPS://mcreator.net/", "https://mcreator.net/"},
        {"https://WWW.CurseForge.COM/minecraft", "https://www.curseforge.com/minecraft"},
        {"https://modrinth.com:443/mod/x?y=1#z", "https://modrinth.com/mod/x?y=1#z"},
        {"https://modrinth.com:8443/a", "https://modrinth.com:8443/a"},
        {"https://github.com/PrismarineJS/minecraft-data", "https://github.com/PrismarineJS/minecraft-data"},
        {"https://user@adoptium.net/", "https://user@adoptium.net/"},
        {"https://fonts.google.com/specimen/Pixelify Sans", "https://fonts.google.com/specimen/Pixelify%20Sans"},
        // Opened as checked: the raw text's backslash would read differently elsewhere.
        {"https://velmoraai.com\\@evil.example/", "https://velmoraai.com/@evil.example/"},
        {"http://www.minecraft.net/", nullptr},
        {"https://minecraft.net/", nullptr},
        {"https://sub.mcreator.net/", nullptr},
        {"https://mcreator.net.evil.example/", nullptr},
        {"https://evil.example/?https://mcreator.net/", nullptr},
        {"https://evil.example#@mcreator.net", nullptr},
        {"https://127.0.0.1/", nullptr},
        {"mailto:someone@mcreator.net", nullptr},
        {"", nullptr},
        {"mcreator.net", nullptr},
        {"/home/ada/file", nullptr},
        {"word", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A new app per case keeps `opened()` to this case's link alone.
        testing::TestApp t;
        auto reply = testing::invoke(t.app, "open_external_link", {{"url", c.url}});
        if (c.opened) {
            EXPECT_EQ(reply, json(nullptr));
            EXPECT_THAT(t.host->opened(), ElementsAre(c.opened));
        } else {
            EXPECT_EQ(reply.error(), json("not a valid link"));
            EXPECT_TRUE(t.host->opened().empty());
        }
    }
}

TEST(OutsideLinks, RejectedArgumentsOpenNothing) {
    for (const json& args : {json::object(), json{{"url", nullptr}}, json{{"url", 5}}}) {
        SCOPED_TRACE(args.dump());
        testing::TestApp t;
        auto reply = testing::invoke(t.app, "open_external_link", args);
        ASSERT_FALSE(reply);
        EXPECT_THAT(reply.error().get<std::string>(),
                    ::testing::StartsWith("invalid args `url` for command `open_external_link`: "));
        EXPECT_TRUE(t.host->opened().empty());
    }
}

TEST(OutsideLinks, OpenerFailureIsReported) {
    testing::TestApp t;
    t.host->fail_open_with("no browser");
    // The link passes the host check, so the error can only come from the opener; its text is kept
    // behind a prefix.
    EXPECT_EQ(testing::invoke(t.app, "open_external_link", {{"url", "https://mcreator.net/"}}).error(),
              json("open browser: no browser"));
}

TEST(DesktopShortcutCommand, AnswersTheLaunchersPath) {
    testing::TempDir tmp;
    testing::ScopedEnv home("HOME", tmp.path().string());
    // Unset, so that a value from the machine running the tests cannot steer the result.
    testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    testing::TestApp t;
    // The temporary home has no `Desktop` folder yet, and the command does not create it; this
    // call must come before the folder is made below.
    EXPECT_THAT(testing::invoke(t.app, "create_desktop_shortcut").error().get<std::string>(),
                ::testing::StartsWith("cannot write "));

    std::filesystem::create_directories(tmp.path() / "Desktop");
    auto reply = testing::invoke(t.app, "create_desktop_shortcut");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, json((tmp.path() / "Desktop/Velmora AI.desktop").string()));
    EXPECT_TRUE(std::filesystem::is_regular_file(reply->get<std::string>()));
}

}  // namespace
}  // namespace velmora
