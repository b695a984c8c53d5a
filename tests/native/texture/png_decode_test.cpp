/*
 * Checks that PNG bytes of many colour types and bit depths decode to 8-bit RGBA, and that damaged
 * or oversized input is refused with a readable error. Inputs are described as PngSpec values and
 * turned into real files by write_png, so the expected pixels are worked out by hand instead of
 * coming from the decoder. Refusals are matched by the start of their text, plus the words "memory
 * limit" where the reason matters. The last tests cover colour counting and the encoder, which is
 * checked by decoding its output again.
 */
#include <gmock/gmock.h>

#include "native/texture/png_codec.hpp"
#include "tests/native/texture/png_fixtures.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAreArray;
using testing::PngSpec;
using ::testing::StartsWith;
using testing::write_png;

using Pixels = std::vector<std::uint8_t>;

// One row of the decode table. The expected list holds four bytes per pixel, whatever the channel
// count of the source.
struct DecodeCase {
    const char* name;
    PngSpec shape;
    Pixels expected;  // RGBA of every pixel in row order
};

// Fills only the parts every image has. Transparency and palette entries are set on the result by
// the cases that need them, and the image is not interlaced unless a test changes that.
PngSpec shape(std::uint32_t w, std::uint32_t h, int type, int depth, std::vector<std::uint16_t> samples) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.color_type = type;
    s.bit_depth = depth;
    s.samples = std::move(samples);
    return s;
}

std::vector<DecodeCase> decode_cases() {
    std::vector<DecodeCase> cases;
    cases.push_back({"grey 1-bit gives 0 and 255", shape(2, 1, 0, 1, {0, 1}), {0, 0, 0, 255, 255, 255, 255, 255}});
    // The largest 2-bit value, 3, has to become 255, so each step is 255 / 3 = 85. In the 4-bit
    // case below it is 255 / 15 = 17.
    cases.push_back({"grey 2-bit gives steps of 85",
                     shape(4, 1, 0, 2, {0, 1, 2, 3}),
                     {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}});
    cases.push_back({"grey 4-bit gives steps of 17", shape(2, 1, 0, 4, {1, 15}), {17, 17, 17, 255, 255, 255, 255, 255}});
    cases.push_back({"grey 8-bit", shape(2, 1, 0, 8, {7, 200}), {7, 7, 7, 255, 200, 200, 200, 255}});
    cases.push_back({"grey 16-bit keeps the high byte", shape(1, 1, 0, 16, {0xabcd}), {0xab, 0xab, 0xab, 255}});
    cases.push_back({"grey+alpha 8-bit", shape(1, 1, 4, 8, {90, 33}), {90, 90, 90, 33}});
    // The alpha tells taking the high byte from scaling: 0xfe01 is 65025, and 65025 / 257 rounds
    // to 253 (0xfd), but 0xfe is expected.
    cases.push_back({"grey+alpha 16-bit", shape(1, 1, 4, 16, {0x1234, 0xfe01}), {0x12, 0x12, 0x12, 0xfe}});
    cases.push_back({"RGB 8-bit", shape(1, 1, 2, 8, {1, 2, 3}), {1, 2, 3, 255}});
    cases.push_back({"RGB 16-bit", shape(1, 1, 2, 16, {0x1011, 0x2022, 0x3033}), {0x10, 0x20, 0x30, 255}});
    cases.push_back({"RGBA 8-bit unchanged", shape(1, 1, 6, 8, {9, 8, 7, 6}), {9, 8, 7, 6}});
    cases.push_back({"RGBA 16-bit keeps the high bytes", shape(1, 1, 6, 16, {0x0102, 0x0304, 0x0506, 0x0708}), {1, 3, 5, 7}});
    {
        auto s = shape(2, 1, 0, 8, {40, 41});
        s.trns_gray = 40;
        cases.push_back({"grey tRNS becomes alpha 0 for that grey only", s, {40, 40, 40, 0, 41, 41, 41, 255}});
    }
    {
        // Both samples shrink to 0x12, so the comparison with the transparent grey has to happen
        // before the low byte is dropped; otherwise both pixels would turn transparent.
        auto s = shape(2, 1, 0, 16, {0x1200, 0x1201});
        s.trns_gray = 0x1200;
        cases.push_back({"16-bit grey tRNS compares all 16 bits", s, {0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255}});
    }
    {
        // The two pixels differ only in blue, so a match on red and green alone must not make the
        // second one transparent.
        auto s = shape(2, 1, 2, 8, {1, 2, 3, 1, 2, 4});
        s.trns_rgb = std::array<std::uint16_t, 3>{1, 2, 3};
        cases.push_back({"RGB tRNS", s, {1, 2, 3, 0, 1, 2, 4, 255}});
    }
    // Indices are not stretched to 0..255 as grey samples are: index 1 means the second entry at
    // every depth. Two entries are used because that is all a 1-bit index can reach.
    for (int depth : {1, 2, 4, 8}) {
        auto s = shape(2, 1, 3, depth, {0, 1});
        s.palette_rgb = {10, 20, 30, 40, 50, 60};
        cases.push_back({"palette without tRNS is opaque", s, {10, 20, 30, 255, 40, 50, 60, 255}});
    }
    {
        auto s = shape(3, 1, 3, 8, {0, 1, 2});
        s.palette_rgb = {1, 1, 1, 2, 2, 2, 3, 3, 3};
        // Covers entries 0 and 1 only; entry 2 has no alpha of its own and has to be opaque.
        s.trns_alpha = {0, 77};
        cases.push_back({"palette tRNS shorter than the palette", s, {1, 1, 1, 0, 2, 2, 2, 77, 3, 3, 3, 255}});
    }
    return cases;
}

