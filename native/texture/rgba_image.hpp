#pragma once
// A decoded image as every texture tool sees it: 8-bit RGBA, rows top down.
#include <cstdint>
#include <vector>

namespace velmora {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Exactly width * height * 4 bytes: red, green, blue, alpha per pixel.
    std::vector<std::uint8_t> pixels;
};

}  // namespace velmora
