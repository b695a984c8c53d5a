/*
 * Checks how a folder is recognised as a mod workspace and how paths inside the workspace and the
 * app's data folder are formed or matched. The workspace tests build small folder trees on disk
 * and compare either the canonical path or the exact error text that comes back. The tests of
 * staged textures with a fixed data folder work on path text alone, and one more takes that folder
 * from the environment through a whole app object.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "native/workspace/mod_workspace.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Creates missing parent folders first, so a nested name such as "elements/demo.mcreator" works
// without further setup.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "{}";
}

// The extension is what follows the last dot, so "a.b.mcr" gives "mcr". A name whose one dot comes
// first has none. No extension (nullopt) and an empty one ("trailing.") are different answers and
// must stay so.
TEST(EntryExtension, FollowsTheMarkerRules) {
    struct Case {
        const char* name;
        std::optional<std::string_view> ext;
    } cases[] = {
        {"demo.mcreator", "mcreator"},
        {".mcreator", std::nullopt},
        {"..", std::nullopt},
        {"a.b.mcr", "mcr"},
        {"noext", std::nullopt},
        {"trailing.", ""},
        {".hidden.velmora_ai", "velmora_ai"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entry_extension(c.name), c.ext);
    }
}

// The bare names ".mcreator" and ".velmora_ai" count as folders but not as files, whereas a name
// with a marker extension counts as either. Case matters, and entries below the top level are not
// considered.
TEST(IsModWorkspace, AcceptsEachMarkerAndRefusesLookAlikes) {
    struct Case {
        const char* label;
        std::vector<const char*> files;    // created as files
        std::vector<const char*> folders;  // created as folders
        bool accepted;
    } cases[] = {
        {"empty .velmora_ai folder", {}, {".velmora_ai"}, true},
        {".mcreator folder", {}, {".mcreator"}, true},
        {"project file", {"demo.mcreator"}, {}, true},
        {"mcr file", {"old.mcr"}, {}, true},
        {"folder named like a project file", {}, {"sub.mcreator"}, true},
        {"velmora_ai extension", {"x.velmora_ai"}, {}, true},
        {"file named .mcreator only", {".mcreator"}, {}, false},
        {"file named .velmora_ai only", {".velmora_ai"}, {}, false},
        {"upper-case extension", {"demo.MCREATOR"}, {}, false},
        {"marker only below the top level", {"elements/demo.mcreator"}, {"elements"}, false},
        {"nothing at all", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempDir dir;
        for (auto f : c.folders) fs::create_directories(dir.path() / f);
        for (auto f : c.files) touch(dir.path() / f);
        auto result = is_mod_workspace(dir.path().string());
        if (c.accepted) {
            ASSERT_TRUE(result) << result.error();
            // The temporary folder may itself be reached through a link, so the expected path is
            // made canonical too.
            EXPECT_EQ(*result, fs::canonical(dir.path()));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "Project folder is not a mod workspace");
        }
    }
}

TEST(IsModWorkspace, ErrorTexts) {
    testing::TempDir dir;
    touch(dir.path() / "file.mcreator");
    auto on_file = is_mod_workspace((dir.path() / "file.mcreator").string());
    ASSERT_FALSE(on_file);
    EXPECT_EQ(on_file.error(), "Project folder must be a directory");

    auto missing = is_mod_workspace((dir.path() / "missing").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Invalid project folder: No such file or directory");

    auto empty = is_mod_workspace("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Invalid project folder: No such file or directory");

    // A folder we may not list (only meaningful when not running as root).
    fs::create_directories(dir.path() / "locked");
    // Execute permission without read lets the owner enter the folder but not list it, so the path
    // still resolves and the failure comes from the listing step.
    fs::permissions(dir.path() / "locked", fs::perms::owner_exec);
    std::error_code probe;
    // Tries the listing first: root succeeds in spite of the permissions, and the check is then
    // skipped.
    if (fs::directory_iterator(dir.path() / "locked", probe); probe) {
        auto locked = is_mod_workspace((dir.path() / "locked").string());
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error(), "Failed to inspect project folder: Permission denied");
    }
    // Gives the rights back, because a folder that cannot be listed also hinders recursive
    // removal.
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
}

TEST(IsModWorkspace, AnswersTheCanonicalPathOfRelativeAndLinkedTexts) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "real" / ".mcreator");
    fs::create_directories(dir.path() / "other");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    const fs::path real = fs::canonical(dir.path() / "real");

    auto dotted = is_mod_workspace((dir.path() / "other" / ".." / "real").string());
    ASSERT_TRUE(dotted);
    EXPECT_EQ(*dotted, real);

    auto linked = is_mod_workspace((dir.path() / "link").string());
    ASSERT_TRUE(linked);
    EXPECT_EQ(*linked, real);

    // The working directory belongs to the whole process. It is put back before the assertions,
    // since a failing ASSERT_TRUE leaves the test at once and would leave later tests in the wrong
    // folder.
    auto old = fs::current_path();
    fs::current_path(dir.path() / "other");
    auto relative = is_mod_workspace("../real");
    fs::current_path(old);
    ASSERT_TRUE(relative);
    EXPECT_EQ(*relative, real);
    EXPECT_TRUE(relative->is_absolute());
}

// No file is created here, so the answer must come from the path text. A doubled slash and a "."
// component make no difference, but ".." is refused even where it leads back to the staging
// folder. The name needs at least one digit and nothing but digits between "texture-" and ".png".
TEST(StagedTexturePath, MatchesOnlyStagedNamesInTheStagingFolder) {
    const fs::path local = "/home/u/.local/share/com.velmoraai.app";
    const std::string staging = (local / "generated-textures").string();
    struct Case {
        std::string path;
        bool staged;
    } cases[] = {
        {staging + "/texture-42.png", true},
        {staging + "//texture-42.png", true},
        {"/home/u/.local/share/com.velmoraai.app/./generated-textures/texture-1.png", true},
        {staging + "/texture-.png", false},
        {staging + "/texture-12a.png", false},
        {staging + "/Texture-12.png", false},
        {staging + "/texture-12.PNG", false},
        {staging + "/sub/texture-12.png", false},
        {staging + "/../generated-textures/texture-12.png", false},
        {"/tmp/texture-17.png", false},
        {"texture-17.png", false},
        {"", false},
        {staging + "/texture-\xff.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_staged_texture_path(local, c.path), c.staged);
    }
    // Without a known data folder no path counts as staged, not even one that matched above.
    EXPECT_FALSE(is_staged_texture_path(std::nullopt, staging + "/texture-42.png"));
}

TEST(StagedTexturePath, ResolvesTheLocalDataFolderFromTheEnvironment) {
    testing::TempDir dir;
    // Set before the app is built and, as locals are destroyed in reverse order, restored after
    // the app is gone.
    testing::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
    testing::TestApp t;
    const auto staged = dir.path() / "com.velmoraai.app" / "generated-textures" / "texture-7.png";
    EXPECT_TRUE(generated_texture_path(t.app, staged.string()));
    EXPECT_FALSE(generated_texture_path(t.app, (dir.path() / "generated-textures" / "texture-7.png").string()));
}

TEST(ModWorkspaceLayout, JoinsItsEntriesToTheRoot) {
    ModWorkspace ws{"/w"};
    // asset_folder() is relative to the workspace and the caller adds the root, while
    // game_log_file() already includes it.
    EXPECT_EQ(ws.root / ModWorkspace::asset_folder("demo") / "textures", fs::path("/w/src/main/resources/assets/demo/textures"));
    EXPECT_EQ(ws.game_log_file(), fs::path("/w/game-output.log"));
}

}  // namespace
}  // namespace velmora