TEST(PngDecode, EveryColourTypeAndBitDepthBecomesRgba) {
    for (const auto& c : decode_cases()) {
        SCOPED_TRACE(c.name);
        auto image = decode_png_rgba(write_png(c.shape));
        // A failed decode ends the whole test here, since there is no image to compare, so later
        // cases do not run. The trace above names the case at fault.
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, c.shape.width);
        EXPECT_EQ(image->height, c.shape.height);
        EXPECT_THAT(image->pixels, ElementsAreArray(c.expected));
    }
}

TEST(PngDecode, InterlacedImageMatchesItsTwin) {
    for (int type : {0, 2, 6}) {
        PngSpec s;
        // Neither side is a multiple of 8, the Adam7 block size, so the interlace passes also have
        // to cope with partial blocks at the right and bottom.
        s.width = 13;
        s.height = 11;
        s.color_type = type;
        int channels = type == 0 ? 1 : type == 2 ? 3 : 4;
        // 37 is odd, so 256 samples in a row are all different. The 143 pixels of the grey image
        // are therefore distinct, and a misplaced one shows up in the comparison.
        for (std::uint32_t i = 0; i < s.width * s.height * channels; ++i) s.samples.push_back(std::uint16_t((i * 37) & 0xff));
        auto flat = decode_png_rgba(write_png(s));
        s.interlaced = true;
        auto laced = decode_png_rgba(write_png(s));
        ASSERT_TRUE(flat && laced);
        EXPECT_EQ(flat->pixels, laced->pixels) << "colour type " << type;
    }
}

TEST(PngDecode, BadBytesFailWithTheReadText) {
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the 4-byte CRC of the
    // image data and the last 4 bytes of the data itself.
    auto good = write_png(shape(8, 8, 6, 8, std::vector<std::uint16_t>(8 * 8 * 4, 200)));
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> bad = {
        {"empty", {}},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        {"cut in the image data", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() - 20))},
        {"only the signature", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
    };
    for (const auto& [name, bytes] : bad) {
        auto image = decode_png_rgba(bytes);
        ASSERT_FALSE(image) << name;
        EXPECT_THAT(image.error(), StartsWith("the image could not be read: ")) << name;
    }
}

TEST(PngDecode, HugeDeclaredSizeIsRefusedBeforeAllocating) {
    // 2^31-1 squared times 4 does not fit 64 bits; 4097 x 4096 just passes the
    // limit; all are refused from the header alone.
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{0x7fffffff, 0x7fffffff}, {4097, 4096}, {65536, 65536}}) {
        // 4097 x 4096 is one column over the limit. 65536 x 65536 is 2^32 pixels, a count that
        // wraps to 0 in 32-bit arithmetic and would then pass as small.
        auto image = decode_png_rgba(testing::png_with_header_only(w, h));
        ASSERT_FALSE(image);
        EXPECT_THAT(image.error(), StartsWith("the image could not be read: ")) << w << "x" << h;
        EXPECT_THAT(image.error(), ::testing::HasSubstr("memory limit")) << image.error();
    }
    // Exactly at the limit the header passes and the missing data is the fault.
    auto at_limit = decode_png_rgba(testing::png_with_header_only(4096, 4096));
    // 4096 x 4096 x 4 is 67,108,864 bytes, and that size is still allowed. Decoding fails all the
    // same because the image data is empty, so the test can only check that the reason is a
    // different one.
    ASSERT_FALSE(at_limit);
    EXPECT_THAT(at_limit.error(), ::testing::Not(::testing::HasSubstr("memory limit")));
}

TEST(PngDecode, CountDistinctColoursIgnoresAlphaAndTransparentPixels) {
    auto image = testing::make_image(3, 1);
    // A new image is transparent black throughout, and that black must not count as a colour.
    EXPECT_EQ(count_distinct_colors(image), 0u);
    testing::set_pixel(image, 0, 0, {10, 20, 30, 255});
    testing::set_pixel(image, 1, 0, {10, 20, 30, 7});
    testing::set_pixel(image, 2, 0, {99, 99, 99, 0});
    EXPECT_EQ(count_distinct_colors(image), 1u);
}

TEST(PngEncode, RoundTripsThroughTheDecoder) {
    auto image = testing::make_image(5, 3, {1, 2, 3, 4});
    // The colour of a fully transparent pixel has to survive too, so neither direction may clear
    // it or multiply colours by alpha.
    testing::set_pixel(image, 4, 2, {200, 100, 50, 0});
    auto encoded = encode_png_rgba(image);
    ASSERT_TRUE(encoded);
    auto back = decode_png_rgba(*encoded);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, image.pixels);
}

}  // namespace
}  // namespace velmora
