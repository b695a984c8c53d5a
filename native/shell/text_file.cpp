#include "native/shell/text_file.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace velmora {
namespace {

// The first bytes a well-formed sequence led by `lead` may continue with
// (overlong forms, surrogates and code points past U+10FFFF are excluded);
// length 0 for a byte that cannot lead.
struct Lead {
    std::size_t length;
    unsigned char low, high;
};

Lead lead_of(unsigned char lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes at the start of `bytes` form a valid sequence (`valid`), or
// else the maximal prefix of one that could have been valid (at least 1).
std::size_t scan(std::string_view bytes, bool& valid) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    Lead lead = lead_of(b(0));
    valid = false;
    if (lead.length == 0) return 1;
    if (lead.length == 1) {
        valid = true;
        return 1;
    }
    std::size_t i = 1;
    for (; i < lead.length && i < bytes.size(); ++i) {
        unsigned char low = i == 1 ? lead.low : 0x80, high = i == 1 ? lead.high : 0xBF;
        if (b(i) < low || b(i) > high) return i;
    }
    valid = i == lead.length;
    return i;
}

}  // namespace

bool file_attributes_readable(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status);
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        bool valid;
        std::size_t length = scan(bytes, valid);
        if (!valid) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        bool valid;
        std::size_t length = scan(bytes, valid);
        // One replacement character per maximal ill-formed prefix, as the
        // Unicode standard recommends.
        if (valid)
            out.append(bytes.substr(0, length));
        else
            out += "\xEF\xBF\xBD";
        bytes.remove_prefix(length);
    }
    return out;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return fail_text(std::system_category().message(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    // A folder opens but cannot be read (EISDIR), which ferror reports here.
    if (std::ferror(file.get())) return fail_text(std::system_category().message(errno ? errno : EIO));
    if (!is_valid_utf8(text)) return fail_text("stream did not contain valid UTF-8");
    return text;
}

}  // namespace velmora
