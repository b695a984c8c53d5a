/*
 * Lays the source text and palette out as one fixed byte string and hashes it, so the token
 * depends on group order too.
 */
#include "native/texture/palette_token.hpp"

#include <cstdint>
#include <vector>

#include "native/common/encoding.hpp"

namespace velmora {
namespace {

// Low byte first whatever the host's byte order: 258 appends 02 01 00 00.
void put_u32_le(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out += char((v >> (8 * k)) & 0xff);
}

}  // namespace

std::string compute_palette_token(std::string_view source, const TexturePalette& palette) {
    std::string bytes(source);
    // The zero byte marks where variable-length text stops and fixed-width fields begin.
    bytes += '\0';
    put_u32_le(bytes, palette.width);
    put_u32_le(bytes, palette.height);
    put_u32_le(bytes, palette.visible_pixels);
    for (const auto& group : palette.groups) {
        bytes += group.id;
        bytes += '\0';
        bytes += char(group.color.red);
        bytes += char(group.color.green);
        bytes += char(group.color.blue);
        put_u32_le(bytes, group.pixels);
    }
    auto digest = sha256(bytes);
    return hex_lower(digest);
}

}  // namespace velmora
