#pragma once
// What the fuzz targets share: a reader that takes the fuzzer's bytes apart
// into choices, a scratch folder per process, the one way a broken property
// is reported, and archive writing for the seed corpora.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

// Reports the broken property and aborts, which libFuzzer records as a crash
// with the input that caused it.
[[noreturn]] void broken(std::string_view property, std::string_view detail = {});
inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
    if (!holds) broken(property, detail);
}

// Takes choices from the front of the input; what is left is the payload.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::string_view rest() const { return {reinterpret_cast<const char*>(data_) + pos_, size_ - std::min(pos_, size_)}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A small deterministic generator, so one input always makes the same chunks.
class Chunker {
public:
    explicit Chunker(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Cuts `text` into pieces of 1 to `max_piece` bytes, mostly small.
    std::vector<std::string_view> cut(std::string_view text, std::size_t max_piece);

private:
    std::uint32_t state_;
};

// A fresh folder for this process (under TMPDIR), made once.
const std::filesystem::path& scratch();
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
std::string gzip(std::string_view bytes);

// One entry of an archive written for a seed: names are taken as given.
struct ArchiveEntry {
    enum class Kind { File, Folder, Symlink, Hardlink };
    std::string name;
    Kind kind = Kind::File;
    std::string data;  // the file's bytes, or the link's target
    unsigned mode = 0644;
};
enum class ArchiveFormat { Zip, ZipStored, Tar, TarGz };
std::string write_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries);

}  // namespace velmora::fuzz
