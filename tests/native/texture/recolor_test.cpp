/*
 * Checks the recolouring path from request to encoded PNG: the number of colours, the hex codes
 * and the JSON forms come first, then the HSL conversion, then apply_recolor itself. The hand-made
 * cases describe a palette with group_of, paint it as a one-row image with image_of, recolour it,
 * and read the PNG back with decoded_row. The pixels therefore come back in member order, group
 * after group, and the expected colour lists rely on that. One case takes its groups from
 * extract_palette instead, so that extraction and recolouring are also tested together.
 */
#include <gmock/gmock.h>

#include "native/texture/palette_extract.hpp"
#include "native/texture/png_codec.hpp"
#include "native/texture/recolor.hpp"
#include "tests/native/texture/png_fixtures.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAre;

// Both ends of the accepted range, 1 and 6, are probed along with the first value outside each
// end. Zero and seven have separate messages.
TEST(RecolorRequests, CountRule) {
    EXPECT_EQ(check_recolor_count(0).error(), "no colours were chosen, so there is nothing to change");
    EXPECT_TRUE(check_recolor_count(1));
    EXPECT_TRUE(check_recolor_count(6));
    EXPECT_EQ(check_recolor_count(7).error(), "a texture has at most 6 palettes, so 7 colours cannot all belong to it");
}

// Outer whitespace is trimmed and one leading # is optional, but nothing is trimmed after the #,
// so "# abc" fails. Three digits are doubled one by one: "#ABC" becomes AABBCC, which is 170, 187,
// 204.
TEST(RecolorRequests, ColourCodes) {
    struct Case {
        const char* text;
        std::optional<Rgb> expected;
    };
    const Case cases[] = {
        {"#c81e1e", Rgb{200, 30, 30}}, {"C81E1E", Rgb{200, 30, 30}}, {"  #ABC \n", Rgb{170, 187, 204}},
        {"abc", Rgb{170, 187, 204}},   {"#", std::nullopt},          {"", std::nullopt},
        {"abcd", std::nullopt},        {"#gg0000", std::nullopt},    {"##c81e1e", std::nullopt},
        {"#c81e1e1", std::nullopt},    {"# abc", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parse_hex_color(c.text);
        if (c.expected) {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(*parsed, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), "\"" + std::string(c.text) + "\" is not a colour code, which looks like #c81e1e");
        }
    }
    EXPECT_EQ(expand_short_hex_color("abc"), "aabbcc");
}

// A request may be an object, where unknown keys such as "extra" are ignored, or a two-element
// array in the order group, to. The colour stays as text here, so a bad code is not found until
// the targets are parsed.
TEST(RecolorRequests, JsonForms) {
    auto object = read_recolor_request(json{{"group", "red"}, {"to", "#00f"}, {"extra", 1}});
    ASSERT_TRUE(object);
    EXPECT_EQ(object->group, "red");
    EXPECT_EQ(object->to, "#00f");
    auto pair = read_recolor_request(json::array({"grey", "#fff"}));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->group, "grey");

    // Arrays that are too short and too long give different messages, and a wrong type inside a
    // field is reported without naming that field.
    const std::pair<json, const char*> bad[] = {
        {json(5), "invalid type: integer `5`, expected struct RecolorRequest"},
        {json("red"), "invalid type: string \"red\", expected struct RecolorRequest"},
        {json::array({"red"}), "invalid length 1, expected struct RecolorRequest with 2 elements"},
        {json::array({"a", "b", "c"}), "invalid length 3, expected fewer elements in array"},
        {json{{"group", "red"}}, "missing field `to`"},
        {json{{"group", 1}, {"to", "#fff"}}, "invalid type: integer `1`, expected a string"},
    };
    for (const auto& [value, text] : bad) {
        auto read = read_recolor_request(value);
        ASSERT_FALSE(read) << value.dump();
        EXPECT_EQ(read.error(), text);
    }
}

TEST(RecolorHsl, RoundTripsSaturatedAndGreyColours) {
    for (Rgb c : {Rgb{200, 30, 30}, Rgb{30, 30, 200}, Rgb{0, 255, 64}, Rgb{128, 128, 128}, Rgb{255, 255, 255}, Rgb{0, 0, 0},
                  Rgb{12, 200, 150}}) {
        // The comparison is exact, so float rounding on the way through HSL must not move a
        // channel by even one step. The greys have no hue of their own and must still come back
        // unchanged.
        EXPECT_EQ(hsl_to_rgb(rgb_to_hsl(c)), c) << rgb_hex(c);
    }
    Hsl red = rgb_to_hsl({255, 0, 0});
    EXPECT_EQ(red.h, 0.0f);
    EXPECT_EQ(red.s, 1.0f);
    EXPECT_EQ(red.l, 0.5f);
    // A negative hue wraps: -25 is 335.
    EXPECT_EQ(hsl_to_rgb({-25.0f, 1.0f, 0.5f}), (Rgb{255, 0, 106}));
}

