// Golden cases for palette extraction, built from the rules' own examples and
// invariants: each case says why its outcome is what the rules demand.
#include <gmock/gmock.h>

#include "native/common/encoding.hpp"
#include "native/texture/palette_extract.hpp"
#include "native/texture/palette_token.hpp"
#include "tests/native/texture/png_fixtures.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAre;

struct Paint {
    Rgb color;
    std::uint32_t pixels;
};

// A wide strip: each colour gets its run of opaque pixels, the rest stays
// transparent (and is no colour at all).
RgbaImage paint(const std::vector<Paint>& paints, std::uint32_t width = 256, std::uint32_t height = 0) {
    std::uint64_t total = 0;
    for (const auto& p : paints) total += p.pixels;
    if (height == 0) height = std::uint32_t((total + width - 1) / width + 1);
    RgbaImage image = testing::make_image(width, height, {7, 7, 7, 0});
    std::uint64_t at = 0;
    for (const auto& p : paints)
        for (std::uint32_t k = 0; k < p.pixels; ++k, ++at)
            testing::set_pixel(image, std::uint32_t(at % width), std::uint32_t(at / width),
                               {p.color.red, p.color.green, p.color.blue, 255});
    return image;
}

std::vector<std::string> ids_of(const TexturePalette& palette) {
    std::vector<std::string> out;
    for (const auto& g : palette.groups) out.push_back(g.id);
    return out;
}

std::vector<std::uint32_t> pixels_of(const TexturePalette& palette) {
    std::vector<std::uint32_t> out;
    for (const auto& g : palette.groups) out.push_back(g.pixels);
    return out;
}

TexturePalette extract(const RgbaImage& image) {
    auto palette = extract_palette(image);
    EXPECT_TRUE(palette) << palette.error();
    return palette ? *palette : TexturePalette{};
}

TEST(PaletteExtract, FullyTransparentImageHasNoPalette) {
    auto palette = extract_palette(testing::make_image(4, 4, {255, 0, 0, 0}));
    ASSERT_FALSE(palette);
    EXPECT_EQ(palette.error(), "that sample is fully transparent, so it has no colours to change");
}

TEST(PaletteExtract, SingleSaturatedColourIsOneRedGroup) {
    auto palette = extract(paint({{{200, 30, 30}, 200}}, 16));
    ASSERT_EQ(palette.groups.size(), 1u);
    const auto& g = palette.groups[0];
    EXPECT_EQ(g.id, "red");
    EXPECT_EQ(rgb_hex(g.color), "#c81e1e");
    EXPECT_EQ(rgb_hex(g.darkest), "#c81e1e");
    EXPECT_EQ(rgb_hex(g.lightest), "#c81e1e");
    EXPECT_EQ(g.share, 1.0f);
    EXPECT_EQ(g.pixels, 200u);
    EXPECT_TRUE(g.hue.has_value());
    EXPECT_EQ(palette.visible_pixels, 200u);
    EXPECT_EQ(palette.colors, 1u);
}

TEST(PaletteExtract, GreysOnlyGiveOneNeutralGroupNamedByLightness) {
    struct Case {
        std::vector<Paint> paints;
        const char* id;
    };
    const Case cases[] = {
        {{{{255, 255, 255}, 10}}, "white"},
        {{{{0, 0, 0}, 10}}, "black"},
        // Mean (60, 60, 60): lightness 0.235, dark grey.
        {{{{40, 40, 40}, 5}, {{80, 80, 80}, 5}}, "dark_grey"},
        {{{{128, 128, 128}, 3}}, "grey"},
        {{{{200, 200, 200}, 3}}, "light_grey"},
        // Chroma below 0.1 counts as neutral even when tinted.
        {{{{120, 100, 100}, 9}, {{20, 10, 5}, 1}}, "grey"},
    };
    for (const auto& c : cases) {
        auto palette = extract(paint(c.paints));
        ASSERT_EQ(palette.groups.size(), 1u) << c.id;
        EXPECT_EQ(palette.groups[0].id, c.id);
        EXPECT_FALSE(palette.groups[0].hue.has_value()) << c.id;
    }
}

