#pragma once
// The back end's own part of creating a project: the page's `args` are checked
// and their folder resolved before the engine sees them, and the engine's
// answer is completed so that the page can find the new project.
#include <filesystem>
#include <string>
#include <string_view>

#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

struct ResolvedProject {
    std::string modid;        // the page's modid, trimmed
    std::string folder_text;  // the target folder as text
};

// Whether a (trimmed) mod id may name a project: 1 to 64 characters, each a
// lower-case ASCII letter, a digit or "_". Anything else could name a folder
// outside the one the project is meant to get ("..", separators) or a mod
// that the game refuses to load.
bool is_valid_modid(std::string_view modid);
inline constexpr const char* kInvalidModidText =
    "modid must be 1 to 64 characters long and use only lower-case letters a to z, digits and underscores";

// Checks `args` and rewrites `args.folder` in place to the resolved target:
// the chosen folder itself when its last name is the mod id (ASCII case
// ignored), the chosen folder joined with the mod id otherwise, and
// `runtime_root`/<modid> when no folder was chosen. The target must be absent
// or an empty folder. Nothing is created on disk.
Result<ResolvedProject> build_create_project_args(json& args, const std::filesystem::path& runtime_root);

// The engine's `data`, as an object (a non-object is kept under `result`),
// with `modid` and `folder` filled in where the engine left them blank.
json complete_create_project_result(json data, const std::string& modid, const std::string& folder_text);

}  // namespace velmora
