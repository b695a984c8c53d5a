#include "native/platform/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include "native/platform/atomic_file_at.posix.hpp"

namespace velmora::platform {
namespace posix {
namespace {

constexpr std::size_t kSuffixDigits = 12;
constexpr std::string_view kTempExtension = ".tmp";

// ".<name>.<12 hex digits>.tmp": hidden, and named for its file so that the
// leftovers of one file are told apart from everything else in the folder.
std::string temp_prefix(const std::string& name) { return "." + name + "."; }

std::string temp_name_for(const std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (auto bits = random(); suffix.size() < kSuffixDigits; bits >>= 4) suffix += kDigits[bits & 0xF];
    return temp_prefix(name) + suffix + std::string(kTempExtension);
}

bool is_temp_name_of(std::string_view entry, const std::string& name) {
    const std::string prefix = temp_prefix(name);
    if (entry.size() != prefix.size() + kSuffixDigits + kTempExtension.size()) return false;
    if (!entry.starts_with(prefix) || !entry.ends_with(kTempExtension)) return false;
    for (char c : entry.substr(prefix.size(), kSuffixDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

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

enum class Attempt { done, temp_taken };

// One temporary file, written and renamed. A writer holds a lock on its
// temporary file until it has its name, which tells a live writer's file
// from a dead one's; in the moment between creating the file and locking it,
// a cleaner can still take it, and then the rename finds no file.
Result<Attempt> write_once(int dir_fd, const std::string& name, std::string_view content, mode_t mode, bool keep_mode) {
    std::string temp;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        temp = temp_name_for(name);
        raw = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (raw < 0 && errno != EEXIST) return fail_text(errno_text(errno));
    }
    if (raw < 0) return fail_text(errno_text(EEXIST));
    Fd fd(raw);
    auto discard = [&](std::string text) -> Result<Attempt> {
        ::unlinkat(dir_fd, temp.c_str(), 0);
        return fail_text(std::move(text));
    };

    ::flock(fd.get(), LOCK_EX);
    if (keep_mode && ::fchmod(fd.get(), mode) != 0) return discard(errno_text(errno));
    if (auto written = write_all(fd.get(), content); !written) return discard(written.error());
    if (::fsync(fd.get()) != 0) return discard(errno_text(errno));
    if (AtomicWriteSeam::before_rename) AtomicWriteSeam::before_rename();
    if (::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
        int error = errno;
        struct stat still {};
        if (error == ENOENT && ::fstatat(dir_fd, temp.c_str(), &still, AT_SYMLINK_NOFOLLOW) != 0) return Attempt::temp_taken;
        return discard(errno_text(error));
    }
    return Attempt::done;
}

}  // namespace

std::string errno_text(int error) { return std::system_category().message(error); }

Result<void> replace_at(int dir_fd, const std::string& name, std::string_view content, mode_t new_file_mode,
                        const std::optional<std::string>& link_refusal) {
    // An existing file keeps its permission bits; a new one gets the usual
    // bits less the umask, as open() would give it.
    mode_t mode = new_file_mode;
    bool keep_mode = false;
    struct stat existing {};
    if (::fstatat(dir_fd, name.c_str(), &existing, link_refusal ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
        if (S_ISLNK(existing.st_mode)) return fail_text(*link_refusal);
        if (S_ISDIR(existing.st_mode)) return fail_text(errno_text(EISDIR));
        mode = existing.st_mode & 07777;
        keep_mode = true;
    }

    for (int round = 0;; ++round) {
        auto attempt = VELMORA_TRY(write_once(dir_fd, name, content, mode, keep_mode));
        if (attempt == Attempt::done) break;
        if (round == 2) return fail_text(errno_text(ENOENT));
    }

    // Make the new name itself durable; a failure here loses nothing already
    // written, so it is not reported.
    ::fsync(dir_fd);
    remove_leftovers_at(dir_fd, name);
    return {};
}

void remove_leftovers_at(int dir_fd, const std::string& name) {
    int listing_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return;
    DIR* dir = ::fdopendir(listing_fd);
    if (!dir) {
        ::close(listing_fd);
        return;
    }
    std::vector<std::string> found;
    while (dirent* entry = ::readdir(dir))
        if (is_temp_name_of(entry->d_name, name)) found.emplace_back(entry->d_name);
    ::closedir(dir);

    for (const auto& leftover : found) {
        int raw = ::openat(dir_fd, leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (raw < 0) {
            // Not a file of ours to open (a link of that name, say): the name
            // is still ours.
            if (errno == ELOOP) ::unlinkat(dir_fd, leftover.c_str(), 0);
            continue;
        }
        Fd fd(raw);
        // Locked: a writer is filling it right now.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(dir_fd, leftover.c_str(), 0);
    }
}

}  // namespace posix

namespace {

Result<void> replace(const std::filesystem::path& requested, std::string_view content, mode_t new_file_mode) {
    std::error_code ec;
    std::filesystem::path target = requested;
    if (std::filesystem::is_symlink(requested, ec)) {
        target = std::filesystem::weakly_canonical(requested, ec);
        if (ec) return fail_text(ec.message());
    }
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    int raw = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (raw < 0) return fail_text(posix::errno_text(errno));
    posix::Fd dir_fd(raw);
    return posix::replace_at(dir_fd.get(), target.filename().string(), content, new_file_mode, std::nullopt);
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    return replace(path, content, 0666);
}

Result<void> write_executable_file_atomically(const std::filesystem::path& path, std::string_view content) {
    return replace(path, content, 0777);
}

void remove_atomic_write_leftovers(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    int raw = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (raw < 0) return;
    posix::Fd dir_fd(raw);
    posix::remove_leftovers_at(dir_fd.get(), path.filename().string());
}

}  // namespace velmora::platform
