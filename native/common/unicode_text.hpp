#pragma once
// The few Unicode rules the back end needs on UTF-8 text: validity,
// white space (the White_Space property) and a lossy decode for log lines.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Decode the character that starts at byte `i`; nullopt (and `length` 1) for a
// malformed, overlong, surrogate or truncated sequence.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t i, std::size_t& length);

bool is_valid_utf8(std::string_view text);

bool is_unicode_space(char32_t c);

// Unicode white space trimmed from both ends.
std::string_view trim_unicode_space(std::string_view text);

// Malformed bytes replaced by U+FFFD, one for each maximal subpart of a
// well-formed sequence (Unicode's recommended practice, and what browsers and
// the service's own decoders do): a sequence cut short is one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace velmora
