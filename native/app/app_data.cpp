#include "native/app/app_data.hpp"

#include <system_error>

#include "native/platform/known_folders.hpp"

namespace velmora {

Result<std::filesystem::path> app_data_dir() {
    auto roaming = VELMORA_TRY(platform::roaming_data_dir());
    return roaming / kBundleIdentifier;
}

Result<std::filesystem::path> app_local_data_dir() {
    auto local = VELMORA_TRY(platform::local_data_dir());
    return local / kBundleIdentifier;
}

std::optional<std::filesystem::path> runtime_root() {
    auto roaming = platform::roaming_data_dir();
    if (!roaming) return std::nullopt;
    // path's join adds a separator only when the left side lacks one.
    return *roaming / kRuntimeRootRelative;
}

Result<std::filesystem::path> ensure_minecraft_data_dir() {
    auto root = runtime_root();
    if (!root) return fail_text("user data directory is unavailable");
    std::error_code ec;
    std::filesystem::create_directories(*root, ec);
    // Another thread may have created it meanwhile; that is not a failure.
    if (ec && !std::filesystem::is_directory(*root))
        return fail_text("Failed to create Minecraft data directory: " + ec.message());
    return *root;
}

}  // namespace velmora
