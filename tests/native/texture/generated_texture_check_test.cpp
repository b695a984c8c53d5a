/*
 * Pins the limits of the two checks a generated texture goes through. check_generated_texture
 * takes PNG bytes and gives either pixel statistics or an error text, so its tests feed it damaged
 * headers and small drawn images. check_texture_quality judges such statistics together with the
 * metadata and an optional requested size. Its tests build the statistics by hand with stats_of,
 * which lets them sit exactly on either side of a limit without drawing an image.
 */
#include <gmock/gmock.h>

#include "native/texture/generated_texture_check.hpp"
#include "native/texture/png_codec.hpp"
#include "tests/native/texture/png_fixtures.hpp"

namespace velmora {
namespace {

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(std::uint8_t(v));
    return out;
}

TEST(GeneratedTextureCheck, BytesAndHeader) {
    const std::vector<std::uint8_t> signature = bytes_of({137, 80, 78, 71, 13, 10, 26, 10});
    // Zeros follow the eight signature bytes. With 15 of them the data is 23 bytes long, one short
    // of the 24 that signature, chunk length, chunk type, width and height take up.
    auto with_tail = [&](std::size_t extra) {
        auto out = signature;
        out.resize(8 + extra, 0);
        return out;
    };
    auto ihdr_length_14 = testing::png_with_header_only(16, 16);
    // Bytes 8 to 11 hold the big-endian length of the first chunk, which is 13 for IHDR; changing
    // the last of them makes it 14.
    ihdr_length_14[11] = 14;
    auto second_chunk_first = testing::png_with_header_only(16, 16);
    // Bytes 12 to 15 name the first chunk. A PNG must begin with IHDR, so IDAT in this place is
    // malformed although the size fields are still there.
    second_chunk_first[12] = 'I', second_chunk_first[13] = 'D', second_chunk_first[14] = 'A', second_chunk_first[15] = 'T';
    // The rows follow the data inwards: no bytes, a cut or wrong signature, a bad header, then
    // sides of 3 and 129, one step outside the accepted 4 to 128.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {{}, "the generated texture was empty"},
        {bytes_of({137, 80, 78, 71, 13, 10, 26}), "the texture generator returned data that was not a PNG"},
        {bytes_of({1, 2, 3, 4, 5, 6, 7, 8}), "the texture generator returned data that was not a PNG"},
        {with_tail(15), "the texture generator returned a malformed PNG"},
        {ihdr_length_14, "the texture generator returned a malformed PNG"},
        {second_chunk_first, "the texture generator returned a malformed PNG"},
        {testing::png_with_header_only(3, 16), "the texture generator returned invalid image dimensions"},
        {testing::png_with_header_only(16, 129), "the texture generator returned invalid image dimensions"},
    };
    for (const auto& [bytes, text] : cases) {
        auto checked = check_generated_texture(bytes);
        ASSERT_FALSE(checked) << text;
        EXPECT_EQ(checked.error(), text) << bytes.size();
    }
    // 4 x 4 and 128 x 128 pass the size step and fail later, in decoding.
    for (std::uint32_t side : {4u, 128u}) {
        auto checked = check_generated_texture(testing::png_with_header_only(side, side));
        ASSERT_FALSE(checked);
        EXPECT_THAT(checked.error(), ::testing::StartsWith("the image could not be read: "));
    }
}

TEST(GeneratedTextureCheck, PixelsAndStatistics) {
    auto image = testing::make_image(16, 16);
    // The sums in these remarks add the largest and smallest channel, not all three: 250 + 240 =
    // 490, while 245 + 244 = 489. The spread is their difference, so 255 - 244 = 11 fails although
    // its sum is higher.
    testing::set_pixel(image, 3, 2, {250, 245, 240, 255});   // near-white: sum 490, spread 10
    testing::set_pixel(image, 9, 4, {255, 255, 244, 255});   // spread 11: not near-white
    testing::set_pixel(image, 5, 11, {245, 245, 244, 255});  // sum 489: not near-white
    // Repeats the colour at (3, 2), so four visible pixels give two near-white ones but three
    // colours. The box runs from the smallest to the largest coordinate, both included: x 3 to 9,
    // y 2 to 11.
    testing::set_pixel(image, 6, 6, {250, 245, 240, 255});
    auto stats = check_generated_texture(testing::rgba_png(image));
    ASSERT_TRUE(stats) << stats.error();
    EXPECT_EQ(stats->width, 16u);
    EXPECT_EQ(stats->visible_pixels, 4u);
    EXPECT_EQ(stats->near_white_pixels, 2u);
    EXPECT_EQ(stats->colors, 3u);
    EXPECT_EQ(stats->min_x, 3u);
    EXPECT_EQ(stats->min_y, 2u);
    EXPECT_EQ(stats->max_x, 9u);
    EXPECT_EQ(stats->max_y, 11u);

    // One pixel with alpha 128 is enough to refuse the image that passed above.
    testing::set_pixel(image, 0, 15, {1, 2, 3, 128});
    EXPECT_EQ(check_generated_texture(testing::rgba_png(image)).error(),
              "the generated texture has partially transparent pixels");
    EXPECT_EQ(check_generated_texture(testing::rgba_png(testing::make_image(16, 16))).error(),
              "the generated texture has no visible pixels");
}

