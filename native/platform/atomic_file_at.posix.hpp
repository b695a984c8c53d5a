#pragma once
// The atomic write relative to an open folder, shared by the plain file
// writes and the workspace's own files (which reach their folder without
// following a link). Internal to native/platform/.
#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "native/common/result.hpp"

namespace velmora::platform::posix {

std::string errno_text(int error);

// An open descriptor, closed when it goes.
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
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Replace the entry `name` of the folder open as `dir_fd` by a new file
// holding `content`: a temporary file beside it, written, flushed, renamed
// over it, then the folder flushed. An existing file keeps its permission
// bits; a new one gets `new_file_mode` less the umask. When `link_refusal` is
// given, an entry that is a link is refused with that text and left as it
// is; otherwise a link at `name` is replaced by the file.
Result<void> replace_at(int dir_fd, const std::string& name, std::string_view content, mode_t new_file_mode,
                        const std::optional<std::string>& link_refusal);

// Remove the temporary files that killed writes of `name` left in the folder.
void remove_leftovers_at(int dir_fd, const std::string& name);

}  // namespace velmora::platform::posix
