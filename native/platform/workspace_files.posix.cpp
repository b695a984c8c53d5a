/*
 * Reaches files in a workspace through open folder descriptors instead of full paths.
 * WorkspaceFolder::open walks down one component at a time, opening each relative to the folder
 * before it, and the resulting object owns the last descriptor until it is destroyed or moved
 * from. Reading, replacing and emptying then name a bare entry in that folder. A link is refused
 * with a text that gives the entry's path inside the workspace, which is why the walked path is
 * kept beside the descriptor.
 */
#include "native/platform/workspace_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "native/platform/atomic_file_at.posix.hpp"

namespace velmora::platform {
namespace {

using posix::errno_text;
using posix::Fd;

// Looks at the entry itself: without AT_SYMLINK_NOFOLLOW the target would be described and no link
// ever seen. An entry that is missing or cannot be examined counts as no link.
bool is_link_at(int dir_fd, const char* name) {
    struct stat st {};
    return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::string workspace_link_refusal(std::string_view name) {
    return std::string(name) + " is a link; Velmora AI writes only its own files inside the workspace";
}

std::string file_too_large_text(std::size_t limit) { return "the file is larger than " + std::to_string(limit) + " bytes"; }

Result<WorkspaceFolder> WorkspaceFolder::open(const std::filesystem::path& workspace, std::string_view relative, bool create) {
    // The workspace folder itself is the one the user chose, by its
    // canonical path; only what lies below it is the program's to check.
    int raw = ::open(workspace.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (raw < 0) return fail_text(errno_text(errno));
    Fd at(raw);
    std::string walked;
    while (!relative.empty()) {
        auto slash = relative.find('/');
        std::string part(relative.substr(0, slash));
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        // Leading, doubled and trailing slashes give empty parts, so "a//b/" walks a, then b, and
        // is remembered as "a/b".
        if (part.empty()) continue;
        walked += walked.empty() ? part : "/" + part;
        // EEXIST is no failure here: whatever already has the name is judged by the open below,
        // which takes only a real folder.
        if (create && ::mkdirat(at.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return fail_text(errno_text(errno));
        int next = ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved first, because the link check makes a system call that may overwrite errno.
            int error = errno;
            // A link to a folder fails as "not a directory" under O_NOFOLLOW.
            if (is_link_at(at.get(), part.c_str())) return fail_text(workspace_link_refusal(walked));
            return fail_text(errno_text(error));
        }
        at.reset(next);
    }
    // Ownership of the descriptor passes to the new object, whose destructor closes it.
    return WorkspaceFolder(at.release(), std::move(walked));
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
WorkspaceFolder::WorkspaceFolder(WorkspaceFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), relative_(std::move(other.relative_)) {}

WorkspaceFolder& WorkspaceFolder::operator=(WorkspaceFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        relative_ = std::move(other.relative_);
    }
    return *this;
}

WorkspaceFolder::~WorkspaceFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::string WorkspaceFolder::name_in_workspace(std::string_view name) const {
    return relative_.empty() ? std::string(name) : relative_ + "/" + std::string(name);
}

Result<std::optional<std::string>> WorkspaceFolder::read(std::string_view name, std::size_t max_bytes) const {
    const std::string entry(name);
    struct stat st {};
    if (::fstatat(fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::optional<std::string>();
    if (S_ISLNK(st.st_mode)) return fail_text(workspace_link_refusal(name_in_workspace(name)));
    // Not blocking: a pipe planted under the name must not hang the reader.
    int raw = ::openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0) {
        int error = errno;
        // The entry was no link a moment ago; ELOOP means one took its place before the open.
        if (error == ELOOP) return fail_text(workspace_link_refusal(name_in_workspace(name)));
        return fail_text(errno_text(error));
    }
    Fd fd(raw);
    // Asked again of the open descriptor: type and size must be those of the file being read, not
    // of what had the name earlier.
    if (::fstat(fd.get(), &st) != 0) return fail_text(errno_text(errno));
    if (S_ISDIR(st.st_mode)) return fail_text(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail_text(errno_text(EINVAL));
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail_text(file_too_large_text(max_bytes));

    // The file may grow while it is read: never more than the limit and a byte.
    std::string text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    for (;;) {
        // The buffer is full, so it grows to see whether more follows. With a limit of 10 and a
        // 10-byte file, it grows to 11 and the next read returns 0: the file is accepted. Had a
        // byte been added meanwhile, 11 would be filled and the file refused.
        if (have == text.size()) {
            if (text.size() > max_bytes) return fail_text(file_too_large_text(max_bytes));
            text.resize(std::min<std::size_t>(max_bytes + 1, text.size() + 65536));
        }
        ssize_t got = ::read(fd.get(), text.data() + have, text.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail_text(errno_text(errno));
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    // Cuts off the unused room, also when the file shrank during the read.
    text.resize(have);
    if (text.size() > max_bytes) return fail_text(file_too_large_text(max_bytes));
    return std::optional<std::string>(std::move(text));
}

Result<void> WorkspaceFolder::replace(std::string_view name, std::string_view content) const {
    // The refusal is worded here because the call gets only the descriptor and the bare name, not
    // the path inside the workspace.
    return posix::replace_at(fd_, std::string(name), content, 0666, workspace_link_refusal(name_in_workspace(name)));
}

Result<void> WorkspaceFolder::empty(std::string_view name) const {
    const std::string entry(name);
    if (is_link_at(fd_, entry.c_str())) return fail_text(workspace_link_refusal(name_in_workspace(name)));
    // Opened without O_TRUNC, so that nothing is cut before the check below has shown a regular
    // file.
    int raw = ::openat(fd_, entry.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (raw < 0) {
        int error = errno;
        if (error == ELOOP) return fail_text(workspace_link_refusal(name_in_workspace(name)));
        return fail_text(errno_text(error));
    }
    Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_text(errno_text(errno));
    if (!S_ISREG(st.st_mode)) return fail_text(errno_text(EINVAL));
    if (::ftruncate(fd.get(), 0) != 0) return fail_text(errno_text(errno));
    // Closed by hand so that a failure is reported; release() first, or the Fd would close the
    // descriptor a second time.
    if (::close(fd.release()) != 0) return fail_text(errno_text(errno));
    return {};
}

}  // namespace velmora::platform
