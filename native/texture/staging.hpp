#pragma once
// The staging folder: generated, recoloured and sampled textures are written
// here as "texture-<unix ms>.png" and handed to the page as paths. Anything
// left more than an hour is removed by the next write.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "native/common/result.hpp"

namespace velmora {

struct App;

inline constexpr std::chrono::seconds kStagedTextureRetention{3600};

// "texture-{}.png" for the whole milliseconds since the Unix epoch; 0 for a
// clock before the epoch.
std::string staged_texture_name(std::chrono::system_clock::time_point now);

// Writes into "<local data>/com.velmoraai.app/generated-textures". Errors:
// "no place to write the texture: {}", "the texture could not be written: {}".
Result<std::string> write_generated_texture(const App& app, std::span<const std::uint8_t> png);

// The same into an explicit staging folder at an explicit moment.
Result<std::string> write_generated_texture_in(const std::filesystem::path& staging_folder, std::span<const std::uint8_t> png,
                                               std::chrono::system_clock::time_point now);

// The staging folder as write_generated_texture resolves it.
Result<std::filesystem::path> staging_folder();

}  // namespace velmora
