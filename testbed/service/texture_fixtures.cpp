/*
 * Draws small RGBA pictures in memory and turns them into PNG bytes. A seed string picks a base
 * colour, a sprite or tile is painted by scaling that colour per pixel, and the result goes
 * through the PNG encoder. For a PNG of a requested length, an encoded sprite is extended with a
 * padding chunk. Nothing is shared between calls.
 */
#include "testbed/service/texture_fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "native/texture/png_codec.hpp"

namespace standin {
namespace {

struct Colour {
    int r, g, b;
};

// The same seed gives the same colour within one run, and different seeds may share one of the
// palette's entries; std::hash does not promise equal values across library implementations.
Colour colour_from(const std::string& seed) {
    static const Colour palette[] = {{200, 40, 40},  {40, 150, 60},  {50, 80, 210}, {220, 180, 40},
                                     {150, 60, 170}, {230, 120, 30}, {40, 170, 180}};
    return palette[std::hash<std::string>{}(seed) % (sizeof palette / sizeof palette[0])];
}

// The clamp comes before the narrowing, so a bright shade saturates instead of wrapping: 230 at
// 1.15 gives 264, stored as 255 rather than 8.
std::uint8_t scaled(int v, float f) { return std::uint8_t(std::clamp(int(float(v) * f), 0, 255)); }

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // Bitwise reflected CRC-32 as PNG uses it: 0u - (crc & 1) is all ones when the low bit is
        // set and zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace

Picture draw_sprite(std::uint32_t width, std::uint32_t height, const std::string& seed) {
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0)};
    const Colour c = colour_from(seed);
    const float cx = (float(width) - 1) / 2, cy = (float(height) - 1) / 2;
    const float radius = 0.36f * float(std::min(width, height));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            float dx = float(x) - cx, dy = float(y) - cy;
            float d = std::sqrt(dx * dx + dy * dy) / radius;
            if (d > 1.0f) continue;
            // Light from the top left; a darker rim.
            float light = d > 0.8f ? 0.55f : 1.1f - 0.35f * ((dx + dy) / (2 * radius) + 0.5f);
            std::uint8_t* px = &p.rgba[(std::size_t(y) * width + x) * 4];
            px[0] = scaled(c.r, light);
            px[1] = scaled(c.g, light);
            px[2] = scaled(c.b, light);
            px[3] = 255;
        }
    return p;
}

Picture draw_tile(std::uint32_t width, std::uint32_t height, const std::string& seed) {
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255)};
    const Colour c = colour_from(seed);
    const float shades[] = {0.7f, 0.85f, 1.0f, 1.15f};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // The block term shifts the pattern from one 4x4 block to another: x=5, y=4 gives 35 +
            // 12 + 1 = 48, so shade 0.
            float f = shades[(x * 7 + y * 3 + (x / 4) * (y / 4)) % 4];
            std::uint8_t* px = &p.rgba[(std::size_t(y) * width + x) * 4];
            px[0] = scaled(c.r, f);
            px[1] = scaled(c.g, f);
            px[2] = scaled(c.b, f);
        }
    return p;
}

std::vector<std::uint8_t> encode_png(const Picture& picture) {
    velmora::RgbaImage image{picture.width, picture.height, picture.rgba};
    auto encoded = velmora::encode_png_rgba(image);
    return encoded ? *encoded : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> png_of_exact_size(std::size_t size) {
    std::vector<std::uint8_t> png = encode_png(draw_sprite(16, 16, "padding"));
    // Insert one "vlPd" chunk before IEND (the last 12 bytes): 12 bytes of
    // chunk frame plus the padding itself.
    const std::size_t frame = 12;
    // Also keeps the unsigned subtraction below from wrapping; a smaller size returns the sprite
    // unpadded, and an equal one adds an empty chunk.
    if (size < png.size() + frame) return png;
    const std::size_t pad = size - png.size() - frame;
    std::vector<std::uint8_t> chunk;
    // PNG stores the length big-endian and counts only the padding, not the type or CRC.
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(std::uint8_t(pad >> s));
    const char type[] = {'v', 'l', 'P', 'd'};
    chunk.insert(chunk.end(), type, type + 4);
    for (std::size_t i = 0; i < pad; ++i) chunk.push_back(std::uint8_t(i * 31));
    // The CRC covers type and data, so the four length bytes are skipped.
    std::uint32_t crc = crc32(chunk.data() + 4, chunk.size() - 4);
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(std::uint8_t(crc >> s));
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

}  // namespace standin