// Places the foreground box at the origin. The maxima are inclusive, hence the - 1, and box_w and
// box_h must be at least 1 or the unsigned subtraction wraps. Nothing makes the visible count
// agree with the box.
GeneratedImageStats stats_of(std::uint32_t w, std::uint32_t h, std::uint32_t visible, std::uint32_t box_w, std::uint32_t box_h,
                             std::uint32_t near_white = 0) {
    GeneratedImageStats s;
    s.width = w;
    s.height = h;
    s.visible_pixels = visible;
    s.min_x = 0;
    s.min_y = 0;
    s.max_x = box_w - 1;
    s.max_y = box_h - 1;
    s.near_white_pixels = near_white;
    return s;
}

TEST(TextureQuality, Boundaries) {
    struct Case {
        const char* what;
        GeneratedImageStats stats;
        double confidence;
        std::optional<std::uint32_t> req_w, req_h;
        const char* error;  // nullptr: passes
    };
    const char* occupancy = "the generated texture occupancy is out of range";
    const char* small = "the generated texture foreground is too small";
    const char* differ = "the generated texture dimensions differ from those requested";
    // Most limits come as a pair of neighbouring rows. For 128 x 128, 1 % of 16384 pixels is
    // 163.84, so 163 fails and 164 passes; for 16 x 16, 199 of 256 passes and 200 fails. A long
    // side does not make up for a short one: 12x40 fails where 13x26 passes. The size tolerance
    // fits a quarter of the request rounded down: 16 gives 4, 19 gives 4, 20 gives 5, 64 gives 16.
    const Case cases[] = {
        {"confidence 0.58 passes", stats_of(16, 16, 50, 10, 10), 0.58, {}, {}, nullptr},
        {"confidence 0.5799 fails", stats_of(16, 16, 50, 10, 10), 0.5799, {}, {}, "the generated texture confidence is too low"},
        {"10x10: 3 visible", stats_of(10, 10, 3, 5, 5), 0.9, {}, {}, occupancy},
        {"10x10: 4 visible", stats_of(10, 10, 4, 5, 5), 0.9, {}, {}, nullptr},
        {"16x16: 199 visible", stats_of(16, 16, 199, 16, 16), 0.9, {}, {}, nullptr},
        {"16x16: 200 visible", stats_of(16, 16, 200, 16, 16), 0.9, {}, {}, occupancy},
        {"128x128: 163 visible", stats_of(128, 128, 163, 64, 64), 0.9, {}, {}, occupancy},
        {"128x128: 164 visible", stats_of(128, 128, 164, 64, 64), 0.9, {}, {}, nullptr},
        {"16x16: 2x3 box", stats_of(16, 16, 6, 2, 3), 0.9, {}, {}, nullptr},
        {"16x16: 2x2 box", stats_of(16, 16, 4, 2, 2), 0.9, {}, {}, small},
        {"16x16: 1x8 box", stats_of(16, 16, 8, 1, 8), 0.9, {}, {}, small},
        {"128x128: 13x25 box", stats_of(128, 128, 200, 13, 25), 0.9, {}, {}, small},
        {"128x128: 13x26 box", stats_of(128, 128, 200, 13, 26), 0.9, {}, {}, nullptr},
        {"128x128: 12x40 box", stats_of(128, 128, 200, 12, 40), 0.9, {}, {}, small},
        {"occupancy is judged before blankness", stats_of(16, 16, 200, 16, 16, 180), 0.9, {}, {}, occupancy},
        {"blank: 90 %", stats_of(32, 32, 200, 20, 20, 180), 0.9, {}, {}, "the generated texture foreground is blank"},
        {"179 of 200 near-white", stats_of(32, 32, 200, 20, 20, 179), 0.9, {}, {}, nullptr},
        {"requested 16: 20x12", stats_of(20, 12, 50, 10, 10), 0.9, 16, 16, nullptr},
        {"requested 16: 21x16", stats_of(21, 16, 50, 10, 10), 0.9, 16, 16, differ},
        {"requested 19 has tolerance 4", stats_of(23, 19, 60, 10, 10), 0.9, 19, 19, nullptr},
        {"requested 20 has tolerance 5", stats_of(25, 20, 60, 10, 10), 0.9, 20, 20, nullptr},
        {"requested 64: 80x48", stats_of(80, 48, 400, 40, 40), 0.9, 64, 64, nullptr},
        {"requested 64: 81x64", stats_of(81, 64, 400, 40, 40), 0.9, 64, 64, differ},
        {"no requested size", stats_of(128, 4, 100, 100, 4), 0.9, {}, {}, nullptr},
    };
    for (const auto& c : cases) {
        // The metadata repeats the size in the statistics, so the mismatch error cannot hide the
        // limit a row is about.
        TextureMetadata metadata{c.confidence, c.stats.width, c.stats.height};
        auto result = check_texture_quality(c.stats, metadata, c.req_w, c.req_h);
        // An unexpected success is compared as "passed", so error() is not asked of a result that
        // holds none.
        if (c.error) EXPECT_EQ(result ? std::string("passed") : result.error(), c.error) << c.what;
        else EXPECT_TRUE(result) << c.what << ": " << result.error();
    }
    auto stats = stats_of(16, 16, 50, 10, 10);
    // A height of 17 against 16 is refused: the tolerance for requested sizes does not extend to
    // the metadata.
    EXPECT_EQ(check_texture_quality(stats, {0.9, 16, 17}, {}, {}).error(),
              "the generated texture dimensions do not match its metadata");
}

}  // namespace
}  // namespace velmora