// A palette group made by hand, for the rules that extraction alone cannot
// reach (members half the circle away from the group colour).
PaletteGroup group_of(std::string id, Rgb color, std::vector<Rgb> others, bool hued = true) {
    PaletteGroup g;
    g.id = std::move(id);
    g.color = color;
    // The group colour goes in as the first member, which is why the first decoded pixel of a
    // group shows what its own colour became.
    g.members.push_back({color.red, color.green, color.blue, 1});
    for (Rgb o : others) g.members.push_back({o.red, o.green, o.blue, 1});
    // Each member counts for one pixel, matching the single pixel per member that image_of paints.
    g.pixels = std::uint32_t(g.members.size());
    // A neutral group keeps its hue unset, and NeutralMembersTakeTheTargetHue depends on that.
    if (hued) g.hue = rgb_to_hsl(color).h;
    return g;
}

RgbaImage image_of(const std::vector<PaletteGroup>& groups) {
    std::uint32_t n = 0;
    for (const auto& g : groups) n += std::uint32_t(g.members.size());
    RgbaImage image = testing::make_image(n, 1);
    // x runs on across groups and is not reset, so the second group starts right after the last
    // member of the first.
    std::uint32_t x = 0;
    for (const auto& g : groups)
        for (const auto& m : g.members) testing::set_pixel(image, x++, 0, {m.red, m.green, m.blue, 255});
    return image;
}

std::vector<Rgb> decoded_row(const RecoloredImage& out) {
    // Reading the encoded bytes back means the PNG writer is tested along with the colour
    // arithmetic. Alpha is dropped from the returned row.
    auto image = decode_png_rgba(out.encoded);
    EXPECT_TRUE(image);
    std::vector<Rgb> row;
    for (std::uint32_t x = 0; x < image->width; ++x) {
        auto p = testing::pixel_at(*image, x, 0);
        row.push_back({p[0], p[1], p[2]});
    }
    return row;
}

TEST(Recolor, HueOffsetsAreClampedTo25Degrees) {
    // (0, 255, 255) lies exactly 180 degrees from red: +25. (0, 251, 255)
    // lies 180.9 away, which wraps to -179.1: -25.
    auto group = group_of("red", {255, 0, 0}, {{0, 255, 255}, {0, 251, 255}});
    // The target equals the group colour, so any change comes from the clamp alone. At 25 degrees
    // from red the middle channel is 25 / 60 * 255 = 106, in green for +25 and in blue for -25.
    auto out = apply_recolor(image_of({group}), {group}, {{"red", {255, 0, 0}}});
    ASSERT_TRUE(out) << out.error();
    EXPECT_THAT(decoded_row(*out), ElementsAre(Rgb{255, 0, 0}, Rgb{255, 106, 0}, Rgb{255, 0, 106}));
}

TEST(Recolor, NeutralMembersTakeTheTargetHue) {
    auto grey = group_of("grey", {128, 128, 128}, {{160, 160, 160}, {150, 140, 130}}, false);
    auto out = apply_recolor(image_of({grey}), {grey}, {{"grey", {0, 0, 255}}});
    ASSERT_TRUE(out);
    auto row = decoded_row(*out);
    EXPECT_EQ(row[0], (Rgb{0, 0, 255}));
    // The member (150, 140, 130) has a weak hue of 30 degrees, yet it must end at blue's 240 like
    // the pure greys. One degree of slack covers rounding to bytes.
    for (Rgb c : row) {
        Hsl hsl = rgb_to_hsl(c);
        EXPECT_NEAR(hsl.h, 240.0f, 1.0f) << rgb_hex(c);
    }
}

TEST(Recolor, DarkTargetFlattensDarkerMembers) {
    // Lightness 0.0196 leaves no room below 0.04: every darker member takes
    // the target's lightness; equal saturation offsets and a grey target
    // leave them exactly the target grey.
    auto red = group_of("red", {200, 30, 30}, {{100, 15, 15}});
    // The two reds have the same saturation, 170 / 230 = 85 / 115 = 0.739, so the darker one has
    // no saturation offset to add to the grey target.
    auto out = apply_recolor(image_of({red}), {red}, {{"red", {5, 5, 5}}});
    ASSERT_TRUE(out);
    EXPECT_THAT(decoded_row(*out), ElementsAre(Rgb{5, 5, 5}, Rgb{5, 5, 5}));
}

