#include "native/shell/editor_files.hpp"

#include "native/platform/atomic_file.hpp"
#include "native/shell/text_file.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace velmora {
namespace {

struct EditorFile {
    std::string_view name;
    std::string_view read_failure;
    std::string_view save_failure;
};

constexpr EditorFile kLayout{ModWorkspace::kElementsLayoutFile, "Failed to read layout: ", "Failed to save layout: "};
constexpr EditorFile kTextureRecords{ModWorkspace::kAiTextureRecordsFile, "Failed to read texture records: ",
                                     "Failed to save texture records: "};

Result<std::string> load(const EditorFile& file, const std::string& folder) {
    auto root = VELMORA_TRY(is_mod_workspace(folder));
    const auto path = root / file.name;
    if (!file_attributes_readable(path)) return std::string("{}");
    auto text = read_utf8_file(path);
    if (!text) return fail_text(std::string(file.read_failure) + text.error());
    return text;
}

Result<void> save(const EditorFile& file, const std::string& folder, const std::string& text) {
    auto root = VELMORA_TRY(is_mod_workspace(folder));
    // Through a temporary file: a crash mid-write never leaves half a file.
    auto written = platform::write_file_atomically(root / file.name, text);
    if (!written) return fail_text(std::string(file.save_failure) + written.error());
    return {};
}

}  // namespace

Result<std::string> load_elements_layout(const std::string& folder) { return load(kLayout, folder); }

Result<void> save_elements_layout(const std::string& folder, const std::string& layout) {
    return save(kLayout, folder, layout);
}

Result<std::string> load_ai_texture_records(const std::string& folder) { return load(kTextureRecords, folder); }

Result<void> save_ai_texture_records(const std::string& folder, const std::string& records) {
    return save(kTextureRecords, folder, records);
}

}  // namespace velmora
