#pragma once
// A shortcut on the user's desktop that starts a program.
#include <filesystem>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora::platform {

// Put a shortcut called `name` that starts `target` (with no arguments) on
// the desktop, with `description` as its tooltip. An existing shortcut of that
// name gets the new target and description and keeps its other properties.
// Answers the shortcut file's full path; the error is the system's text.
Result<std::filesystem::path> write_desktop_shortcut(std::string_view name, const std::filesystem::path& target,
                                                     std::string_view description);

// The desktop-entry form (Linux): `Exec` value that runs exactly `program`,
// quoted and escaped by the Desktop Entry rules.
std::string desktop_entry_exec(const std::filesystem::path& program);

// The text of a desktop entry with Exec and Comment set in its
// [Desktop Entry] group and everything else kept; `existing` empty makes a
// fresh entry named `name`.
std::string desktop_entry_with(std::string_view existing, std::string_view name, std::string_view exec, std::string_view comment);

}  // namespace velmora::platform
