#pragma once
// Zstandard for backup archives: one frame at level 3 in a single pass when
// packing; a streaming decoder with a hard ceiling when restoring.
#include <cstdint>
#include <span>
#include <string>

#include "native/common/result.hpp"

namespace velmora {

inline constexpr int kBackupZstdLevel = 3;

// One frame, no dictionary, the library's default frame parameters. The
// error is libzstd's own text.
Result<std::string> zstd_compress_frame(std::span<const char> input, int level = kBackupZstdLevel);

// Decode every frame of `input`. A stream that would decode to more than
// `limit` bytes fails (it is never cut short), and so does a truncated or
// damaged one. The error is the cause alone; callers add their own prefix.
Result<std::string> zstd_decompress_limited(std::span<const char> input, std::uint64_t limit);

}  // namespace velmora
