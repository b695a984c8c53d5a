#include "native/backup/text_rules.hpp"

#include <cstdint>
#include <optional>

namespace velmora::backup_text {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 if it
// is not one (overlong forms, surrogates and values past U+10FFFF refused).
std::size_t sequence_length(std::string_view text, char32_t* out = nullptr) {
    if (text.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = b(0);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) { if (out) *out = c; return 1; }
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (text.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (out) *out = cp;
    return n;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::optional<std::string_view> name_extension(std::string_view name) {
    if (name == "..") return std::nullopt;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        std::size_t n = sequence_length(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

std::string_view trim_unicode_space(std::string_view text) {
    for (;;) {
        char32_t cp;
        std::size_t n = sequence_length(text, &cp);
        if (n == 0 || !is_space(cp)) break;
        text.remove_prefix(n);
    }
    for (;;) {
        // Find the start of the last character.
        std::size_t start = text.size();
        while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
        if (start == 0) {
            if (text.empty()) break;
        } else {
            --start;
        }
        char32_t cp;
        std::size_t n = sequence_length(text.substr(start), &cp);
        if (n == 0 || start + n != text.size() || !is_space(cp)) break;
        text.remove_suffix(n);
    }
    return text;
}

}  // namespace velmora::backup_text
