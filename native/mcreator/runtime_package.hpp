#pragma once
// The engine's runtime package: one zip from the service, unpacked into the
// runtime root's "backend" folder; "backend/lib" marks it installed.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "native/common/json.hpp"
#include "native/app/bridge_error.hpp"

namespace velmora {

struct App;

inline constexpr const char* kBackendDownloadPath = "/v1/runtimes/minecraft/download";
inline constexpr std::uint64_t kInitAssumedTotal = 57'671'680;
inline constexpr std::uint64_t kSetupAssumedTotal = 54'811'676;

// Held by every install (the runtime package and the managed Java runtime),
// so two installs never work on the same files at once.
std::mutex& install_lock();

// The init form: "mcreator-init-progress" events in English (5 to 30).
BridgeResult<std::filesystem::path> install_minecraft_backend(const App& app);
// The set-up form: "installer-progress" events in Turkish (2 to 100).
BridgeResult<std::filesystem::path> install_minecraft_backend_for_setup(const App& app);
bool backend_install_needed();

void emit_backend_install_progress(const App& app, std::uint32_t percent, const std::string& message);
void emit_installer_progress(const App& app, std::uint32_t percent, const std::string& message, std::uint64_t downloaded,
                             std::uint64_t total);
// An InstallerProgressEvent of any component.
json installer_progress_event(const std::string& component, std::uint32_t percent, const std::string& message,
                              std::uint64_t downloaded, std::uint64_t total);

// Percent while downloading.
std::uint32_t init_download_percent(std::uint64_t received, std::uint64_t total);
std::uint32_t setup_download_percent(std::uint64_t received, std::uint64_t total);
// Bytes as megabytes with one decimal, ties to even ("0.2" for 262,144).
std::string megabytes_text(std::uint64_t bytes);

BridgeError download_read_error(const std::string& cause);
BridgeError backend_archive_invalid_error(const std::string& cause);
BridgeError zip_entry_read_error(const std::string& cause);

}  // namespace velmora
