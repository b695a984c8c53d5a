/*
 * Runs app commands against a workspace in which one of the program's own files or folders has
 * been replaced by a symbolic link to a place outside. Each table row names the link, its target,
 * the command and the exact error expected. For every row a new workspace and outside folder are
 * built, the link is planted and the command is invoked; then the error, the outside content, the
 * link itself and the running flag are checked.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "tests/native/support/test_app.hpp"
#include "tests/native/support/files.hpp"

namespace velmora {
namespace {

using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

// An existing file is emptied and rewritten, and missing parent folders are created.
void write_all(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The name is the path relative to the workspace, as in ".velmora_ai/cloud_id". When a parent
// folder is the link, the message names that folder instead of the file.
std::string refusal(std::string_view name) {
    return std::string(name) + " is a link; Velmora AI writes only its own files inside the workspace";
}

// Everything below `dir`, with contents, to see that nothing changed there.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Folders get a fixed text in place of contents, so a newly created empty folder shows up as a
    // difference just as a new or altered file does.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files[fs::relative(entry.path(), dir).string()] = entry.is_regular_file() ? read_file(entry.path()) : "<folder>";
    return files;
}

// A workspace from anywhere (a cloned repository, an unpacked folder) with a
// link planted where the program keeps one of its own files: no action may
// read, write or replace what the link points at, and each says why it stops.
TEST(WorkspaceOwnFiles, ALinkInPlaceOfAnOwnFileIsRefused) {
    struct Case {
        const char* label;
        const char* link;    // inside the workspace
        const char* target;  // inside the outside folder; "" for the folder itself
        const char* command;
        json args;  // "folder"/"projectFolder" added
        std::string error;
        // When false, the elements folder is left out and the backup stops at the shape check, so
        // its error comes before any message about the linked id file.
        bool with_elements = true;
    };
    const std::string layout = refusal("elements-layout.json");
    const std::string records = refusal("ai-texture-records.json");
    const Case cases[] = {
        {"game log",
         "game-output.log",
         "secret.txt",
         "launch_game",
         {{"modid", "demo"}},
         "Failed to reset game log: " + refusal("game-output.log")},
        {"backup id file", ".velmora_ai/cloud_id", "secret.txt", "cloud_backup_create", json::object(),
         "cloud id: " + refusal(".velmora_ai/cloud_id")},
        {"backup id folder", ".velmora_ai", "", "cloud_backup_create", json::object(), "cloud id: " + refusal(".velmora_ai")},
        {"backup id of a folder that fails the shape check", ".velmora_ai/cloud_id", "secret.txt", "cloud_backup_create",
         json::object(), "this folder does not look like a mod workspace", false},
        {"layout save",
         "elements-layout.json",
         "secret.txt",
         "save_elements_layout",
         {{"layout", "{}"}},
         "Failed to save layout: " + layout},
        {"layout save through a dangling link",
         "elements-layout.json",
         "new.txt",
         "save_elements_layout",
         {{"layout", "{}"}},
         "Failed to save layout: " + layout},
        {"layout load", "elements-layout.json", "secret.txt", "load_elements_layout", json::object(),
         "Failed to read layout: " + layout},
        {"records save",
         "ai-texture-records.json",
         "secret.txt",
         "save_ai_texture_records",
         {{"records", "{}"}},
         "Failed to save texture records: " + records},
        {"records load", "ai-texture-records.json", "secret.txt", "load_ai_texture_records", json::object(),
         "Failed to read texture records: " + records},
        {"licence folder",
         ".velmora-licenses",
         "",
         "record_mod_license",
         {{"source", "vanilla"}},
         "could not stage the licence: " + refusal(".velmora-licenses")},
        {"licence file",
         ".velmora-licenses/vanilla-LICENSE.txt",
         "secret.txt",
         "record_mod_license",
         {{"source", "vanilla"}},
         "could not write the licence: " + refusal(".velmora-licenses/vanilla-LICENSE.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        testing::TestApp t;
        const fs::path workspace = tmp.path() / "mod";
        const fs::path outside = tmp.path() / "outside";
        write_all(workspace / "demo.mcreator", R"({"workspaceSettings": {"modid": "demo"}})");
        if (c.with_elements) write_all(workspace / "elements/block.json", "{}");
        fs::create_directories(workspace / ".velmora-licenses");
        write_all(outside / "secret.txt", "the user's own text, not an id.");
        // A link cannot be created over an existing name, and the licence folder made above is in
        // the way in the row that links it. The parent is then created again for links that sit
        // one level down.
        fs::remove_all(workspace / c.link);
        fs::create_directories((workspace / c.link).parent_path());
        // An empty target leaves the outside folder itself as the destination. "new.txt" does not
        // exist, so that link dangles, and a write that followed it would add a file to the
        // snapshot.
        fs::create_symlink(outside / c.target, workspace / c.link);
        // Taken after all setup and just before the command, so a difference can come only from
        // what the command did.
        const auto before = snapshot(outside);

        json args = c.args;
        args[std::string_view(c.command) == "launch_game" ? "projectFolder" : "folder"] = workspace.string();
        auto reply = testing::invoke(t.app, c.command, args);
        // If the command succeeds, the start of its reply becomes a text that cannot equal the
        // expected error, so the row fails and shows what came back.
        EXPECT_EQ(reply ? json("succeeded with " + reply->dump().substr(0, 80)) : reply.error(), json(c.error));
        EXPECT_EQ(snapshot(outside), before);
        // Swapping the link for a regular file would leave the outside folder untouched, so the
        // snapshot alone would miss it.
        EXPECT_TRUE(fs::is_symlink(workspace / c.link));
        // A refused launch must not leave the game marked as running.
        EXPECT_FALSE(t.app.state->game_running.load());
    }
}

}  // namespace
}  // namespace velmora
