#pragma once
// Replacing a file's whole content so that a crash or a full disk never leaves
// it truncated: the text goes to a fresh file beside it, is flushed to disk,
// and only then takes the old file's name.
#include <filesystem>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora::platform {

// Write `content` as the whole file at `path` (created or replaced). A link at
// `path` is followed, as an in-place write would; an existing file keeps its
// permission bits. The error is the system's text; the old content is then
// untouched and no temporary file is left behind. Temporary files that earlier
// writes of the same file left behind (a process killed mid-write) are removed
// once the new content is in place.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

// Same, marking a newly created file executable by whoever may read it (for
// desktop launchers).
Result<void> write_executable_file_atomically(const std::filesystem::path& path, std::string_view content);

// Remove what killed writes of `path` left beside it. A temporary file that a
// live writer is still filling is left alone. Best effort: nothing is
// reported.
void remove_atomic_write_leftovers(const std::filesystem::path& path);

// Where tests stop a writer as a crash would: when set, called after the
// temporary file is written and flushed and before it takes the file's name.
// Nothing in the program sets it.
struct AtomicWriteSeam {
    static inline void (*before_rename)() = nullptr;
};

}  // namespace velmora::platform
