#pragma once
// The user's known folders, as the system names them. Each is computed at the
// moment of the call from the environment, so a test can point it elsewhere.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora::platform {

// The roaming application-data folder. "APPDATA" is read first on every
// system (an empty value counts as not set); without it, the system's own
// folder for per-user application data.
Result<std::filesystem::path> roaming_data_dir();

// The value of "APPDATA" alone, for the callers that must not fall back.
std::optional<std::filesystem::path> appdata_env();

// The local (machine-bound) application-data folder.
Result<std::filesystem::path> local_data_dir();

// The user's desktop folder.
Result<std::filesystem::path> desktop_dir();

// The user's home folder ("HOME"; it must be an absolute path).
Result<std::filesystem::path> home_dir();

// The folder a "user-dirs.dirs" file names for `key` (such as
// "XDG_DESKTOP_DIR"), with "$HOME" expanded; none when the key is missing or
// its value is neither "$HOME/..." nor absolute.
std::optional<std::filesystem::path> parse_user_dirs(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home);

}  // namespace velmora::platform
