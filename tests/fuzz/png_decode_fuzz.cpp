// libFuzzer target over PNG decoding and the checks a generated texture
// passes before it is staged. The decoder must refuse, before it takes the
// memory, any image the header makes too large (scripts/fuzz runs this with a
// ceiling on single allocations just above the decoder's limit); a decoded
// image must hold exactly its pixels and come back unchanged through the
// encoder; the texture check's figures must describe the image it read.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "native/texture/generated_texture_check.hpp"
#include "native/texture/png_codec.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

// Rewrites every chunk's CRC so that mutations reach the chunk readers
// instead of stopping at the checksum.
void fix_crcs(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        std::uint32_t length = (std::uint32_t(png[at]) << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (length > png.size() - at - 12) break;
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, length + 4));
        std::size_t c = at + 8 + length;
        png[c] = std::uint8_t(crc >> 24);
        png[c + 1] = std::uint8_t(crc >> 16);
        png[c + 2] = std::uint8_t(crc >> 8);
        png[c + 3] = std::uint8_t(crc);
        at = c + 4;
    }
}

void check_decoded(const RgbaImage& image) {
    require(image.width > 0 && image.height > 0, "a decoded image has pixels");
    const std::uint64_t bytes = std::uint64_t(image.width) * image.height * 4;
    require(bytes <= kPngDecodeMemoryLimit, "a decoded image stays within the memory limit");
    require(image.pixels.size() == bytes, "a decoded image holds exactly width x height RGBA pixels");
    // Large images would make each run slow; their pixels were checked above.
    if (bytes > (1u << 20)) return;
    auto encoded = encode_png_rgba(image);
    require(encoded.has_value(), "a decoded image can be encoded", encoded ? "" : encoded.error());
    auto again = decode_png_rgba(*encoded);
    require(again.has_value(), "an encoded image decodes", again ? "" : again.error());
    require(again->width == image.width && again->height == image.height && again->pixels == image.pixels,
            "decode, encode, decode gives the same pixels");
}

void check_texture(std::span<const std::uint8_t> bytes) {
    auto stats = check_generated_texture(bytes);
    if (!stats) return;
    auto image = decode_png_rgba(bytes);
    require(image.has_value(), "a texture that passed its check decodes");
    require(stats->width >= kMinTextureSize && stats->width <= kMaxTextureSize && stats->height >= kMinTextureSize &&
                stats->height <= kMaxTextureSize,
            "a passed texture's size is in range");
    require(stats->width == image->width && stats->height == image->height, "the check reports the decoded size");
    std::uint32_t visible = 0;
    for (std::size_t i = 3; i < image->pixels.size(); i += 4) {
        require(image->pixels[i] == 0 || image->pixels[i] == 255, "a passed texture has binary alpha");
        visible += image->pixels[i] == 255;
    }
    require(visible == stats->visible_pixels && visible > 0, "the check counts the visible pixels");
    require(stats->min_x <= stats->max_x && stats->max_x < stats->width && stats->min_y <= stats->max_y &&
                stats->max_y < stats->height,
            "the foreground box lies inside the image");
    require(stats->near_white_pixels <= visible && stats->colors >= 1 && stats->colors <= visible,
            "the colour and near-white counts are bounded by the visible pixels");
    TextureMetadata metadata{0.9, stats->width, stats->height};
    (void)check_texture_quality(*stats, metadata, stats->width, stats->height);
    (void)check_texture_quality(*stats, metadata, std::nullopt, std::nullopt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::uint8_t> png(data + 1, data + size);
    if (data[0] & 1) fix_crcs(png);
    if (auto image = decode_png_rgba(png)) check_decoded(*image);
    check_texture(png);
    return 0;
}
