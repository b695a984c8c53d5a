// The palette is specified to the bit in single precision: contracting a*b+c
// into one fused operation would change merge decisions at exact thresholds
// on machines that have FMA, so contraction is off for this file.
#pragma GCC optimize("fp-contract=off")

#include "native/texture/palette_extract.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "native/texture/color_table.hpp"

namespace velmora {

std::string rgb_hex(Rgb c) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (std::uint8_t v : {c.red, c.green, c.blue}) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

namespace palette_math {

// Single-precision sine, cosine and arc tangent, each the float nearest the
// exact value: computed in double and rounded once. glibc picks its float
// routines by CPU at run time (FMA or not) and they are not correctly
// rounded, so two machines could disagree in the last bit, which at an exact
// threshold changes a merge; the double routines' last-bit differences
// vanish in the rounding to float.
float sin_f(float x) { return float(std::sin(double(x))); }
float cos_f(float x) { return float(std::cos(double(x))); }
float atan2_f(float y, float x) { return float(std::atan2(double(y), double(x))); }

float chroma(Rgb c) {
    float hi = float(std::max({c.red, c.green, c.blue}));
    float lo = float(std::min({c.red, c.green, c.blue}));
    return (hi - lo) / 255.0f;
}

float lightness(Rgb c) { return lightness_of_sum(std::max({c.red, c.green, c.blue}) + std::min({c.red, c.green, c.blue})); }

// (max8 + min8) / 510 in single precision; the sum of two bytes is exact.
float lightness_of_sum(int max_plus_min) { return float(max_plus_min) / 510.0f; }

float hue_degrees(Rgb c) {
    float r = float(c.red) / 255.0f, g = float(c.green) / 255.0f, b = float(c.blue) / 255.0f;
    float hi = std::max({r, g, b}), lo = std::min({r, g, b});
    float d = hi - lo;
    if (d <= 0.0f) return 0.0f;
    float h;
    if (hi == r) h = (g - b) / d;
    else if (hi == g) h = (b - r) / d + 2.0f;
    else h = (r - g) / d + 4.0f;
    h = h * 60.0f;
    if (h < 0.0f) h = h + 360.0f;
    return h;
}

float hue_distance(float a, float b) {
    float w = std::fmod(a - b, 360.0f);
    if (w < 0.0f) w = w + 360.0f;
    if (w > 180.0f) w = w - 360.0f;
    return std::fabs(w);
}

float mean_hue(float sin_sum, float cos_sum) {
    float h = std::fmod(atan2_f(sin_sum, cos_sum) * 57.29578f, 360.0f);
    if (h < 0.0f) h = h + 360.0f;
    return h;
}

}  // namespace palette_math

namespace {

using namespace palette_math;

struct HueCluster {
    std::vector<ColorCount> members;
    std::uint32_t pixels = 0;
    float hue_sin_sum = 0.0f;
    float hue_cos_sum = 0.0f;
    float span_start = 0.0f;
    float span_end = 0.0f;

    float hue() const { return mean_hue(hue_sin_sum, hue_cos_sum); }

