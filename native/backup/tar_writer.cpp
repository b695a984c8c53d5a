/*
 * Builds a tar stream in one growing buffer. Each member starts with an empty header block, its
 * data is appended behind it, and the header is filled in at the end, when the size is known.
 * Positions are kept as offsets because growing may move the buffer; a pointer into it is good
 * only until the next growth. A member must be finished before the next begins, and close() comes
 * last.
 */
#include "native/backup/tar_writer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace velmora {
namespace {

constexpr std::size_t kNameField = 100;

// Rounds up to whole blocks: 0 stays 0, 1 and 512 give 512, and 513 gives 1024.
std::uint64_t padded(std::uint64_t n) { return (n + kTarBlock - 1) / kTarBlock * kTarBlock; }

// `digits` octal digits, zero-padded on the left, then a NUL.
void put_octal(char* field, std::size_t digits, std::uint64_t value) {
    field[digits] = '\0';
    for (std::size_t i = digits; i-- > 0;) {
        field[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
}

// A name longer than the field keeps its first bytes, cut back so that no
// UTF-8 character is split.
std::size_t name_field_length(std::string_view path) {
    if (path.size() <= kNameField) return path.size();
    std::size_t n = kNameField;
    // Step back over continuation bytes to the start of the character that
    // straddles the cut, unless it ends exactly at the cut.
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) --start;
    // A three-byte character at bytes 99 to 101 makes the step back stop at 99, so 99 bytes are
    // kept.
    if (start < n) n = start;
    return n;
}

void fill_header(char* h, std::string_view name, std::uint64_t size, char type, bool owner_digits) {
    std::memset(h, 0, kTarBlock);
    std::memcpy(h, name.data(), name.size());
    std::memcpy(h + 100, "0000644", 8);
    if (owner_digits) {
        std::memcpy(h + 108, "0000000", 8);
        std::memcpy(h + 116, "0000000", 8);
    }
    put_octal(h + 124, 11, size);
    std::memcpy(h + 136, "00000000000", 12);
    h[156] = type;
    std::memcpy(h + 257, "ustar ", 6);
    std::memcpy(h + 263, " ", 2);
    // The checksum is taken as if its own eight bytes were spaces, which add 256; the loop leaves
    // those bytes out.
    std::uint32_t sum = 8 * 0x20;
    for (std::size_t i = 0; i < kTarBlock; ++i)
        if (i < 148 || i >= 156) sum += static_cast<unsigned char>(h[i]);
    put_octal(h + 148, 7, sum);
}

}  // namespace

std::uint64_t tar_member_footprint(std::string_view path, std::uint64_t size) {
    std::uint64_t n = kTarBlock + padded(size);
    // A long name costs a header block of its own plus the name and its NUL, padded. A path of 101
    // bytes with one byte of data takes 2048 bytes, against 1024 for a path of 100.
    if (path.size() > kNameField) n += kTarBlock + padded(path.size() + 1);
    return n;
}

TarWriter::~TarWriter() { std::free(data_); }

void TarWriter::reserve(std::uint64_t bytes) {
    if (bytes <= capacity_) return;
    // realloc of a large block remaps pages instead of copying them, and
    // untouched pages cost no memory until the stream reaches them.
    void* p = std::realloc(data_, bytes);
    // A failed realloc leaves the old block valid and still owned by data_, so the destructor
    // frees it as usual.
    if (!p) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = bytes;
}

char* TarWriter::grow(std::size_t n) {
    // Growing by half plus 64 KiB keeps reallocations rare; the first 512 bytes on an empty writer
    // reserve 65536.
    if (size_ + n > capacity_) reserve(std::max<std::uint64_t>(size_ + n, capacity_ + capacity_ / 2 + 64 * 1024));
    char* at = data_ + size_;
    size_ += n;
    return at;
}

Result<void> TarWriter::add(std::string_view path, std::span<const char> data) {
    VELMORA_TRY_VOID(begin(path));
    std::memcpy(data_tail(data.size()), data.data(), data.size());
    commit_data(data.size());
    return finish();
}

Result<void> TarWriter::begin(std::string_view path) {
    if (open_) return fail_text("a member is still open");
    if (path.empty()) return fail_text("empty member path");
    if (path.find('\0') != std::string_view::npos) return fail_text("member path holds a NUL byte");
    if (path.size() > kNameField) {
        std::uint64_t record = path.size() + 1;
        char* h = grow(kTarBlock);
        fill_header(h, "././@LongLink", record, 'L', true);
        char* body = grow(padded(record));
        std::memset(body, 0, padded(record));
        std::memcpy(body, path.data(), path.size());
    }
    path_.assign(path);
    // The block is only set aside here; finish() fills it, using the copy of the path kept above.
    header_at_ = size_;
    grow(kTarBlock);
    data_at_ = size_;
    open_ = true;
    return {};
}

char* TarWriter::data_tail(std::size_t n) {
    // Makes room without advancing the size, so bytes written here count only once commit_data()
    // is called, with no more than was asked for.
    if (size_ + n > capacity_) reserve(std::max<std::uint64_t>(size_ + n, capacity_ + capacity_ / 2 + 64 * 1024));
    return data_ + size_;
}

void TarWriter::commit_data(std::size_t n) { size_ += n; }

std::span<char> TarWriter::current_data() { return {data_ + data_at_, size_ - data_at_}; }

void TarWriter::truncate_data(std::size_t n) {
    // Only shortens: a length at or past the current end changes nothing.
    if (data_at_ + n < size_) size_ = data_at_ + n;
}

Result<void> TarWriter::finish() {
    if (!open_) return fail_text("no member is open");
    open_ = false;
    std::uint64_t size = size_ - data_at_;
    if (size > kTarMaxMemberSize) return fail_text(path_ + " is too large for a tar member");
    // The header is written before the padding, so the size it states covers the data alone.
    fill_header(data_ + header_at_, std::string_view(path_).substr(0, name_field_length(path_)), size, '\0', false);
    // Data of 513 bytes gets 511 zeros; data that ends on a block boundary gets none.
    std::size_t fill = padded(size) - size;
    std::memset(grow(fill), 0, fill);
    return {};
}

void TarWriter::close() { std::memset(grow(2 * kTarBlock), 0, 2 * kTarBlock); }

}  // namespace velmora
