#pragma once
// Small text rules the backup code shares.
#include <string_view>

namespace velmora::backup_text {

bool is_valid_utf8(std::string_view text);
// Unicode white space removed from both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace velmora::backup_text
