#include "native/mcreator/managed_jdk.hpp"

#include "native/shell/app_config.hpp"

namespace velmora {

const char* const kJdkDownloadPath = "/v3/binary/latest/25/ga/linux/x64/jdk/hotspot/normal/eclipse";

BridgeResult<std::filesystem::path> ensure_managed_jdk(const AppConfig&, const std::filesystem::path&) {
    return bridge_fail(BridgeError::spawn_failed("no compatible JDK found"));
}
BridgeResult<std::filesystem::path> ensure_java_runtime(const AppConfig&) {
    return bridge_fail(BridgeError::spawn_failed("user data directory is unavailable"));
}
bool java_runtime_missing(const AppConfig&) { return true; }
std::optional<std::filesystem::path> find_extracted_root(const std::filesystem::path&) { return std::nullopt; }

}  // namespace velmora
