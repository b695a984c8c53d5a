#include "native/common/unicode_text.hpp"

#include <cstdint>
#include <cstring>

namespace velmora {
namespace {

// Bytes of the longest start of a well-formed sequence at `i`, at least one:
// the maximal subpart that one U+FFFD stands for.
std::size_t maximal_subpart(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t k = 1;
    for (; k < n && i + k < s.size(); ++k) {
        unsigned char t = b(i + k);
        if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) break;
    }
    return k;
}

}  // namespace

std::optional<char32_t> decode_utf8_at(std::string_view s, std::size_t i, std::size_t& length) {
    length = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return c;
    std::size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0 || i + extra >= s.size()) return std::nullopt;
    char32_t cp = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    length = extra + 1;
    return cp;
}

bool is_valid_utf8(std::string_view text) {
    // Chat replies and engine lines are nearly all ASCII: eight bytes at a
    // time until one has its top bit set.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    for (std::size_t i = 0, len = 0; i < text.size(); i += len) {
        std::uint64_t word = 0;
        if (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), (word & kHighBits) == 0)) {
            len = 8;
            continue;
        }
        if (!decode_utf8_at(text, i, len)) return false;
    }
    return true;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0, len = 0;
    for (; begin < text.size(); begin += len) {
        auto cp = decode_utf8_at(text, begin, len);
        if (!cp || !is_unicode_space(*cp)) break;
    }
    // From the back, one character at a time: a character starts at the last
    // byte that is not a continuation byte, whatever malformed bytes lie ahead
    // of it, so this finds the same characters a walk from the front would.
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto cp = decode_utf8_at(text.substr(0, end), start, len);
        if (!cp || start + len != end || !is_unicode_space(*cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0, len = 0; i < bytes.size(); i += len) {
        // Runs of ASCII are copied whole.
        std::size_t ascii = i;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
        if (ascii > i) {
            out.append(bytes.substr(i, ascii - i));
            len = ascii - i;
            continue;
        }
        if (decode_utf8_at(bytes, i, len)) {
            out.append(bytes.substr(i, len));
        } else {
            out.append("\xEF\xBF\xBD");
            len = maximal_subpart(bytes, i);
        }
    }
    return out;
}

}  // namespace velmora