TEST(PaletteExtract, HuesAcrossZeroDegreesMerge) {
    // (255, 0, 9) has hue 357.9 (bin 357), (255, 9, 0) hue 2.1 (bin 2).
    auto palette = extract(paint({{{255, 0, 9}, 50}, {{255, 9, 0}, 50}}));
    ASSERT_EQ(palette.groups.size(), 1u);
    EXPECT_EQ(palette.groups[0].id, "red");
    EXPECT_EQ(palette.groups[0].pixels, 100u);
}

TEST(PaletteExtract, MergedSpanIsLimitedTo50Degrees) {
    // Hues 0 (1 px), 12 (100 px), 29.9 (10000 px) chain together (distances
    // 12 and then 18); the result spans 0..30 with mean hue 29.7. Hue 50.6
    // (5000 px) is 20.9 degrees from that mean, but the merged span would be
    // 0..51, so it stays apart. Mean colours: (255, 126, 0) is orange and
    // (255, 215, 0) is yellow.
    auto palette = extract(paint({{{255, 0, 0}, 1}, {{255, 51, 0}, 100}, {{255, 127, 0}, 10000}, {{255, 215, 0}, 5000}}));
    EXPECT_THAT(ids_of(palette), ElementsAre("orange", "yellow"));
    EXPECT_THAT(pixels_of(palette), ElementsAre(10101u, 5000u));
}

TEST(PaletteExtract, SmallDullClusterJoinsTheNeutralGroup) {
    // (100, 130, 100): chroma 0.118 is chromatic, but with 5 % of the pixels
    // and a mean chroma below 0.18 it becomes neutral; its mean lightness
    // 0.45 names it grey.
    auto palette = extract(paint({{{200, 30, 30}, 95}, {{100, 130, 100}, 5}}));
    EXPECT_THAT(ids_of(palette), ElementsAre("red", "grey"));
    EXPECT_THAT(pixels_of(palette), ElementsAre(95u, 5u));
    EXPECT_FALSE(palette.groups[1].hue.has_value());
}

TEST(PaletteExtract, TinyClustersMergeOnlyIntoANearHue) {
    // 1 % blue has nothing within 40 degrees: it keeps its group.
    auto apart = extract(paint({{{200, 30, 30}, 99}, {{30, 30, 200}, 1}}));
    EXPECT_THAT(ids_of(apart), ElementsAre("red", "blue"));
    // 1 % orange at hue 24.7 is within 40 degrees of red: it joins red.
    auto joined = extract(paint({{{200, 30, 30}, 99}, {{200, 100, 30}, 1}}));
    EXPECT_THAT(ids_of(joined), ElementsAre("red"));
    EXPECT_THAT(pixels_of(joined), ElementsAre(100u));
}

TEST(PaletteExtract, EightFamiliesEndAsAtMostSixGroups) {
    // Saturated hues 0, 45, ..., 315 degrees apart, 100 px each.
    const std::vector<Paint> families = {
        {{255, 0, 0}, 100},   {{255, 191, 0}, 100}, {{128, 255, 0}, 100}, {{0, 255, 64}, 100},
        {{0, 255, 255}, 100}, {{0, 64, 255}, 100},  {{128, 0, 255}, 100}, {{255, 0, 191}, 100},
    };
    auto chromatic = extract(paint(families));
    EXPECT_EQ(chromatic.groups.size(), 6u);
    for (const auto& g : chromatic.groups) EXPECT_TRUE(g.hue.has_value());

    auto with_grey = families;
    with_grey.push_back({{128, 128, 128}, 100});
    auto mixed = extract(paint(with_grey));
    ASSERT_EQ(mixed.groups.size(), 6u);
    int neutral = 0;
    std::uint32_t total = 0;
    for (const auto& g : mixed.groups) {
        neutral += !g.hue.has_value();
        total += g.pixels;
    }
    EXPECT_EQ(neutral, 1);
    EXPECT_EQ(total, 900u);
    EXPECT_EQ(mixed.colors, 9u);
}

TEST(PaletteExtract, SameFamilyIsNumberedInPaletteOrder) {
    // Hues 12.9 and 346.1 are 26.8 degrees apart: two clusters, both red.
    auto palette = extract(paint({{{255, 55, 0}, 40}, {{255, 0, 59}, 60}}));
    EXPECT_THAT(ids_of(palette), ElementsAre("red", "red_2"));
    EXPECT_THAT(pixels_of(palette), ElementsAre(60u, 40u));
}

