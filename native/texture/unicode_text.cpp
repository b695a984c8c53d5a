/*
 * Strict UTF-8 decoding, and a white space trim built on it. The trim works inward from both ends,
 * one code point at a time, and stops at the first that is malformed or not white space. Its
 * result is a view into the caller's text and must not outlive it, whereas ascii_lower returns a
 * copy.
 */
#include "native/texture/unicode_text.hpp"

namespace velmora {

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// `at` must be below text.size(), because the lead byte is read before any size check. `length` is
// written only on success.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t at, std::size_t& length) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    unsigned char lead = byte(0);
    std::size_t need;
    char32_t c;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        need = 1;
        c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        need = 2;
        c = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        need = 3;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() - at <= need) return std::nullopt;
    for (std::size_t k = 1; k <= need; ++k) {
        unsigned char b = byte(k);
        if ((b & 0xc0) != 0x80) return std::nullopt;
        // Each byte adds six bits: E2 80 83 goes 0x2, 0x80, 0x2003.
        c = (c << 6) | (b & 0x3f);
    }
    // Rejects overlong forms, values past the Unicode range and surrogates.
    if ((need == 2 && c < 0x800) || (need == 3 && (c < 0x10000 || c > 0x10ffff)) || (c >= 0xd800 && c <= 0xdfff))
        return std::nullopt;
    length = need + 1;
    return c;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        auto c = decode_utf8_at(text, begin, length);
        if (!c || !is_unicode_whitespace(*c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80 && end - start < 4) --start;
        std::size_t length = 0;
        auto c = decode_utf8_at(text, start, length);
        // The length test catches stray trailing bytes: in 20 80 the space decodes, but ends
        // before `end`.
        if (!c || start + length != end || !is_unicode_whitespace(*c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return out;
}

}  // namespace velmora
