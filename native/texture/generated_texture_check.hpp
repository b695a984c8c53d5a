#pragma once
// What a generated texture must be before it is staged: a small PNG whose
// IHDR comes first, binary transparency, and a foreground that matches what
// the reply's headers announced and the caller asked for.
#include <cstdint>
#include <optional>
#include <span>

#include "native/common/result.hpp"

namespace velmora {

inline constexpr std::uint32_t kMinTextureSize = 4;
inline constexpr std::uint32_t kMaxTextureSize = 128;

struct TextureMetadata {
    double confidence = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct GeneratedImageStats {
    std::uint64_t colors = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t visible_pixels = 0;
    std::uint32_t min_x = 0;
    std::uint32_t min_y = 0;
    std::uint32_t max_x = 0;
    std::uint32_t max_y = 0;
    std::uint32_t near_white_pixels = 0;
};

Result<GeneratedImageStats> check_generated_texture(std::span<const std::uint8_t> bytes);

// The requested size is both present or both absent.
Result<void> check_texture_quality(const GeneratedImageStats& stats, const TextureMetadata& metadata,
                                   std::optional<std::uint32_t> requested_width, std::optional<std::uint32_t> requested_height);

}  // namespace velmora
