#include "native/platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace velmora::platform {
namespace {

std::string errno_text(int error) { return std::system_category().message(error); }

std::string temp_name_for(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (auto bits = random(); suffix.size() < 12; bits >>= 4) suffix += kDigits[bits & 0xF];
    return "." + target.filename().string() + "." + suffix + ".tmp";
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

Result<void> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail_text(errno_text(errno));
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> replace(const std::filesystem::path& requested, std::string_view content, mode_t new_file_mode) {
    std::error_code ec;
    std::filesystem::path target = requested;
    if (std::filesystem::is_symlink(requested, ec)) {
        target = std::filesystem::weakly_canonical(requested, ec);
        if (ec) return fail_text(ec.message());
    }
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";

    // An existing file keeps its permission bits; a new one gets the usual
    // bits less the umask, as open() would give it.
    mode_t mode = new_file_mode;
    bool keep_mode = false;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return fail_text(errno_text(EISDIR));
        mode = existing.st_mode & 07777;
        keep_mode = true;
    }

    std::filesystem::path temp;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        temp = dir / temp_name_for(target);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (raw < 0 && errno != EEXIST) return fail_text(errno_text(errno));
    }
    if (raw < 0) return fail_text(errno_text(EEXIST));
    Fd fd(raw);
    auto discard = [&](std::string text) -> Result<void> {
        ::unlink(temp.c_str());
        return fail_text(std::move(text));
    };

    if (keep_mode && ::fchmod(fd.get(), mode) != 0) return discard(errno_text(errno));
    if (auto written = write_all(fd.get(), content); !written) return discard(written.error());
    if (::fsync(fd.get()) != 0) return discard(errno_text(errno));
    if (::close(fd.release()) != 0) return discard(errno_text(errno));
    if (::rename(temp.c_str(), target.c_str()) != 0) return discard(errno_text(errno));

    // Make the new name itself durable; a failure here loses nothing already
    // written, so it is not reported.
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return {};
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    return replace(path, content, 0666);
}

Result<void> write_executable_file_atomically(const std::filesystem::path& path, std::string_view content) {
    return replace(path, content, 0777);
}

}  // namespace velmora::platform
