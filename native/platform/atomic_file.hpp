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
// untouched and no temporary file is left behind.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

// Same, marking a newly created file executable by whoever may read it (for
// desktop launchers).
Result<void> write_executable_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace velmora::platform
