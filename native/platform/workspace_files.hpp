#pragma once
// The program's own files inside a workspace (the editor's layout, the
// texture records, the game log, the backup's project id, licence notices).
// A workspace can come from anywhere (a cloned repository, an unpacked
// folder), so a link planted where one of these files belongs would make an
// ordinary save or load reach outside it. Every step from the workspace
// folder down is taken without following a link, and a link in the way is
// refused, never followed or replaced.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora::platform {

// The refusal of a link at `name`, the entry's path inside the workspace.
std::string workspace_link_refusal(std::string_view name);

// The refusal of a file longer than a reader takes.
std::string file_too_large_text(std::size_t limit);

// A folder of the workspace, held open: the files reached through it stay in
// it whatever is renamed or linked meanwhile.
class WorkspaceFolder {
public:
    // `relative` is "" for the workspace folder itself, or a "/"-separated
    // path below it, each component of which must be a folder and not a link.
    // With `create`, missing components are made. The error is the refusal
    // of a link, or the system's text.
    static Result<WorkspaceFolder> open(const std::filesystem::path& workspace, std::string_view relative, bool create = false);

    WorkspaceFolder(WorkspaceFolder&& other) noexcept;
    WorkspaceFolder& operator=(WorkspaceFolder&& other) noexcept;
    ~WorkspaceFolder();

    // The whole of file `name`: none when there is no such entry (or its
    // attributes cannot be read). A link is refused; a file longer than
    // `max_bytes` is refused with file_too_large_text, unread.
    Result<std::optional<std::string>> read(std::string_view name, std::size_t max_bytes) const;

    // Replace file `name` as write_file_atomically does, in this folder; a
    // link at `name` is refused.
    Result<void> replace(std::string_view name, std::string_view content) const;

    // Make `name` an empty file, created or truncated in place (its readers
    // may hold it open); a link at `name` is refused.
    Result<void> empty(std::string_view name) const;

private:
    WorkspaceFolder(int fd, std::string relative) : fd_(fd), relative_(std::move(relative)) {}
    std::string name_in_workspace(std::string_view name) const;

    int fd_ = -1;
    std::string relative_;
};

}  // namespace velmora::platform
