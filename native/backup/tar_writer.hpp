#pragma once
// The backup archive's tar layout, written by hand because the format is fixed
// to the byte: old GNU headers with NUL type flags, no owner digits and no
// user or group names, where libarchive's writers fill those fields their own
// way (type "0", owner digits, "root"/"wheel").
//
// The writer appends into one buffer, so a member's data is read from disk
// straight into its place; clear() hands the buffer back for the next member
// once its bytes have been passed on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora {

inline constexpr std::size_t kTarBlock = 512;

// Largest member the 11 octal digits of the size field can state.
inline constexpr std::uint64_t kTarMaxMemberSize = 077777777777ULL;

// Bytes a member takes in the stream, long-name record included.
std::uint64_t tar_member_footprint(std::string_view path, std::uint64_t size);

class TarWriter {
public:
    TarWriter() = default;
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;
    ~TarWriter();

    void reserve(std::uint64_t bytes);

    // One member in a single call.
    Result<void> add(std::string_view path, std::span<const char> data);

    // A member whose data the caller puts in place: begin() reserves the
    // header (and long-name record), data_tail() hands out room for `n` more
    // data bytes, commit_data() keeps `n` of them, finish() writes the header
    // with the final size and pads the data. Between begin() and finish() the
    // data may be rewritten in place (a shorter re-encoding) with truncate_data().
    Result<void> begin(std::string_view path);
    char* data_tail(std::size_t n);
    void commit_data(std::size_t n);
    std::span<char> current_data();
    void truncate_data(std::size_t n);
    Result<void> finish();

    // The two end blocks; after this the stream is complete.
    void close();

    std::span<const char> bytes() const { return {data_, size_}; }
    // Forget the bytes written so far (not inside an open member).
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }

private:
    char* grow(std::size_t n);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // The open member: where its header block sits and where its data starts.
    std::string path_;
    std::size_t header_at_ = 0;
    std::size_t data_at_ = 0;
    bool open_ = false;
};

}  // namespace velmora
