// libFuzzer target over the reading of a workspace's project file for the
// mod's id, which names the backup's asset folder: whatever the file holds,
// the id is a non-empty run of letters, digits, "_" and "-", the file's own
// `workspaceSettings`.`modid` with every other character dropped, or "mod".
//
// Input: the project file's bytes.
#include <cstdint>
#include <string>

#include "native/backup/backup_archive.hpp"
#include "native/common/json.hpp"
#include "native/common/json_nesting.hpp"
#include "native/common/unicode_text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path workspace = [] {
        fs::path dir = velmora::fuzz::scratch() / "workspace";
        fs::create_directories(dir / "elements");
        return dir;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    velmora::fuzz::write_file(workspace / "demo.mcreator", text);

    const std::string modid = read_workspace_modid(workspace);
    require(!modid.empty(), "a mod always has an id");
    require(sanitize_modid(modid) == modid, "the id holds only letters, digits, \"_\" and \"-\"", modid);

    std::string expected = "mod";
    if (is_valid_utf8(text) && json_nesting_within(text)) {
        json project = json::parse(text.begin(), text.end(), nullptr, false);
        if (project.is_object() && project.contains("workspaceSettings") && project["workspaceSettings"].is_object()) {
            const json& settings = project["workspaceSettings"];
            if (settings.contains("modid") && settings["modid"].is_string()) {
                std::string clean = sanitize_modid(settings["modid"].get<std::string>());
                if (!clean.empty()) expected = clean;
            }
        }
        require(modid == expected, "the id is the project file's own", modid);
    }
    return 0;
}
