#pragma once
// An exclusive lock on a folder, between processes and within one: one holder
// at a time, and a holder that dies, however it dies, lets go of it. A restore
// holds it on what it is changing, so that the next start can tell a restore
// that was cut off from one still running.
#include <filesystem>
#include <optional>

#include "native/common/result.hpp"

namespace velmora::platform {

class FolderLock {
public:
    // The lock on `folder`, waiting for the holder to let go (`wait`) or not:
    // none when another holder has it. The error is the system's text (a
    // missing folder's included).
    static Result<std::optional<FolderLock>> acquire(const std::filesystem::path& folder, bool wait);

    // Whether `folder` still names the locked folder: it may have been removed
    // (or removed and made again) between its opening and its locking.
    bool names(const std::filesystem::path& folder) const;

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace velmora::platform
