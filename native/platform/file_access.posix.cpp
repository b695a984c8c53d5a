/*
 * Wraps POSIX descriptors for bounded reads, reads at an offset and complete writes. The reader
 * and the writer each own one descriptor, where -1 means it was moved away or closed, so their
 * destructors skip it. The writer reports failures as the text of errno; the reading side gives
 * only none or shorter text.
 */
#include "native/platform/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmora::platform {
namespace {

// Call it straight after the failure, since a later call may overwrite errno.
std::unexpected<std::string> system_failure() { return fail_text(std::strerror(errno)); }

}  // namespace

std::optional<std::string> read_regular_file_start(const std::filesystem::path& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checks the open descriptor, not the path, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text(limit, '\0');
    std::size_t got = 0;
    ssize_t n;
    while (got < limit && (n = ::read(fd, text.data() + got, limit - got)) > 0) got += static_cast<std::size_t>(n);
    ::close(fd);
    // Cuts the unused zero bytes: a limit of 100 on a 30-byte file yields 30 bytes.
    text.resize(got);
    return text;
}

std::optional<FileReader> FileReader::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return FileReader(fd);
}

FileReader::FileReader(FileReader&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> FileReader::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::string FileReader::read_at(std::uint64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    ssize_t n = ::pread(fd_, bytes.data(), length, static_cast<off_t>(offset));
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

Result<FileWriter> FileWriter::create(const std::filesystem::path& path, unsigned mode) {
    // The mode counts only for a newly made file and is narrowed by the process's umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (fd < 0) return system_failure();
    return FileWriter(fd);
}

FileWriter::FileWriter(FileWriter&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> FileWriter::write(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return system_failure();
        }
        // A write may be partial: if 4 of 10 bytes are taken, the next pass sends 6.
        done += static_cast<std::size_t>(w);
    }
    return {};
}

Result<void> FileWriter::set_mode(unsigned mode) {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return system_failure();
    return {};
}

Result<void> FileWriter::close() {
    // The descriptor is given up first, so the destructor cannot close the same number again.
    int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0) return system_failure();
    return {};
}

}  // namespace velmora::platform
