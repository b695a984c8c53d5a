#pragma once
// A mod workspace as the back end relies on it, and the one check through
// which a project folder named by the page is accepted before the back end
// reads or writes its own files there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora {

struct App;

// The entries of a workspace folder that the system relies on. Everything else
// in it (build files, sources, caches) belongs to the engine.
struct ModWorkspace {
    // Top-level project file of the engine: "<any name>.mcreator", JSON whose
    // `workspaceSettings`.`modid` names the asset folder.
    static constexpr std::string_view kProjectFileExtension = "mcreator";
    // Marker folders and marker extensions of top-level entries.
    static constexpr std::string_view kEngineFolder = ".mcreator";
    static constexpr std::string_view kAppFolder = ".velmora_ai";
    static constexpr std::string_view kMarkerExtensions[] = {"mcr", "mcreator", "velmora_ai"};

    static constexpr std::string_view kElementsFolder = "elements";
    static constexpr std::string_view kLicensesFolder = ".velmora-licenses";
    static constexpr std::string_view kCloudIdFile = "cloud_id";
    static constexpr std::string_view kAiTextureRecordsFile = "ai-texture-records.json";
    static constexpr std::string_view kElementsLayoutFile = "elements-layout.json";
    static constexpr std::string_view kGameLogFile = "game-output.log";
    static constexpr std::string_view kAssetKinds[] = {"textures", "models", "sounds", "lang"};

    // The canonical folder (what is_mod_workspace returned).
    std::filesystem::path root;

    // src/main/resources/assets/<modid>, relative to the root.
    static std::filesystem::path asset_folder(std::string_view modid) {
        return std::filesystem::path("src") / "main" / "resources" / "assets" / std::string(modid);
    }
    std::filesystem::path game_log_file() const { return root / kGameLogFile; }
};

// The extension of an entry name as the workspace markers see it: the part
// after the last full stop; none for a name without one, for a name whose only
// full stop is its first character (".mcreator") and for "..".
std::optional<std::string_view> entry_extension(std::string_view name);

// Accept `folder` (the page's text, untrimmed; relative to the current folder)
// when it is a mod workspace, answering its canonical path. Inspection only,
// but for one thing: a restore of the folder that was cut off is settled
// first (finish_interrupted_restore), which costs one look at a file's name
// when there is none. Error texts:
//   "Invalid project folder: {}"            cannot be resolved (missing, empty text, access)
//   "Project folder must be a directory"
//   "Failed to inspect project folder: {}"  the folder cannot be listed
//   "Project folder is not a mod workspace"
Result<std::filesystem::path> is_mod_workspace(const std::string& folder);

// The staging folder of generated textures, inside the local data folder.
inline constexpr std::string_view kGeneratedTexturesFolder = "generated-textures";

// Whether `path_text` names a texture that the texture tools staged: its parent
// is "<local data folder>/generated-textures" (compared component by
// component; ".." is not resolved, no link is followed) and its file name is
// "texture-<ASCII digits>.png" exactly. `local_data_dir` is the known folder
// for local application data joined with the bundle identifier; nullopt when
// it does not resolve, which answers no.
bool is_staged_texture_path(const std::optional<std::filesystem::path>& local_data_dir, std::string_view path_text);

// The same, resolving the local data folder through the shell's known folders
// (the application handle is what the import hands over; the folder is
// computed at each call). Never fails and touches no file.
bool generated_texture_path(const App& app, std::string_view path_text);

}  // namespace velmora
