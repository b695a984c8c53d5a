#pragma once
// Recolouring by palette group: every distinct colour of a chosen group moves
// to the target's hue, saturation and lightness and keeps its own offsets
// from the group colour, so the texture's shading survives.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/texture/palette_extract.hpp"
#include "native/texture/rgba_image.hpp"

namespace velmora {

inline constexpr std::size_t kMaxRecolorRequests = 6;

struct RecolorRequest {
    std::string group;  // a group's id or its colour code
    std::string to;     // colour code
};

struct RecolorTarget {
    std::string group;
    Rgb to;
};

struct RecolorMapping {
    std::string id;
    Rgb from;
    Rgb to;
    std::uint32_t pixels = 0;
};

struct KeptGroup {
    std::string id;
    Rgb color;
    std::uint32_t pixels = 0;
};

struct RecoloredImage {
    std::vector<std::uint8_t> encoded;
    std::vector<RecolorMapping> applied;
    std::vector<KeptGroup> kept;
    std::size_t colors = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Hsl {
    float h = 0;  // degrees, 0 up to 360
    float s = 0;
    float l = 0;
};

// Reads one entry as the page sends it: {"group", "to"} or [group, to]. The
// error is the JSON reader's message naming "struct RecolorRequest".
Result<RecolorRequest> read_recolor_request(const json& value);

Result<void> check_recolor_count(std::size_t count);
Result<Rgb> parse_hex_color(std::string_view text);
std::string expand_short_hex_color(std::string_view digits);
Result<std::vector<RecolorTarget>> parse_recolor_targets(const std::vector<RecolorRequest>& requests);

Hsl rgb_to_hsl(Rgb c);
Rgb hsl_to_rgb(Hsl c);

// `groups` must be the palette extracted from `image`.
Result<RecoloredImage> apply_recolor(const RgbaImage& image, const std::vector<PaletteGroup>& groups,
                                     const std::vector<RecolorTarget>& targets);
std::vector<KeptGroup> collect_kept_groups(const std::vector<PaletteGroup>& groups, const std::vector<std::size_t>& chosen);

json recolor_mapping_json(const RecolorMapping& mapping);
json kept_group_json(const KeptGroup& kept);

}  // namespace velmora