TEST(Recolor, ShadingIsKeptOnAnExtractedPalette) {
    // 23 red pixels and one darker shade (under 5 %, so red stays the
    // representative), 7 grey, and a transparent pixel with red's RGB.
    auto image = testing::make_image(8, 4);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) testing::set_pixel(image, x, y, {200, 30, 30, 255});
    // This overwrites one of the 24 red pixels, leaving 23, and 1 of 24 is about 4.2 %.
    testing::set_pixel(image, 0, 1, {150, 20, 20, 255});
    for (std::uint32_t x = 1; x < 8; ++x) testing::set_pixel(image, x, 3, {128, 128, 128, 255});
    testing::set_pixel(image, 0, 3, {200, 30, 30, 0});
    auto palette = extract_palette(image);
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->groups.size(), 2u);
    // The padded, capitalised name still has to find the group "red".
    auto out = apply_recolor(image, palette->groups, {{" Red ", {30, 30, 200}}});
    ASSERT_TRUE(out) << out.error();
    auto result = decode_png_rgba(out->encoded);
    ASSERT_TRUE(result);
    auto top = testing::pixel_at(*result, 0, 0);
    auto shade = testing::pixel_at(*result, 0, 1);
    EXPECT_EQ(top, (std::array<std::uint8_t, 4>{30, 30, 200, 255}));
    Hsl shade_hsl = rgb_to_hsl({shade[0], shade[1], shade[2]});
    EXPECT_NEAR(shade_hsl.h, 240.0f, 1.0f);
    // The shade must stay darker than the new group colour; landing on the same blue would lose
    // the shading.
    EXPECT_LT(shade_hsl.l, rgb_to_hsl({30, 30, 200}).l);
    EXPECT_EQ(testing::pixel_at(*result, 1, 3), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
    // The transparent pixel keeps its red, although an opaque pixel with the same RGB turned blue.
    EXPECT_EQ(testing::pixel_at(*result, 0, 3), (std::array<std::uint8_t, 4>{200, 30, 30, 0}));
    EXPECT_EQ(out->colors, count_distinct_colors(*result));
    ASSERT_EQ(out->applied.size(), 1u);
    EXPECT_EQ(out->applied[0].id, "red");
    // 24 pixels are the 23 plain reds and the darker shade; the transparent one is not counted.
    EXPECT_EQ(recolor_mapping_json(out->applied[0]).dump(), R"({"from":"#c81e1e","id":"red","pixels":24,"to":"#1e1ec8"})");
    // Groups that no request names are reported as kept, with their colour unchanged.
    ASSERT_EQ(out->kept.size(), 1u);
    EXPECT_EQ(kept_group_json(out->kept[0]).dump(), R"({"color":"#808080","id":"grey","pixels":7})");
}

TEST(Recolor, GroupLookupAndItsFailures) {
    auto red = group_of("red", {200, 30, 30}, {});
    auto grey = group_of("grey", {128, 128, 128}, {}, false);
    const std::vector<PaletteGroup> groups = {red, grey};
    auto image = image_of(groups);

    // A group can be named by its id or by its colour code, in either letter case.
    auto by_code = apply_recolor(image, groups, {{"#C81E1E", {0, 0, 0}}, {"GREY", {1, 1, 1}}});
    ASSERT_TRUE(by_code) << by_code.error();
    EXPECT_EQ(by_code->applied[0].id, "red");
    EXPECT_EQ(by_code->applied[1].id, "grey");
    EXPECT_TRUE(by_code->kept.empty());

    EXPECT_EQ(apply_recolor(image, groups, {{" Teal ", {0, 0, 0}}}).error(),
              "this sample has no palette called \"teal\": it has red, grey");
    // Duplicates are found after lookup: "red" and "c81e1e" are different texts for one group.
    EXPECT_EQ(apply_recolor(image, groups, {{"red", {0, 0, 0}}, {"c81e1e", {1, 1, 1}}}).error(),
              "red was given two colours at once");
    // The earlier bad request decides.
    EXPECT_EQ(apply_recolor(image, groups, {{"nope", {0, 0, 0}}, {"red", {1, 1, 1}}, {"red", {1, 1, 1}}}).error(),
              "this sample has no palette called \"nope\": it has red, grey");
}

TEST(Recolor, TargetsParseInRequestOrder) {
    // "#fff" parses, "bag" fails on its g, and "worse" is not reported because the first failure
    // ends the work. Group names are not looked up at this stage.
    auto targets = parse_recolor_targets({{"red", "#fff"}, {"grey", "bag"}, {"x", "worse"}});
    ASSERT_FALSE(targets);
    EXPECT_EQ(targets.error(), "\"bag\" is not a colour code, which looks like #c81e1e");
}

}  // namespace
}  // namespace velmora
