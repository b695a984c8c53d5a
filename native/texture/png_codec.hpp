#pragma once
// PNG bytes to RgbaImage and back. Every colour type and bit depth comes out
// as 8-bit RGBA so that no other texture code deals with PNG formats.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "native/common/result.hpp"
#include "native/texture/rgba_image.hpp"

namespace velmora {

// The decoder refuses images whose RGBA buffer would exceed this.
inline constexpr std::uint64_t kPngDecodeMemoryLimit = 64ull * 1024 * 1024;

// Errors: "the image could not be read: {}", "the image has no pixels",
// "the image palette could not be expanded".
Result<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes);

// Distinct (red, green, blue) among pixels whose alpha is not 0.
std::size_t count_distinct_colors(const RgbaImage& image);

// 8-bit RGBA, not interlaced. Error: the encoder's own description.
Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image);

}  // namespace velmora