TEST(PaletteExtract, EqualPixelsOrderByHueThenNeutralLast) {
    // Blue's colour sorts before red's, but its hue (240) sorts after red's (0).
    auto palette = extract(paint({{{128, 128, 128}, 50}, {{30, 30, 200}, 50}, {{200, 30, 30}, 50}}));
    EXPECT_THAT(ids_of(palette), ElementsAre("red", "blue", "grey"));
}

TEST(PaletteExtract, RepresentativeColourSitsMidwayInLightness) {
    // Lightness by p5/p95 of the pixel weights: 5 % dark, 90 % middle, 5 %
    // light; p5 falls on the dark colour, p95 on the middle one.
    auto palette = extract(paint({{{100, 15, 15}, 5}, {{200, 30, 30}, 90}, {{240, 120, 120}, 5}}));
    ASSERT_EQ(palette.groups.size(), 1u);
    const auto& g = palette.groups[0];
    EXPECT_EQ(rgb_hex(g.darkest), "#640f0f");
    EXPECT_EQ(rgb_hex(g.lightest), "#f07878");
    // mid = (0.2255 + 0.4510) / 2 lies halfway between the two: a tie
    // goes to the smaller colour, the dark one.
    EXPECT_EQ(rgb_hex(g.color), "#640f0f");
}

TEST(PaletteGroupJson, ShareIsRoundedInSinglePrecision) {
    PaletteGroup g;
    g.id = "red";
    g.pixels = 1;
    g.color = {200, 30, 30};
    g.darkest = {1, 2, 3};
    g.lightest = {250, 251, 252};
    g.share = 1.0f / 3.0f;
    EXPECT_EQ(palette_group_json(g).dump(),
              R"({"color":"#c81e1e","darkest":"#010203","id":"red","lightest":"#fafbfc","pixels":1,"share":0.3330000042915344})");
    g.share = 0.5f;
    EXPECT_EQ(palette_group_json(g)["share"].dump(), "0.5");
    g.share = 0.0125f;  // 12.5 rounds away from zero to 13
    EXPECT_EQ(palette_group_json(g)["share"].get<double>(), double(0.013f));
}

TEST(PaletteToken, MatchesTheDigestOfTheSpecifiedBytes) {
    auto palette = extract(paint({{{200, 30, 30}, 200}}, 16, 16));
    ASSERT_EQ(palette.width, 16u);
    ASSERT_EQ(palette.height, 16u);
    const std::uint8_t bytes[] = {0x61, 0x62, 0x63, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0xc8, 0x00,
                                  0x00, 0x00, 0x72, 0x65, 0x64, 0x00, 0xc8, 0x1e, 0x1e, 0xc8, 0x00, 0x00, 0x00};
    EXPECT_EQ(compute_palette_token("abc", palette), hex_lower(sha256(std::span(bytes))));
}

TEST(PaletteToken, BindsSourceSizeAndGroupsButNotPixelPlacement) {
    auto image = paint({{{200, 30, 30}, 100}, {{150, 20, 20}, 100}, {{128, 128, 128}, 50}}, 16);
    auto palette = extract(image);
    const std::string token = compute_palette_token("a/b.png", palette);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(compute_palette_token("a/c.png", palette), token);

    // Two pixels of the same group swapped: same palette, same token.
    auto swapped = image;
    auto first = testing::pixel_at(swapped, 0, 0);
    testing::set_pixel(swapped, 0, 0, testing::pixel_at(swapped, 15, 7));
    testing::set_pixel(swapped, 15, 7, first);
    EXPECT_EQ(compute_palette_token("a/b.png", extract(swapped)), token);

    auto changed = palette;
    changed.groups[0].color.blue ^= 1;
    EXPECT_NE(compute_palette_token("a/b.png", changed), token);
    changed = palette;
    changed.groups[0].pixels += 1;
    EXPECT_NE(compute_palette_token("a/b.png", changed), token);
    changed = palette;
    std::swap(changed.groups[0], changed.groups[1]);
    EXPECT_NE(compute_palette_token("a/b.png", changed), token);
    changed = palette;
    changed.groups.pop_back();
    EXPECT_NE(compute_palette_token("a/b.png", changed), token);
    // What the token leaves out does not matter.
    changed = palette;
    changed.colors += 5;
    changed.groups[0].share = 0.123f;
    changed.groups[0].darkest = {0, 0, 0};
    EXPECT_EQ(compute_palette_token("a/b.png", changed), token);
}

}  // namespace
}  // namespace velmora
