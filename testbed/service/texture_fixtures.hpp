#pragma once
// Pictures the stand-in service serves, drawn by code: generated textures,
// the sample library, and models that use its textures.
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A shaded round sprite on a transparent ground, coloured from `seed`: binary
// alpha, about 40 % of the area, never mostly white.
Picture draw_sprite(std::uint32_t width, std::uint32_t height, const std::string& seed);

// An opaque tile with a few shades of one colour family (a block texture).
Picture draw_tile(std::uint32_t width, std::uint32_t height, const std::string& seed);

std::vector<std::uint8_t> encode_png(const Picture& picture);

// A valid PNG of exactly `size` bytes (a private ancillary chunk pads it),
// `size` at least a few hundred bytes.
std::vector<std::uint8_t> png_of_exact_size(std::size_t size);

}  // namespace standin
