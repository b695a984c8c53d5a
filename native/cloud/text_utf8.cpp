/*
 * Turns bytes into valid UTF-8 by copying well-formed sequences and putting U+FFFD in place of
 * broken ones. The decoder copies ASCII runs whole, then asks valid_sequence about the byte that
 * stopped it; on 0, invalid_run says how far to skip. Both helpers apply the same lead-byte rules,
 * so a change to the ranges in one must be made in the other.
 */
#include "native/cloud/text_utf8.hpp"

#include <cstdint>

#include "native/common/unicode_text.hpp"

namespace velmora {
namespace {

// Length of the valid sequence at `i` (0 when invalid), with its code point.
std::size_t valid_sequence(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t n;
    // These bounds apply to the second byte only; later ones take the full 80 to BF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F a
        // surrogate.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        // F0 followed by less than 90 is overlong; F4 followed by more than 8F lies past U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size()) return 0;
        std::uint8_t t = b(i + k);
        std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (t < l || t > h) return 0;
        // Each trailing byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (t & 0x3F);
    }
    return n;
}

// Bytes of the longest prefix of a valid sequence at `i` (at least 1): one
// U+FFFD replaces exactly that much.
std::size_t invalid_run(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t c = b(i);
    std::size_t n;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return 1;
    // Starting at 1 guarantees progress. For E2 82 41 the run is 2, so the output is one U+FFFD
    // and then `A`, which is read again as a character of its own.
    std::size_t k = 1;
    for (; k < n && i + k < s.size(); ++k) {
        std::uint8_t t = b(i + k);
        std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (t < l || t > h) break;
    }
    return k;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Fast path over ASCII.
        std::size_t start = i;
        while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) < 0x80) ++i;
        out.append(bytes.substr(start, i - start));
        if (i >= bytes.size()) break;
        char32_t cp;
        if (std::size_t n = valid_sequence(bytes, i, cp)) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += invalid_run(bytes, i);
        }
    }
    return out;
}

}  // namespace velmora
