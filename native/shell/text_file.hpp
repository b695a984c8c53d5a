#pragma once
// Whole-file text reads for the back end's own files.
#include <filesystem>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora {

// Whether the file's attributes can be read at all; a file that cannot is
// treated as absent by its readers.
bool file_attributes_readable(const std::filesystem::path& path);

// The whole file as text, which must be valid UTF-8 and at most `max_bytes`
// long. The error is the system's text, "stream did not contain valid UTF-8",
// or "the file is larger than {max_bytes} bytes" (nothing past the limit is
// read).
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace velmora
