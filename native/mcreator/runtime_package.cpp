#include "native/mcreator/runtime_package.hpp"

#include <cmath>
#include <cstdio>

#include "native/shell/app_data.hpp"
#include "native/shell/app.hpp"

namespace velmora {

std::mutex& install_lock() {
    static std::mutex mutex;
    return mutex;
}

json installer_progress_event(const std::string& component, std::uint32_t percent, const std::string& message,
                              std::uint64_t downloaded, std::uint64_t total) {
    return json{{"component", component}, {"percent", percent}, {"message", message},
                {"downloaded", downloaded}, {"total", total}};
}

void emit_backend_install_progress(const App& app, std::uint32_t percent, const std::string& message) {
    if (!app.host) return;
    try {
        app.host->emit("mcreator-init-progress", json{{"message", message}, {"percent", percent}});
    } catch (...) {
    }
}

void emit_installer_progress(const App& app, std::uint32_t percent, const std::string& message,
                             std::uint64_t downloaded, std::uint64_t total) {
    if (!app.host) return;
    try {
        app.host->emit("installer-progress", installer_progress_event("minecraft", percent, message, downloaded, total));
    } catch (...) {
    }
}

std::uint32_t init_download_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 15;
    double share = std::trunc(static_cast<double>(received) / static_cast<double>(total) * 20.0);
    return 5u + static_cast<std::uint32_t>(std::min(share, 20.0));
}

std::uint32_t setup_download_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 40;
    double share = std::trunc(static_cast<double>(received) / static_cast<double>(total) * 85.0);
    return static_cast<std::uint32_t>(std::min(share, 85.0));
}

std::string megabytes_text(std::uint64_t bytes) {
    // Exact: bytes / 2^20 in tenths is bytes * 10 / 2^20, rounded half to even.
    unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * 10;
    unsigned __int128 tenths = scaled >> 20;
    unsigned __int128 rest = scaled & ((1u << 20) - 1);
    constexpr unsigned half = 1u << 19;
    if (rest > half || (rest == half && (tenths & 1))) ++tenths;
    auto whole = static_cast<unsigned long long>(tenths / 10);
    auto digit = static_cast<unsigned>(tenths % 10);
    return std::to_string(whole) + "." + std::to_string(digit);
}

BridgeError download_read_error(const std::string& cause) { return BridgeError::spawn_failed("download read error: " + cause); }
BridgeError backend_archive_invalid_error(const std::string& cause) {
    return BridgeError::spawn_failed("backend archive is invalid: " + cause);
}
BridgeError zip_entry_read_error(const std::string& cause) {
    return BridgeError::spawn_failed("failed to read zip entry: " + cause);
}

bool backend_install_needed() {
    auto root = runtime_root();
    if (!root) return true;
    std::error_code ec;
    return !std::filesystem::is_directory(*root / "backend" / "lib", ec);
}

BridgeResult<std::filesystem::path> install_minecraft_backend(const App&) {
    return bridge_fail(BridgeError::spawn_failed("user data directory is unavailable"));
}
BridgeResult<std::filesystem::path> install_minecraft_backend_for_setup(const App&) {
    return bridge_fail(BridgeError::spawn_failed("user data directory is unavailable"));
}

}  // namespace velmora
