#pragma once
// Zstandard for backup archives: one frame at level 3 in a single pass when
// packing; a streaming decoder with a hard ceiling when restoring.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "native/common/result.hpp"

struct ZSTD_CCtx_s;  // libzstd's encoder context

namespace velmora {

inline constexpr int kBackupZstdLevel = 3;

// One frame, no dictionary, the library's default frame parameters, written
// in one pass as the input arrives, so the whole input never needs to be in
// memory at once. Errors are libzstd's own texts.
class ZstdFrameWriter {
public:
    explicit ZstdFrameWriter(int level = kBackupZstdLevel);
    ZstdFrameWriter(const ZstdFrameWriter&) = delete;
    ZstdFrameWriter& operator=(const ZstdFrameWriter&) = delete;
    ~ZstdFrameWriter();

    Result<void> write(std::span<const char> input);
    // Ends the frame; the compressed bytes.
    Result<std::string> finish();
    // Compressed bytes so far.
    std::size_t size() const { return used_; }

private:
    Result<void> run(std::span<const char> input, int mode);

    ::ZSTD_CCtx_s* ctx_ = nullptr;
    // malloc'ed so that growing it remaps pages instead of copying and
    // zero-filling them.
    char* out_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::string setup_error_;
};

// Decoded bytes in one block that is reserved up to the limit at once: the
// system gives it pages only as the decoder writes them, so reaching the
// limit never copies what came before nor holds it twice.
class DecodedBytes {
public:
    DecodedBytes() = default;
    DecodedBytes(DecodedBytes&& other) noexcept;
    DecodedBytes& operator=(DecodedBytes&& other) noexcept;
    DecodedBytes(const DecodedBytes&) = delete;
    DecodedBytes& operator=(const DecodedBytes&) = delete;
    ~DecodedBytes();

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    operator std::span<const char>() const { return {data_, size_}; }

private:
    friend Result<DecodedBytes> zstd_decompress_limited(std::span<const char> input, std::uint64_t limit);
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Decode every frame of `input`. A stream that would decode to more than
// `limit` bytes fails (it is never cut short), and so does a truncated or
// damaged one. The error is the cause alone; callers add their own prefix.
Result<DecodedBytes> zstd_decompress_limited(std::span<const char> input, std::uint64_t limit);

}  // namespace velmora
