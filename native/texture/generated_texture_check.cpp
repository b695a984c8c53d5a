/*
 * Judges a generated image in two stages, each stopping at the first failure with its own error
 * text. The first tests the raw header bytes, then decodes the image and scans its pixels once to
 * collect statistics. The second works on those statistics alone, comparing them with the
 * announced metadata, fixed limits on the foreground and the requested size. It relies on the
 * first stage having found at least one visible pixel, since the bounding box means nothing
 * without one.
 */
#include "native/texture/generated_texture_check.hpp"

#include <algorithm>
#include <cstdlib>

#include "native/texture/png_codec.hpp"

namespace velmora {
namespace {

constexpr std::uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Reads four bytes, most significant first, without a bounds test; the caller must have made sure
// that at + 3 lies inside the span.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Bright and almost grey: 250, 245, 242 passes with a sum of 492 and a spread of 8, while 255,
// 255, 240 fails because its spread is 15.
bool near_white(const std::uint8_t* p) {
    int hi = std::max({p[0], p[1], p[2]});
    int lo = std::min({p[0], p[1], p[2]});
    return hi + lo >= 490 && hi - lo <= 10;
}

// Rounds up, so 16 over 10 gives 2; b must not be 0.
std::uint64_t div_ceil(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// A quarter of the request, but never under 4: 16 allows 4, 20 allows 5 and 64 allows 16.
std::uint32_t tolerance_for(std::uint32_t requested) { return requested < 20 ? 4 : requested / 4; }

// Subtracts the smaller from the larger, because an unsigned difference would otherwise wrap.
std::uint32_t abs_diff(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

Result<GeneratedImageStats> check_generated_texture(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return fail_text("the generated texture was empty");
    if (bytes.size() < 8 || !std::equal(bytes.begin(), bytes.begin() + 8, kPngSignature))
        return fail_text("the texture generator returned data that was not a PNG");
    // The size test comes first because the rest reads up to byte 15, and the width and height
    // below end at byte 23. The chunk's length is at byte 8, its type at 12 and its data from 16.
    if (bytes.size() < 24 || bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R' || be32(bytes, 8) != 13)
        return fail_text("the texture generator returned a malformed PNG");
    const std::uint32_t width = be32(bytes, 16);
    const std::uint32_t height = be32(bytes, 20);
    auto in_range = [](std::uint32_t v) { return v >= kMinTextureSize && v <= kMaxTextureSize; };
    // Done before decoding, so a header announcing a huge image is refused without unpacking it.
    if (!in_range(width) || !in_range(height)) return fail_text("the texture generator returned invalid image dimensions");

    RgbaImage image = VELMORA_TRY(decode_png_rgba(bytes));
    // The scan below steps through the pixels by the header's size, so the decoded image must have
    // exactly that size.
    if (image.width != width || image.height != height)
        return fail_text("the texture generator returned inconsistent image dimensions");

    GeneratedImageStats stats;
    stats.width = width;
    stats.height = height;
    // The minimums start past the last column and row and the maximums at 0, so the first visible
    // pixel sets all four.
    stats.min_x = width;
    stats.min_y = height;
    const std::uint8_t* p = image.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x, p += 4) {
            if (p[3] == 0) continue;
            if (p[3] != 255) return fail_text("the generated texture has partially transparent pixels");
            ++stats.visible_pixels;
            stats.min_x = std::min(stats.min_x, x);
            stats.min_y = std::min(stats.min_y, y);
            stats.max_x = std::max(stats.max_x, x);
            stats.max_y = std::max(stats.max_y, y);
            if (near_white(p)) ++stats.near_white_pixels;
        }
    }
    // Without this the box would stay inverted, and its width in check_texture_quality would wrap
    // to a huge number.
    if (stats.visible_pixels == 0) return fail_text("the generated texture has no visible pixels");
    stats.colors = count_distinct_colors(image);
    return stats;
}

Result<void> check_texture_quality(const GeneratedImageStats& stats, const TextureMetadata& metadata,
                                   std::optional<std::uint32_t> requested_width, std::optional<std::uint32_t> requested_height) {
    if (stats.width != metadata.width || stats.height != metadata.height)
        return fail_text("the generated texture dimensions do not match its metadata");
    if (metadata.confidence < 0.58) return fail_text("the generated texture confidence is too low");

    const std::uint64_t area = std::uint64_t(stats.width) * stats.height;
    const std::uint64_t v = stats.visible_pixels;
    // Whole-number percentages, both ends allowed: at least 1% and at most 78% of the area. A 16
    // by 16 image has 256 pixels, so 4 to 199 may be visible.
    if (v < 4 || 100 * v < area || 100 * v > 78 * area) return fail_text("the generated texture occupancy is out of range");

    // Both edges belong to the box, hence the 1: columns 3 to 3 are one wide.
    const std::uint64_t box_width = std::uint64_t(stats.max_x) - stats.min_x + 1;
    const std::uint64_t box_height = std::uint64_t(stats.max_y) - stats.min_y + 1;
    const std::uint64_t min_width = std::max<std::uint64_t>(2, div_ceil(stats.width, 10));
    const std::uint64_t min_height = std::max<std::uint64_t>(2, div_ceil(stats.height, 10));
    // The area bound can be stricter than the two sides together: at 64 by 64 each side needs 7,
    // but a box of 49 falls short of the 82 needed here.
    const std::uint64_t min_area = std::max<std::uint64_t>(4, div_ceil(area, 50));
    if (box_width < min_width || box_height < min_height || box_width * box_height < min_area)
        return fail_text("the generated texture foreground is too small");

    // Nine tenths or more near white counts as blank: of 100 visible pixels, 90 fail and 89 pass.
    if (10 * std::uint64_t(stats.near_white_pixels) >= 9 * v) return fail_text("the generated texture foreground is blank");

    if (requested_width && requested_height) {
        // Each side is held to its own tolerance, so a requested 32 accepts 24 to 40.
        if (abs_diff(stats.width, *requested_width) > tolerance_for(*requested_width) ||
            abs_diff(stats.height, *requested_height) > tolerance_for(*requested_height))
            return fail_text("the generated texture dimensions differ from those requested");
    }
    return {};
}

}  // namespace velmora
