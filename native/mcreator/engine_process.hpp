#pragma once
// Starting one engine process: engine folder, class-path list, Java search,
// the launch with all three streams piped, and the two reader threads. The
// ready handshake is the caller's next step.
#include <filesystem>
#include <string>
#include <vector>

#include "native/app/mcreator_bridge.hpp"

namespace velmora {

struct AppConfig;

inline constexpr const char* kEngineMainClass = "net.mcreator.Launcher";
// The class-path separator of this platform.
inline constexpr char kClassPathSeparator = ':';

// Starts are serialised (two starters would otherwise rewrite and read the
// same class-path list at once).
BridgeResult<McreatorBridge> spawn(const AppConfig& config);

// Appends every "*.jar" below `folder` (depth first, listing order).
BridgeResult<void> collect_jars(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

// The Java launcher for an engine folder; may install the managed runtime.
BridgeResult<std::filesystem::path> locate_jdk(const AppConfig& config, const std::filesystem::path& engine_dir);

// Maps one class-path list line onto this machine (see spawn).
std::string map_classpath_line(const std::string& line, const std::filesystem::path& engine_dir);

}  // namespace velmora
