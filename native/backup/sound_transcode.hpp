#pragma once
// Shrinking large Ogg Vorbis sounds for a backup: decode, encode again at
// quality 0, keep the result only when it is strictly smaller. Only the copy
// inside the archive changes, never the workspace's file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora {

// Sounds shorter than this are packed as they are.
inline constexpr std::size_t kTranscodeMinBytes = 65536;
inline constexpr long kTranscodeNominalBitrate = 128000;

// The re-encoded stream, or nothing when the input is not an Ogg Vorbis sound
// the encoder can take (no samples, over 8 channels, damaged) or the result
// is not smaller. Never reports anything else.
std::optional<std::string> transcode_sounds_for_backup(std::span<const char> data);

}  // namespace velmora
