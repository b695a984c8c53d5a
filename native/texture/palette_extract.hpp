#pragma once
// Visible colours of a texture grouped into at most six named colour families
// (one of them neutral). Every step is deterministic and computed in single
// precision, so the same image always gives the same groups, names and order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/texture/rgba_image.hpp"

namespace velmora {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::uint32_t rgb_key(Rgb c) { return (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | c.blue; }
// "#c81e1e"
std::string rgb_hex(Rgb c);

struct ColorCount {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint32_t count = 0;
    Rgb rgb() const { return {red, green, blue}; }
};

struct PaletteGroup {
    std::string id;
    std::vector<ColorCount> members;  // joining order
    std::optional<float> hue;         // absent for the neutral group
    std::uint32_t pixels = 0;
    float share = 0;
    Rgb color;
    Rgb darkest;
    Rgb lightest;
};

struct TexturePalette {
    std::vector<PaletteGroup> groups;
    std::size_t colors = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t visible_pixels = 0;
};

inline constexpr const char* kFullyTransparentText = "that sample is fully transparent, so it has no colours to change";

Result<TexturePalette> extract_palette(const RgbaImage& image);

// {"color", "darkest", "id", "lightest", "pixels", "share"}; share rounded to
// three decimals in single precision.
json palette_group_json(const PaletteGroup& group);

// The colour measures the extraction is defined by, exposed for tests.
namespace palette_math {
float chroma(Rgb c);
float lightness(Rgb c);
float lightness_of_sum(int max_plus_min);
float hue_degrees(Rgb c);
float hue_distance(float a, float b);
float mean_hue(float sin_sum, float cos_sum);
}  // namespace palette_math

}  // namespace velmora
