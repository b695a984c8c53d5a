#pragma once
// The parse of one engine output line. A reply can carry a file of many
// megabytes as one JSON string (a resource read, in base64); the JSON
// library's reader would hold such a string three times over while it reads
// it (its token, the token's echo for error texts, the stored value), so a
// string of `long_string_bytes` or more is decoded straight from the line
// into the one buffer it is kept in, and only the rest of the line goes
// through the library.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "native/common/json.hpp"

namespace velmora {

inline constexpr std::size_t kLongEngineStringBytes = 64 * 1024;

// `text` is valid UTF-8. The same value, or a failure, as json::parse gives
// for it; the failure's text is the library's, or this reader's for a long
// string that is not valid JSON.
std::expected<json, std::string> parse_engine_line(std::string_view text, std::size_t long_string_bytes = kLongEngineStringBytes);

}  // namespace velmora
