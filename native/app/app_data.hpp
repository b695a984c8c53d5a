#pragma once
// Where the application keeps its own files outside any workspace: the data
// folders named by the bundle identifier, and the runtime root that holds the
// set-up state, the engine runtime, Java runtimes and default project folders.
#include <filesystem>
#include <optional>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora {

inline constexpr std::string_view kBundleIdentifier = "com.velmoraai.app";
inline constexpr std::string_view kRuntimeRootRelative = ".velMoraAI/minecraft";

// The bundle identifier's folder in the roaming application data ("settings.json"
// lives here). The error is the known-folder lookup's text.
Result<std::filesystem::path> app_data_dir();

// The bundle identifier's folder in the local application data (the staging
// folder of generated textures lives here).
Result<std::filesystem::path> app_local_data_dir();

// The runtime root, computed at each call: the roaming application-data folder
// ("APPDATA" first) joined with ".velMoraAI/minecraft". None when there is no
// such folder.
std::optional<std::filesystem::path> runtime_root();

// The runtime root, created with its missing parents. Fails with "user data
// directory is unavailable" or "Failed to create Minecraft data directory: {}".
Result<std::filesystem::path> ensure_minecraft_data_dir();

}  // namespace velmora
