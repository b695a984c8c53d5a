#pragma once
// The file-name rule the backup code shares.
#include <optional>
#include <string_view>

namespace velmora::backup_text {

// The extension as the workspace rules read it (the text after the last
// full stop; none for a name whose only full stop leads it, or for "..").
// Kept here so the archive reading builds on its own (the fuzz target).
std::optional<std::string_view> name_extension(std::string_view name);

}  // namespace velmora::backup_text