    // Members, pixels and both sums of `other` join this cluster; spans are
    // the caller's business.
    void absorb(HueCluster&& other) {
        members.insert(members.end(), other.members.begin(), other.members.end());
        pixels += other.pixels;
        hue_sin_sum += other.hue_sin_sum;
        hue_cos_sum += other.hue_cos_sum;
    }
};

// Beyond this many distinct colours a hash table stops fitting in cache;
// sorting the visible pixels' keys is then cheaper than random inserts.
constexpr std::size_t kHashColorLimit = 8192;

// Photo-like images: the visible pixels are bucketed by red (one pass to
// count, one to place their green-blue halves), then each red's pixels are
// counted in a 65,536-entry table that stays in cache. Colours come out in
// ascending order without a comparison sort over pixels.
std::vector<ColorCount> count_colors_bucketed(const RgbaImage& image) {
    const std::size_t total = std::size_t(image.width) * image.height;
    std::size_t start[257] = {};
    const std::uint8_t* p = image.pixels.data();
    for (std::size_t i = 0; i < total; ++i, p += 4)
        if (p[3] != 0) ++start[p[0] + 1];
    for (int r = 0; r < 256; ++r) start[r + 1] += start[r];
    std::vector<std::uint16_t> green_blue(start[256]);
    std::size_t fill[256];
    std::copy(start, start + 256, fill);
    p = image.pixels.data();
    for (std::size_t i = 0; i < total; ++i, p += 4)
        if (p[3] != 0) green_blue[fill[p[0]]++] = std::uint16_t((p[1] << 8) | p[2]);

    std::vector<ColorCount> list;
    std::vector<std::uint32_t> counts(65536, 0);
    std::vector<std::uint16_t> seen;
    for (int r = 0; r < 256; ++r) {
        seen.clear();
        for (std::size_t i = start[r]; i < start[r + 1]; ++i)
            if (counts[green_blue[i]]++ == 0) seen.push_back(green_blue[i]);
        std::sort(seen.begin(), seen.end());
        for (std::uint16_t gb : seen) {
            list.push_back({std::uint8_t(r), std::uint8_t(gb >> 8), std::uint8_t(gb), counts[gb]});
            counts[gb] = 0;
        }
    }
    return list;
}

// Step 1: one ColorCount per distinct visible colour, ascending by colour.
std::vector<ColorCount> count_colors(const RgbaImage& image, std::uint32_t& visible_pixels) {
    ColorTable<std::uint32_t> counts;
    const std::uint8_t* p = image.pixels.data();
    const std::size_t total = std::size_t(image.width) * image.height;
    std::uint32_t run_key = ColorTable<std::uint32_t>::kEmpty;
    std::uint32_t run_length = 0;
    std::uint32_t visible = 0;
    // Runs of one colour are the common case in textures: count a run once.
    for (std::size_t i = 0; i < total; ++i, p += 4) {
        std::uint32_t word = load_pixel(p);
        if (pixel_alpha(word) == 0) continue;
        std::uint32_t key = pixel_key(word);
        ++visible;
        if (key == run_key) {
            ++run_length;
            continue;
        }
        if (run_length) {
            counts[run_key] += run_length;
            if (counts.size() > kHashColorLimit) {
                auto list = count_colors_bucketed(image);
                std::uint32_t sum = 0;
                for (const auto& c : list) sum += c.count;
                visible_pixels = sum;
                return list;
            }
        }
        run_key = key;
        run_length = 1;
    }
    if (run_length) counts[run_key] += run_length;
    visible_pixels = visible;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    entries.reserve(counts.size());
    counts.for_each([&](std::uint32_t key, std::uint32_t count) { entries.emplace_back(key, count); });
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ColorCount> list;
    list.reserve(entries.size());
    for (const auto& [key, count] : entries)
        list.push_back({std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key), count});
    return list;
}

float weighted_mean_chroma(const HueCluster& c) {
    float sum = 0.0f;
    std::uint64_t counts = 0;
    for (const auto& m : c.members) {
        sum = sum + chroma(m.rgb()) * float(m.count);
        counts += m.count;
    }
    return sum / float(counts);
}

void join_neutral(std::optional<HueCluster>& neutral, HueCluster&& c) {
    if (!neutral) {
        neutral = HueCluster{};
        neutral->members = std::move(c.members);
        neutral->pixels = c.pixels;
        return;
    }
    neutral->members.insert(neutral->members.end(), c.members.begin(), c.members.end());
    neutral->pixels += c.pixels;
}

// Step 4: merge neighbours on the hue circle.
void merge_neighbours(std::vector<HueCluster>& list) {
    while (list.size() >= 2) {
        std::optional<std::size_t> best_i;
        float best_distance = 0.0f;
        float best_e = 0.0f;
        const std::size_t n = list.size();
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t j = (i + 1 == n) ? 0 : i + 1;
            const HueCluster& a = list[i];
            const HueCluster& b = list[j];
            float e = (b.span_start < a.span_end) ? b.span_end + 360.0f : b.span_end;
            float distance = hue_distance(a.hue(), b.hue());
            if (distance <= 22.0f && std::max(a.span_end, e) - a.span_start <= 50.0f) {
                if (!best_i || distance < best_distance) {
                    best_i = i;
                    best_distance = distance;
                    best_e = e;
                }
            }
        }
        if (!best_i) return;
        std::size_t i = *best_i;
        std::size_t j = (i + 1 == n) ? 0 : i + 1;
        list[i].span_end = std::max(list[i].span_end, best_e);
        list[i].absorb(std::move(list[j]));
        list.erase(list.begin() + std::ptrdiff_t(j));
    }
}

// Nearest other cluster by mean hue, first in list order among equals.
std::optional<std::size_t> nearest_by_hue(const std::vector<HueCluster>& list, std::size_t from, std::optional<float> at_most) {
    const float hue = list[from].hue();
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (k == from) continue;
        float distance = hue_distance(hue, list[k].hue());
        if (at_most && !(distance <= *at_most)) continue;
        if (!best || distance < best_distance) {
            best = k;
            best_distance = distance;
        }
    }
    return best;
}

