#pragma once
// Small searches shared by the engine start and the installers: the engine
// folders, a Java home's launchers, whether a launcher is Java 25 or newer,
// and the first Java along "PATH". None changes anything on disk.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "native/app/bridge_error.hpp"

namespace velmora {

inline constexpr const char* kBrandedLauncherName = "velMoraMC";
inline constexpr const char* kJavaLauncherName = "java";

// The repository folder that holds "MCreator-master". Only development builds
// look (a build option); elsewhere it always fails.
BridgeResult<std::filesystem::path> locate_repo_root();
// The search itself: the development source folder's parent, then the
// executable's folder and its four nearest ancestors.
BridgeResult<std::filesystem::path> locate_repo_root_from(const std::filesystem::path& dev_source_dir,
                                                          const std::optional<std::filesystem::path>& executable);

// The runtime root's "backend" (whether it exists is not tested).
std::optional<std::filesystem::path> runtime_backend_dir();

std::optional<std::filesystem::path> find_branded_launcher(const std::filesystem::path& home);
std::optional<std::filesystem::path> find_java_launcher(const std::filesystem::path& home);
// Branded first, then the plain one.
std::optional<std::filesystem::path> find_any_launcher(const std::filesystem::path& home);

// Runs "<launcher> -version" (at most `timeout`, then the probe is killed)
// and accepts a major version of 25 or more.
bool is_compatible_java(const std::filesystem::path& launcher, std::chrono::milliseconds timeout);
// The version test on the probe's output text.
bool java_version_text_accepted(std::string_view text);

std::optional<std::filesystem::path> find_java_on_path();

}  // namespace velmora
