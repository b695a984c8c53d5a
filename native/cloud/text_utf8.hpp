#pragma once
// UTF-8 helpers for texts that come from the service.
#include <string>
#include <string_view>

namespace velmora {

// Trim Unicode white space (the White_Space property: tabs, line breaks,
// no-break and ideographic spaces, ...) from both ends.
std::string_view trim_unicode_space(std::string_view text);

// Decode bytes as UTF-8, each invalid sequence becoming U+FFFD (the maximal
// subpart rule of Unicode, as browsers and Rust's from_utf8_lossy do).
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace velmora
