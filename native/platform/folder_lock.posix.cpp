/*
 * Takes an flock on an opened folder and keeps it for as long as the descriptor stays open. A
 * successful acquire hands back the owning object, and closing its descriptor on destruction or
 * reassignment releases the lock. The caller can then use names to check that the path still leads
 * to the same folder.
 */
#include "native/platform/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace velmora::platform {

Result<std::optional<FolderLock>> FolderLock::acquire(const std::filesystem::path& folder, bool wait) {
    // Closed on exec: a child program started meanwhile (the engine, the game)
    // must not keep the lock after this process is gone.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail_text(std::system_category().message(errno));
    // Owns the descriptor from here, so the returns below without the lock close it.
    FolderLock lock(fd);
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return std::optional<FolderLock>(std::move(lock));
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return std::optional<FolderLock>();
        return fail_text(std::system_category().message(errno));
    }
}

bool FolderLock::names(const std::filesystem::path& folder) const {
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) != 0 || ::lstat(folder.c_str(), &named) != 0) return false;
    // Device and inode together identify a folder; because of lstat, a link put at the path does
    // not match.
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino && held.st_nlink > 0;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora::platform
