#pragma once
// The managed Java runtime: downloaded from Adoptium into the runtime root
// when no compatible Java is found, and reused for good once installed.
#include <filesystem>
#include <optional>

#include "native/app/bridge_error.hpp"

namespace velmora {

struct AppConfig;

// "/v3/binary/latest/25/ga/linux/x64/jdk/hotspot/normal/eclipse" on this platform.
extern const char* const kJdkDownloadPath;

// The managed launcher ("jdk/jbr25_managed/bin/velMoraMC"), installing the
// runtime first when it is missing or cannot start (ends with a failure or a
// signal, or is no program at all).
BridgeResult<std::filesystem::path> ensure_managed_jdk(const AppConfig& config, const std::filesystem::path& root);
// The same for the runtime root that "APPDATA" gives.
BridgeResult<std::filesystem::path> ensure_java_runtime(const AppConfig& config);
// True when no compatible Java is found without downloading.
bool java_runtime_missing(const AppConfig& config);
// The first "java" file whose folder is named "bin", depth first.
std::optional<std::filesystem::path> find_extracted_root(const std::filesystem::path& folder);

}  // namespace velmora
