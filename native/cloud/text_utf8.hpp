#pragma once
// UTF-8 helpers for texts that come from the service.
#include <string>
#include <string_view>

#include "native/common/unicode_text.hpp"  // trim_unicode_space, is_valid_utf8

namespace velmora {

// Decode bytes as UTF-8, each invalid sequence becoming U+FFFD (the maximal
// subpart rule of Unicode, as browsers and Rust's from_utf8_lossy do).
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace velmora
