#pragma once
// The few text rules the texture tools share: trimming Unicode white space
// (the White_Space property) and folding ASCII letters only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

bool is_unicode_whitespace(char32_t c);

// Decode one UTF-8 code point at `at`; nullopt for a malformed sequence.
// `length` receives the number of bytes read.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t at, std::size_t& length);

// Removes Unicode white space at both ends. Invalid UTF-8 is left as it is.
std::string_view trim_unicode_whitespace(std::string_view text);

// Changes only A-Z.
std::string ascii_lower(std::string_view text);

}  // namespace velmora
