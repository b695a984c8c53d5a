#pragma once
// Small text rules the backup code shares.
#include <optional>
#include <string_view>

namespace velmora::backup_text {

bool is_valid_utf8(std::string_view text);
// Unicode white space removed from both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// The extension as the workspace rules read it (the text after the last
// full stop; none for a name whose only full stop leads it, or for "..").
// Kept here so the archive reading builds on its own (the fuzz target).
std::optional<std::string_view> name_extension(std::string_view name);

}  // namespace velmora::backup_text
