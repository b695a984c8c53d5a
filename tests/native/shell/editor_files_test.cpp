/*
 * Checks the two pairs of commands that load and save an editor's text in a mod workspace, running
 * each test once per row of kFiles. Text goes in and out through the command layer and is compared
 * with the file on disk, byte for byte. The failure tests share one rule: a save that is refused,
 * stopped half-way or killed leaves the earlier content in place. Temporary files end in .tmp, and
 * after a save has returned none may remain beside the target.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "native/shell/editor_files.hpp"
#include "tests/native/support/file_size_limit.hpp"
#include "tests/native/support/kill_at_rename.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/support/files.hpp"

namespace velmora {
namespace {

using testing::read_file;
using ::testing::StartsWith;
using testing::TempDir;
namespace fs = std::filesystem;

// What differs between the two command pairs: command names, the argument that carries the text,
// the file written and the prefixes of the error texts. Tests read these through GetParam() and so
// stay the same for both.
struct EditorFile {
    const char* load;
    const char* save;
    const char* text_key;
    const char* file;
    const char* read_failure;
    const char* save_failure;
};

const EditorFile kFiles[] = {
    {"load_elements_layout", "save_elements_layout", "layout", "elements-layout.json",
     "Failed to read layout: ", "Failed to save layout: "},
    {"load_ai_texture_records", "save_ai_texture_records", "records", "ai-texture-records.json",
     "Failed to read texture records: ", "Failed to save texture records: "},
};

class EditorFiles : public ::testing::TestWithParam<EditorFile> {
protected:
    TempDir tmp;
    testing::TestApp t;
    // Built from tmp, so it must stay declared after it: members are initialised in the order of
    // declaration.
    fs::path workspace = tmp.path() / "mod";

    void SetUp() override {
        fs::create_directories(workspace);
        // This file is what makes the folder a workspace; a folder without it is refused in
        // FolderMustBeAWorkspace.
        std::ofstream(workspace / "mod.mcreator") << "{}";
    }
    CommandReply load(const fs::path& folder) { return testing::invoke(t.app, GetParam().load, {{"folder", folder.string()}}); }
    CommandReply save(const fs::path& folder, const std::string& text) {
        return testing::invoke(t.app, GetParam().save, {{"folder", folder.string()}, {GetParam().text_key, text}});
    }
};

TEST_P(EditorFiles, KeepsThePagesTextExactly) {
    // Before the first save, load answers with the text of an empty object and not with an error.
    EXPECT_EQ(load(workspace), json("{}"));  // never saved
    const std::string texts[] = {
        R"({"block_a":{"col":0,"row":1}})", R"(["older", "array", "form"])", "not JSON at all\n", "",
        std::string(5 << 20, 'm'),  // no size limit
    };
    for (const auto& text : texts) {
        // Only the first 40 characters, so that a failure does not print the 5 MiB text.
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_EQ(save(workspace, text), json(nullptr));
        EXPECT_EQ(read_file(workspace / GetParam().file), text);
        EXPECT_EQ(load(workspace), json(text));
    }
    for (const auto& entry : fs::directory_iterator(workspace)) EXPECT_NE(entry.path().extension(), ".tmp");
}

TEST_P(EditorFiles, FolderMustBeAWorkspace) {
    const fs::path plain = tmp.path() / "plain";
    fs::create_directories(plain);
    EXPECT_EQ(load(plain).error(), json("Project folder is not a mod workspace"));
    EXPECT_EQ(save(plain, "{}").error(), json("Project folder is not a mod workspace"));
    EXPECT_FALSE(fs::exists(plain / GetParam().file));
    // A folder that does not exist fails earlier, while its path is resolved, and therefore has a
    // different text from one that is merely no workspace.
    EXPECT_THAT(save(tmp.path() / "missing", "{}").error().get<std::string>(), StartsWith("Invalid project folder: "));
}

TEST_P(EditorFiles, RelativeFolderUsesTheCanonicalPath) {
    const auto previous = fs::current_path();
    fs::current_path(tmp.path());
    auto saved = save("./mod/../mod", "relative");
    auto loaded = load("mod");
    // The working folder belongs to the whole process, so it is restored before the first ASSERT,
    // which could leave the test early and affect those that follow.
    fs::current_path(previous);
    ASSERT_EQ(saved, json(nullptr));
    EXPECT_EQ(read_file(workspace / GetParam().file), "relative");
    EXPECT_EQ(loaded, json("relative"));
}

TEST_P(EditorFiles, ReadAndSaveFailures) {
    // E2 82 begins a three-byte UTF-8 character, but a quote follows instead of the third byte, so
    // the load must fail rather than return altered text.
    std::ofstream(workspace / GetParam().file, std::ios::binary) << "{\"a\":\"\xE2\x82\"}";
    EXPECT_EQ(load(workspace).error(), json(std::string(GetParam().read_failure) + "stream did not contain valid UTF-8"));

    fs::remove(workspace / GetParam().file);
    // A folder under the file's name makes both directions fail: it can be neither read as a file
    // nor replaced by one.
    fs::create_directories(workspace / GetParam().file);
    EXPECT_THAT(load(workspace).error().get<std::string>(), StartsWith(std::string(GetParam().read_failure) + "Is a directory"));
    EXPECT_EQ(save(workspace, "{}").error(), json(std::string(GetParam().save_failure) + "Is a directory"));
}

// A save that fails half-way (here: the file-size limit stops the write)
// leaves the previous text whole, not a truncated file.
TEST_P(EditorFiles, FailedSaveKeepsTheOldText) {
    const std::string old_text = std::string(64 << 10, 'o');
    ASSERT_EQ(save(workspace, old_text), json(nullptr));
    CommandReply reply;
    {
        // The limit of 16 KiB lies below both the 64 KiB old text and the 1 MiB new one. The old
        // text is therefore saved before the limit applies, and the reply is checked after this
        // block.
        testing::FileSizeLimit limit(16 << 10);
        reply = save(workspace, std::string(1 << 20, 'n'));
    }
    EXPECT_EQ(reply.error(), json(std::string(GetParam().save_failure) + "File too large"));
    EXPECT_EQ(read_file(workspace / GetParam().file), old_text);
    for (const auto& entry : fs::directory_iterator(workspace)) EXPECT_NE(entry.path().extension(), ".tmp");
}

// A file far past what the page ever saves is refused unread, and kept; a
// save that large is refused, so that what is saved always loads again.
TEST_P(EditorFiles, SizeBoundOnLoadAndSave) {
    const fs::path file = workspace / GetParam().file;
    std::ofstream(file, std::ios::binary) << "{}";
    // Extends the file to 33554433 bytes, one past the bound, without writing that much data.
    fs::resize_file(file, kMaxEditorFileBytes + 1);
    auto loaded = load(workspace);
    // Taking error() only from a failed reply lets an unexpected success show up as a readable
    // mismatch.
    EXPECT_EQ(loaded ? json("<succeeded>") : loaded.error(),
              json(std::string(GetParam().read_failure) + "the file is larger than 33554432 bytes"));
    EXPECT_EQ(fs::file_size(file), kMaxEditorFileBytes + 1);

    auto saved = save(workspace, std::string(kMaxEditorFileBytes + 1, 'n'));
    EXPECT_EQ(saved ? json("<succeeded>") : saved.error(),
              json(std::string(GetParam().save_failure) + "the text is larger than 33554432 bytes"));
    // The refused save must not have touched the file, which still has the size set above.
    EXPECT_EQ(fs::file_size(file), kMaxEditorFileBytes + 1);
}

// Saves killed between their temporary file and its rename leave copies
// beside the file; the next save removes them all.
TEST_P(EditorFiles, KilledSavesLeaveNothingBehind) {
    ASSERT_EQ(save(workspace, "first"), json(nullptr));
    auto temporaries = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(workspace)) count += entry.path().extension() == ".tmp";
        return count;
    };
    for (int kill = 0; kill < 4; ++kill)
        ASSERT_TRUE(testing::killed_at_rename([&] {
            // Straight to the command: the forked child has none of the pools' threads.
            const bool layout = std::string_view(GetParam().text_key) == "layout";
            (void)(layout ? save_elements_layout(workspace.string(), "killed")
                          : save_ai_texture_records(workspace.string(), "killed"));
        }));
    // One leftover per killed save, so each save uses a temporary name of its own and does not
    // overwrite an earlier one.
    EXPECT_EQ(temporaries(), 4u);
    // The rename never happened, so the target still holds the first text, and load pays no
    // attention to the leftovers.
    EXPECT_EQ(load(workspace), json("first"));
    ASSERT_EQ(save(workspace, "second"), json(nullptr));
    EXPECT_EQ(temporaries(), 0u);
    EXPECT_EQ(load(workspace), json("second"));
}

// The text key becomes the suffix of the test names, layout and records. A new row needs a key
// that is unique and made of letters, digits or underscores, as GoogleTest requires of parameter
// names.
INSTANTIATE_TEST_SUITE_P(BothFiles, EditorFiles, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.text_key); });

}  // namespace
}  // namespace velmora
