/*
 * Loads and saves both notes through one pair of functions, with an EditorFile row supplying the
 * file name and the error prefixes. Each direction checks the folder before opening it and applies
 * the same size limit, and the public functions only choose the row.
 */
#include "native/shell/editor_files.hpp"

#include "native/common/unicode_text.hpp"
#include "native/platform/workspace_files.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace velmora {
namespace {

// What differs between the two notes. The failure texts end in ": " because the cause is appended
// to them directly.
struct EditorFile {
    std::string_view name;
    std::string_view read_failure;
    std::string_view save_failure;
};

constexpr EditorFile kLayout{ModWorkspace::kElementsLayoutFile, "Failed to read layout: ", "Failed to save layout: "};
constexpr EditorFile kTextureRecords{ModWorkspace::kAiTextureRecordsFile,
                                     "Failed to read texture records: ", "Failed to save texture records: "};

Result<std::string> load(const EditorFile& file, const std::string& folder) {
    auto root = VELMORA_TRY(is_mod_workspace(folder));
    auto workspace = platform::WorkspaceFolder::open(root, "");
    if (!workspace) return fail_text(std::string(file.read_failure) + workspace.error());
    auto text = workspace->read(file.name, kMaxEditorFileBytes);
    if (!text) return fail_text(std::string(file.read_failure) + text.error());
    // The result tells whether the read failed, the optional inside it whether there was a text.
    // Without one the page gets an empty JSON object; an empty text is returned as it is.
    if (!*text) return std::string("{}");
    // The page's reply is written with invalid UTF-8 replaced, so such a text would reach the page
    // altered and could be saved back that way.
    if (!is_valid_utf8(**text)) return fail_text(std::string(file.read_failure) + "stream did not contain valid UTF-8");
    return std::move(**text);
}

// The size is checked before the folder is opened, so a refused text leaves the stored file alone.
// Exactly 33,554,432 bytes pass; one more is refused.
Result<void> save(const EditorFile& file, const std::string& folder, const std::string& text) {
    auto root = VELMORA_TRY(is_mod_workspace(folder));
    // What is saved must load again.
    if (text.size() > kMaxEditorFileBytes)
        return fail_text(std::string(file.save_failure) + "the text is larger than " + std::to_string(kMaxEditorFileBytes) +
                         " bytes");
    // Through a temporary file: a crash mid-write never leaves half a file.
    auto workspace = platform::WorkspaceFolder::open(root, "");
    if (!workspace) return fail_text(std::string(file.save_failure) + workspace.error());
    if (auto written = workspace->replace(file.name, text); !written)
        return fail_text(std::string(file.save_failure) + written.error());
    return {};
}

}  // namespace

Result<std::string> load_elements_layout(const std::string& folder) { return load(kLayout, folder); }

Result<void> save_elements_layout(const std::string& folder, const std::string& layout) { return save(kLayout, folder, layout); }

Result<std::string> load_ai_texture_records(const std::string& folder) { return load(kTextureRecords, folder); }

Result<void> save_ai_texture_records(const std::string& folder, const std::string& records) {
    return save(kTextureRecords, folder, records);
}

}  // namespace velmora
