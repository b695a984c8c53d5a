/*
 * Gathers a whole file in 64 KiB blocks, holding the total to the caller's limit as it grows, and
 * returns it only if the read ended without an error and the bytes are valid UTF-8.
 */
#include "native/shell/text_file.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "native/common/unicode_text.hpp"
#include "native/platform/workspace_files.hpp"

namespace velmora {

bool file_attributes_readable(const std::filesystem::path& path) {
    std::error_code ec;
    // Links are followed, so a link whose target is gone counts as unreadable.
    auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status);
}

Result<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t max_bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return fail_text(std::system_category().message(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, got);
        if (text.size() > max_bytes) return fail_text(platform::file_too_large_text(max_bytes));
        // A short block means either the end of the file or a read error; the ferror test below
        // tells them apart.
        if (got < sizeof buffer) break;
    }
    // A folder opens but cannot be read (EISDIR), which ferror reports here.
    if (std::ferror(file.get())) return fail_text(std::system_category().message(errno ? errno : EIO));
    if (!is_valid_utf8(text)) return fail_text("stream did not contain valid UTF-8");
    return text;
}

}  // namespace velmora