// Step 5: small clusters go to the neutral group or to a near hue.
void absorb_small_clusters(std::vector<HueCluster>& list, std::optional<HueCluster>& neutral, std::uint32_t visible_pixels) {
    const float total = visible_pixels == 0 ? 1.0f : float(visible_pixels);
    std::vector<std::size_t> order;
    bool changed = true;
    while (changed && !list.empty()) {
        changed = false;
        order.resize(list.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return list[a].pixels < list[b].pixels; });
        for (std::size_t c : order) {
            float share = float(list[c].pixels) / total;
            if (share < 0.06f && weighted_mean_chroma(list[c]) < 0.18f) {
                join_neutral(neutral, std::move(list[c]));
                list.erase(list.begin() + std::ptrdiff_t(c));
                changed = true;
                break;
            }
            if (share < 0.015f) {
                if (auto target = nearest_by_hue(list, c, 40.0f)) {
                    list[*target].absorb(std::move(list[c]));
                    list.erase(list.begin() + std::ptrdiff_t(c));
                    changed = true;
                    break;
                }
            }
        }
    }
}

// Step 6: at most six groups in all.
void limit_group_count(std::vector<HueCluster>& list, const std::optional<HueCluster>& neutral) {
    while (list.size() + (neutral ? 1 : 0) > 6) {
        std::size_t s = 0;
        for (std::size_t k = 1; k < list.size(); ++k)
            if (list[k].pixels < list[s].pixels) s = k;
        std::size_t target = *nearest_by_hue(list, s, std::nullopt);
        list[target].absorb(std::move(list[s]));
        list.erase(list.begin() + std::ptrdiff_t(s));
    }
}

PaletteGroup build_palette_group(HueCluster&& cluster, std::optional<float> hue, std::uint32_t visible_pixels) {
    // A colour's lightness is (max8 + min8) / 510: one of 511 values, in the
    // order of the integer sum. Members are gathered by that sum, which
    // gives the stable lightness order, the extremes and the nearest to the
    // middle without sorting the members themselves.
    struct Level {
        std::uint64_t count = 0;
        std::uint32_t smallest_key = 0xffffffffu;  // smallest colour at this lightness
    };
    std::array<Level, 511> levels{};
    std::uint64_t sum = 0;
    for (const auto& m : cluster.members) {
        const int s = std::max({m.red, m.green, m.blue}) + std::min({m.red, m.green, m.blue});
        Level& level = levels[std::size_t(s)];
        level.count += m.count;
        level.smallest_key = std::min(level.smallest_key, rgb_key(m.rgb()));
        sum += m.count;
    }
    auto level_of = [](int s) { return lightness_of_sum(s); };
    auto colour_of = [](std::uint32_t key) { return Rgb{std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)}; };
    int lowest = 0, highest = 510;
    while (levels[std::size_t(lowest)].count == 0) ++lowest;
    while (levels[std::size_t(highest)].count == 0) --highest;

    const float t = float(sum);
    auto percentile = [&](float fraction) {
        const float threshold = t * fraction;
        std::uint64_t running = 0;
        for (int s = lowest; s <= highest; ++s) {
            running += levels[std::size_t(s)].count;
            if (levels[std::size_t(s)].count && float(running) >= threshold) return level_of(s);
        }
        return level_of(highest);
    };
    const float mid = (percentile(0.05f) + percentile(0.95f)) * 0.5f;
    std::uint32_t best_key = 0xffffffffu;
    float best_distance = 0.0f;
    for (int s = lowest; s <= highest; ++s) {
        if (levels[std::size_t(s)].count == 0) continue;
        float distance = std::fabs(level_of(s) - mid);
        if (best_key == 0xffffffffu || distance < best_distance ||
            (distance == best_distance && levels[std::size_t(s)].smallest_key < best_key)) {
            best_key = levels[std::size_t(s)].smallest_key;
            best_distance = distance;
        }
    }

    PaletteGroup group;
    group.color = colour_of(best_key);
    group.darkest = colour_of(levels[std::size_t(lowest)].smallest_key);
    group.lightest = colour_of(levels[std::size_t(highest)].smallest_key);
    group.pixels = cluster.pixels;
    group.share = float(cluster.pixels) / float(std::max<std::uint32_t>(visible_pixels, 1));
    group.hue = hue;
    group.members = std::move(cluster.members);
    return group;
}

// IEEE totalOrder for the hue comparison of step 8 (no NaN arises here, but
// -0 and +0 are still told apart).
bool total_less(float a, float b) {
    auto key = [](float f) {
        std::int32_t bits = std::bit_cast<std::int32_t>(f);
        return bits ^ ((bits >> 31) & 0x7fffffff);
    };
    return key(a) < key(b);
}

