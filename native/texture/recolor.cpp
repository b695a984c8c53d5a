// Single precision to the bit, as the palette it works from; no fused
// multiply-add contraction (see palette_extract.cpp).
#pragma GCC optimize("fp-contract=off")

#include "native/texture/recolor.hpp"

#include <algorithm>
#include <cmath>

#include "native/common/json.hpp"
#include "native/texture/color_table.hpp"
#include "native/texture/png_codec.hpp"
#include "native/common/ascii_text.hpp"
#include "native/common/unicode_text.hpp"

namespace velmora {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that is_hex_digit accepts; anything else falls through to the last line and
// yields a meaningless number.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The clamp comes before the cast because converting an out-of-range float to an 8-bit integer is
// undefined. Halves round away from zero, so 0.5 gives 127.5 and then 128.
std::uint8_t channel_from(float unit) {
    float v = std::round(unit * 255.0f);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

std::string join_ids(const std::vector<PaletteGroup>& groups) {
    std::string out;
    for (const auto& g : groups) {
        if (!out.empty()) out += ", ";
        out += g.id;
    }
    return out;
}

Result<std::string> read_text_member(const json& value) {
    if (!value.is_string()) return fail_text("invalid type: " + describe_json_value(value) + ", expected a string");
    return value.get<std::string>();
}

}  // namespace

Result<RecolorRequest> read_recolor_request(const json& value) {
    if (value.is_object()) {
        // Both fields must be present before either type is looked at, so a missing `to` is
        // reported even when `group` is not a string. Other members of the object are ignored.
        auto group = value.find("group");
        if (group == value.end()) return fail_text("missing field `group`");
        auto to = value.find("to");
        if (to == value.end()) return fail_text("missing field `to`");
        RecolorRequest request;
        request.group = VELMORA_TRY(read_text_member(*group));
        request.to = VELMORA_TRY(read_text_member(*to));
        return request;
    }
    if (value.is_array()) {
        // The array form must hold exactly two elements; too few and too many have separate
        // messages.
        if (value.size() < 2)
            return fail_text("invalid length " + std::to_string(value.size()) +
                             ", expected struct RecolorRequest with 2 elements");
        if (value.size() > 2)
            return fail_text("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        RecolorRequest request;
        request.group = VELMORA_TRY(read_text_member(value[0]));
        request.to = VELMORA_TRY(read_text_member(value[1]));
        return request;
    }
    return fail_text("invalid type: " + describe_json_value(value) + ", expected struct RecolorRequest");
}

Result<void> check_recolor_count(std::size_t count) {
    // Only the number of requests is judged here; two requests for the same group are caught
    // later, in apply_recolor.
    if (count == 0) return fail_text("no colours were chosen, so there is nothing to change");
    if (count > kMaxRecolorRequests)
        return fail_text("a texture has at most " + std::to_string(kMaxRecolorRequests) + " palettes, so " +
                         std::to_string(count) + " colours cannot all belong to it");
    return {};
}

// Doubles each digit, so "c1e" becomes "cc11ee".
std::string expand_short_hex_color(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() * 2);
    for (char c : digits) {
        out += c;
        out += c;
    }
    return out;
}

// Accepts three or six hex digits with an optional '#', after trimming outer space. The error
// quotes the text as it was given, not the trimmed form.
Result<Rgb> parse_hex_color(std::string_view text) {
    auto refuse = [&] { return fail_text("\"" + std::string(text) + "\" is not a colour code, which looks like #c81e1e"); };
    std::string_view code = trim_unicode_space(text);
    // Only one '#' is removed; a second one fails the digit test below.
    if (!code.empty() && code.front() == '#') code.remove_prefix(1);
    // An empty code passes this test, since there is no character to fail it, and is refused by
    // the length check instead.
    if (!std::all_of(code.begin(), code.end(), is_hex_digit)) return refuse();
    std::string digits;
    if (code.size() == 3) digits = expand_short_hex_color(code);
    else if (code.size() == 6) digits = std::string(code);
    else return refuse();
    // Two digits make one channel: "c8" is 12 * 16 + 8 = 200.
    auto pair = [&](int k) { return std::uint8_t(hex_value(digits[k]) * 16 + hex_value(digits[k + 1])); };
    return Rgb{pair(0), pair(2), pair(4)};
}

Result<std::vector<RecolorTarget>> parse_recolor_targets(const std::vector<RecolorRequest>& requests) {
    std::vector<RecolorTarget> targets;
    targets.reserve(requests.size());
    // Targets keep the order of the requests, and the first unreadable colour code ends the whole
    // conversion with its error.
    for (const auto& request : requests) targets.push_back({request.group, VELMORA_TRY(parse_hex_color(request.to))});
    return targets;
}

// Worked example: (200, 30, 30) has a highest channel of about 0.784 and a lowest of 0.118, giving
// lightness 0.451, saturation 0.667 / 0.902 = 0.739 and hue 0.
Hsl rgb_to_hsl(Rgb c) {
    float r = float(c.red) / 255.0f, g = float(c.green) / 255.0f, b = float(c.blue) / 255.0f;
    float hi = std::max({r, g, b}), lo = std::min({r, g, b});
    float d = hi - lo;
    Hsl out;
    out.l = (hi + lo) * 0.5f;
    // Greys leave with hue and saturation 0; going on would divide by a zero spread.
    if (d <= 0.0f) return out;
    out.s = out.l > 0.5f ? d / (2.0f - hi - lo) : d / (hi + lo);
    float h;
    // The highest channel picks the 120-degree stretch of the wheel, centred on red, green or
    // blue. Ties go to red first, then green, so yellow takes the red branch and gets 1 * 60 = 60
    // degrees.
    if (hi == r) h = (g - b) / d;
    else if (hi == g) h = (b - r) / d + 2.0f;
    else h = (r - g) / d + 4.0f;
    h = h * 60.0f;
    // Red with more blue than green comes out negative: -10 becomes 350.
    if (h < 0.0f) h = h + 360.0f;
    out.h = h;
    return out;
}

// Inverse of rgb_to_hsl up to rounding. The hue may be any finite number of degrees, but
// saturation and lightness are expected within 0 to 1.
Rgb hsl_to_rgb(Hsl c) {
    if (c.s <= 0.0f) {
        std::uint8_t v = channel_from(c.l);
        return {v, v, v};
    }
    float chroma = (1.0f - std::fabs(2.0f * c.l - 1.0f)) * c.s;
    // Callers may pass a hue outside the circle, as apply_recolor does after adding an offset:
    // fmod keeps the sign, so negative results need one more turn.
    float h = std::fmod(c.h, 360.0f);
    if (h < 0.0f) h = h + 360.0f;
    float sector_pos = h / 60.0f;
    float x = chroma * (1.0f - std::fabs(std::fmod(sector_pos, 2.0f) - 1.0f));
    int sector = int(sector_pos);
    float r1, g1, b1;
    switch (sector) {
        case 0: r1 = chroma, g1 = x, b1 = 0.0f; break;
        case 1: r1 = x, g1 = chroma, b1 = 0.0f; break;
        case 2: r1 = 0.0f, g1 = chroma, b1 = x; break;
        case 3: r1 = 0.0f, g1 = x, b1 = chroma; break;
        case 4: r1 = x, g1 = 0.0f, b1 = chroma; break;
        // Covers sector 5 and also 6, which arises when a tiny negative hue plus 360 rounds to
        // exactly 360. There x is 0, so the result is still the red of hue 0.
        default: r1 = chroma, g1 = 0.0f, b1 = x; break;
    }
    // Shifts the three channels equally so that the midpoint of the highest and lowest is the
    // requested lightness.
    float m = c.l - chroma / 2.0f;
    return {channel_from(r1 + m), channel_from(g1 + m), channel_from(b1 + m)};
}

// Lists the groups whose index is not in `chosen`, in palette order.
std::vector<KeptGroup> collect_kept_groups(const std::vector<PaletteGroup>& groups, const std::vector<std::size_t>& chosen) {
    std::vector<KeptGroup> kept;
    for (std::size_t k = 0; k < groups.size(); ++k)
        if (std::find(chosen.begin(), chosen.end(), k) == chosen.end())
            kept.push_back({groups[k].id, groups[k].color, groups[k].pixels});
    return kept;
}

// Works in two stages: first it builds a map from old to new colour for the members of the chosen
// groups, then it runs the pixels of a copy through that map. A bad target returns an error before
// any pixel is copied.
Result<RecoloredImage> apply_recolor(const RgbaImage& image, const std::vector<PaletteGroup>& groups,
                                     const std::vector<RecolorTarget>& targets) {
    ColorTable<std::uint32_t> color_map;
    std::vector<std::size_t> chosen;
    RecoloredImage out;

    for (const auto& target : targets) {
        const std::string wanted = ascii_lower(trim_unicode_space(target.group));
        std::optional<std::size_t> found;
        // Ids are tried before colour codes, so a text that could be both means the id.
        for (std::size_t k = 0; k < groups.size() && !found; ++k)
            if (groups[k].id == wanted) found = k;
        if (!found) {
            if (auto code = parse_hex_color(wanted)) {
                // If two groups share a representative colour, the first in palette order is
                // taken.
                for (std::size_t k = 0; k < groups.size() && !found; ++k)
                    if (groups[k].color == *code) found = k;
            }
        }
        if (!found) return fail_text("this sample has no palette called \"" + wanted + "\": it has " + join_ids(groups));
        const PaletteGroup& group = groups[*found];
        // Compares indexes rather than texts, so naming one group once by id and once by colour
        // code is also refused.
        if (std::find(chosen.begin(), chosen.end(), *found) != chosen.end())
            return fail_text(group.id + " was given two colours at once");
        chosen.push_back(*found);

        const Hsl t = rgb_to_hsl(target.to);
        const Hsl g = rgb_to_hsl(group.color);
        // Finds how far the members reach above and below the group colour in lightness. Both
        // start at 0, so `up` is never negative and `down` never positive.
        float up = 0.0f, down = 0.0f;
        for (const auto& m : group.members) {
            float hi = float(std::max({m.red, m.green, m.blue}));
            float lo = float(std::min({m.red, m.green, m.blue}));
            float dl = (hi + lo) / 510.0f - g.l;
            up = std::max(up, dl);
            down = std::min(down, dl);
        }
        // Shrinks the offsets on each side so that the lightest and darkest members fit between
        // 0.04 and 0.96. With target lightness 0.80 and `up` 0.32, s_up is 0.16 / 0.32 = 0.5, and
        // a member 0.20 lighter than the group colour lands at 0.90. The cap of 1 means shading is
        // never stretched, and a target already beyond a bound flattens that side to 0.
        float s_up = 1.0f, s_down = 1.0f;
        if (up > 0.0f) s_up = std::min(std::max(0.96f - t.l, 0.0f) / up, 1.0f);
        if (down < 0.0f) s_down = std::min(std::max(t.l - 0.04f, 0.0f) / (-down), 1.0f);

        for (const auto& m : group.members) {
            Rgb next;
            // The group colour becomes exactly the requested colour, with no rounding from a trip
            // through HSL.
            if (m.rgb() == group.color) {
                next = target.to;
            } else {
                const Hsl p = rgb_to_hsl(m.rgb());
                float h = t.h;
                // A group without a hue gives its members the target's hue, as their own hues are
                // not used.
                if (group.hue) {
                    // Takes the shorter way round the circle: a member at 350 in a group at 10
                    // gives 340, then -20. The clamp then holds a member within 25 degrees of the
                    // target hue.
                    float o = std::fmod(p.h - g.h, 360.0f);
                    if (o < 0.0f) o = o + 360.0f;
                    if (o > 180.0f) o = o - 360.0f;
                    h = t.h + std::clamp(o, -25.0f, 25.0f);
                }
                float dl = p.l - g.l;
                float l = dl > 0.0f ? t.l + dl * s_up : t.l + dl * s_down;
                // The saturation offset is carried over unscaled, so the clamp below can make
                // strongly and weakly saturated members meet at a limit.
                float s = t.s + (p.s - g.s);
                next = hsl_to_rgb({h, std::clamp(s, 0.0f, 1.0f), std::clamp(l, 0.0f, 1.0f)});
            }
            color_map[rgb_key(m.rgb())] = rgb_key(next);
        }
        out.applied.push_back({group.id, group.color, target.to, group.pixels});
    }
    out.kept = collect_kept_groups(groups, chosen);

    // The caller's image stays as it is; only this copy is rewritten.
    RgbaImage copy = image;
    std::uint8_t* p = copy.pixels.data();
    const std::size_t total = std::size_t(copy.width) * copy.height;
    // Neighbouring pixels often share a colour, so the last lookup is reused until the key
    // changes. The held pointer stays usable because the map is not modified during this loop.
    std::uint32_t run_key = ColorTable<std::uint32_t>::kEmpty;
    const std::uint32_t* run_target = nullptr;
    for (std::size_t i = 0; i < total; ++i, p += 4) {
        std::uint32_t word = load_pixel(p);
        // Fully transparent pixels keep their stored colour and do not interrupt a run.
        if (pixel_alpha(word) == 0) continue;
        std::uint32_t key = pixel_key(word);
        if (key != run_key) {
            run_key = key;
            run_target = color_map.find(key);
        }
        // No entry means the colour belongs to a group that was not chosen.
        if (!run_target) continue;
        std::uint32_t next = *run_target;
        // Writes red, green and blue only; the fourth byte, alpha, stays as decoded.
        p[0] = std::uint8_t(next >> 16);
        p[1] = std::uint8_t(next >> 8);
        p[2] = std::uint8_t(next);
    }

    auto encoded = encode_png_rgba(copy);
    if (!encoded) return fail_text("the texture could not be written: " + encoded.error());
    out.encoded = std::move(*encoded);

    // Every visible colour of the image is a member of exactly one group, so
    // the recoloured image's colours are the members' images under the map:
    // counted over distinct colours instead of a second pass over pixels.
    ColorSet result_colors;
    for (const auto& group : groups)
        for (const auto& m : group.members) {
            std::uint32_t key = rgb_key(m.rgb());
            const std::uint32_t* mapped = color_map.find(key);
            // Indexing the set inserts the key. Unmapped colours count as themselves, and two
            // colours that end up equal count once.
            result_colors[mapped ? *mapped : key];
        }
    out.colors = result_colors.size();
    out.width = copy.width;
    out.height = copy.height;
    return out;
}

json recolor_mapping_json(const RecolorMapping& mapping) {
    json out = json::object();
    out["from"] = rgb_hex(mapping.from);
    out["id"] = mapping.id;
    out["pixels"] = mapping.pixels;
    out["to"] = rgb_hex(mapping.to);
    return out;
}

json kept_group_json(const KeptGroup& kept) {
    json out = json::object();
    out["color"] = rgb_hex(kept.color);
    out["id"] = kept.id;
    out["pixels"] = kept.pixels;
    return out;
}

}  // namespace velmora
