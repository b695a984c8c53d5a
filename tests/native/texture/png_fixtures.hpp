#pragma once
// PNG fixtures made by code: any colour type, bit depth, palette, tRNS and
// interlacing, written with libpng so the decoder is tested on real files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/texture/rgba_image.hpp"

namespace velmora::testing {

struct PngSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int color_type = 6;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bit_depth = 8;
    bool interlaced = false;
    // One sample per channel per pixel in row order, each at the bit depth
    // (0..2^depth-1); palette images hold indices.
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> palette_rgb;   // 3 bytes per entry
    std::vector<std::uint8_t> trns_alpha;    // palette tRNS
    std::optional<std::uint16_t> trns_gray;  // grey tRNS
    std::optional<std::array<std::uint16_t, 3>> trns_rgb;
};

std::vector<std::uint8_t> write_png(const PngSpec& shape);

// An 8-bit RGBA file of the image.
std::vector<std::uint8_t> rgba_png(const RgbaImage& image);

RgbaImage make_image(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> fill = {0, 0, 0, 0});
void set_pixel(RgbaImage& image, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> rgba);
std::array<std::uint8_t, 4> pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y);

// A PNG whose IHDR announces any size (CRC correct), with an empty IDAT.
std::vector<std::uint8_t> png_with_header_only(std::uint32_t width, std::uint32_t height, int color_type = 6, int bit_depth = 8);

std::vector<std::uint8_t> read_file_bytes(const std::string& path);

}  // namespace velmora::testing
