#pragma once
// A fingerprint of what a palette read showed: the image's source text, its
// size and visible pixels, and each group's id, colour and pixel count. A
// recolour must bring it back unchanged.
#include <string>
#include <string_view>

#include "native/texture/palette_extract.hpp"

namespace velmora {

// 64 lower-case hexadecimal characters (SHA-256).
std::string compute_palette_token(std::string_view source, const TexturePalette& palette);

}  // namespace velmora
