#pragma once
// Plain files where the standard library's streams will not do: a read that
// never waits on a pipe or a device, reads at an offset, and a written file
// that is never reached through a link and has the mode asked for.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora::platform {

// At most `limit` bytes from the start of a regular file; none when the path
// cannot be opened or is not a regular file. It is opened without blocking,
// so a pipe, a device or a terminal there is refused without waiting on it.
std::optional<std::string> read_regular_file_start(const std::filesystem::path& path, std::size_t limit);

// A file open for reading at offsets.
class FileReader {
public:
    static std::optional<FileReader> open(const std::filesystem::path& path);
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&&) = delete;
    ~FileReader();

    // None when the system cannot tell.
    std::optional<std::uint64_t> size() const;
    // Up to `length` bytes from `offset`, in one read: fewer at the end of
    // the file, none on a failure.
    std::string read_at(std::uint64_t offset, std::size_t length) const;

private:
    explicit FileReader(int fd) : fd_(fd) {}
    int fd_;
};

// A file created, or emptied, for writing; a link at its name is refused.
// Every error is the system's description.
class FileWriter {
public:
    static Result<FileWriter> create(const std::filesystem::path& path, unsigned mode);
    FileWriter(FileWriter&& other) noexcept;
    FileWriter& operator=(FileWriter&&) = delete;
    ~FileWriter();

    // All of `bytes`, a write the system interrupted tried again.
    Result<void> write(std::string_view bytes);
    // An emptied file keeps its old mode until it is set.
    Result<void> set_mode(unsigned mode);
    // Closed whatever the outcome.
    Result<void> close();

private:
    explicit FileWriter(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace velmora::platform