std::string family_name(const PaletteGroup& group) {
    std::uint64_t r = 0, g = 0, b = 0, n = 0;
    for (const auto& m : group.members) {
        r += std::uint64_t(m.red) * m.count;
        g += std::uint64_t(m.green) * m.count;
        b += std::uint64_t(m.blue) * m.count;
        n += m.count;
    }
    Rgb mean{std::uint8_t(r / n), std::uint8_t(g / n), std::uint8_t(b / n)};
    float rf = float(mean.red) / 255.0f, gf = float(mean.green) / 255.0f, bf = float(mean.blue) / 255.0f;
    float hi = std::max({rf, gf, bf}), lo = std::min({rf, gf, bf});
    float d = hi - lo;
    float l = 0.5f * (hi + lo);
    if (!group.hue) {
        if (l < 0.15f) return "black";
        if (l < 0.38f) return "dark_grey";
        if (l < 0.68f) return "grey";
        if (l < 0.88f) return "light_grey";
        return "white";
    }
    float h = 0.0f;
    bool dull = true;  // d <= 0 counts as saturation below 0.62
    if (d > 0.0f) {
        float s = l > 0.5f ? d / (2.0f - hi - lo) : d / (hi + lo);
        dull = s < 0.62f;
        h = hue_degrees(mean);
    }
    if (h >= 10.0f && h < 48.0f && dull) return "brown";
    if (h < 14.0f || h >= 345.0f) return "red";
    if (h < 40.0f) return "orange";
    if (h < 70.0f) return "yellow";
    if (h < 165.0f) return "green";
    if (h < 195.0f) return "cyan";
    if (h < 255.0f) return "blue";
    if (h < 285.0f) return "purple";
    if (h < 330.0f) return "magenta";
    return "pink";
}

}  // namespace

Result<TexturePalette> extract_palette(const RgbaImage& image) {
    TexturePalette palette;
    palette.width = image.width;
    palette.height = image.height;
    std::vector<ColorCount> colors = count_colors(image, palette.visible_pixels);
    if (colors.empty()) return fail_text(kFullyTransparentText);
    palette.colors = colors.size();

    // Step 2: neutral split.
    std::optional<HueCluster> neutral;
    std::vector<ColorCount> chromatic;
    for (const auto& c : colors) {
        Rgb rgb = c.rgb();
        if (chroma(rgb) < 0.1f || lightness(rgb) < 0.06f) {
            if (!neutral) neutral = HueCluster{};
            neutral->members.push_back(c);
            neutral->pixels += c.count;
        } else {
            chromatic.push_back(c);
        }
    }

    // Step 3: one bin per whole degree.
    std::array<std::optional<HueCluster>, 360> bins;
    for (const auto& c : chromatic) {
        float h = hue_degrees(c.rgb());
        int index = std::min(int(std::max(h, 0.0f)), 359);
        auto& bin = bins[std::size_t(index)];
        if (!bin) {
            bin = HueCluster{};
            bin->span_start = float(index);
            bin->span_end = float(index + 1);
        }
        bin->members.push_back(c);
        bin->pixels += c.count;
        float weight = float(c.count);
        bin->hue_sin_sum = bin->hue_sin_sum + sin_f(h * 0.017453292f) * weight;
        bin->hue_cos_sum = bin->hue_cos_sum + cos_f(h * 0.017453292f) * weight;
    }
    std::vector<HueCluster> list;
    for (auto& bin : bins)
        if (bin) list.push_back(std::move(*bin));

    merge_neighbours(list);
    absorb_small_clusters(list, neutral, palette.visible_pixels);
    limit_group_count(list, neutral);

    // Step 7: groups, the neutral one last.
    for (auto& cluster : list) {
        float hue = cluster.hue();
        palette.groups.push_back(build_palette_group(std::move(cluster), hue, palette.visible_pixels));
    }
    if (neutral) palette.groups.push_back(build_palette_group(std::move(*neutral), std::nullopt, palette.visible_pixels));

    // Step 8: ordering.
    std::stable_sort(palette.groups.begin(), palette.groups.end(), [](const PaletteGroup& a, const PaletteGroup& b) {
        if (a.pixels != b.pixels) return a.pixels > b.pixels;
        if (a.hue.has_value() != b.hue.has_value()) return a.hue.has_value();
        if (a.hue && b.hue && (total_less(*a.hue, *b.hue) || total_less(*b.hue, *a.hue))) return total_less(*a.hue, *b.hue);
        return rgb_key(a.color) < rgb_key(b.color);
    });

    // Step 9: names, numbered within a family in palette order.
    std::vector<std::pair<std::string, int>> seen;
    for (auto& group : palette.groups) {
        std::string family = family_name(group);
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == family; });
        if (it == seen.end()) {
            seen.emplace_back(family, 1);
            group.id = family;
        } else {
            group.id = family + "_" + std::to_string(++it->second);
        }
    }
    return palette;
}

json palette_group_json(const PaletteGroup& group) {
    float rounded = std::round(group.share * 1000.0f) / 1000.0f;
    json out = json::object();
    out["color"] = rgb_hex(group.color);
    out["darkest"] = rgb_hex(group.darkest);
    out["id"] = group.id;
    out["lightest"] = rgb_hex(group.lightest);
    out["pixels"] = group.pixels;
    out["share"] = double(rounded);
    return out;
}

}  // namespace velmora
