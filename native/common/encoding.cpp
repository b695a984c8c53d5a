/*
 * Converts bytes to base64, base64url and hexadecimal text, decodes base64, and supplies random
 * tokens and SHA-256 digests through OpenSSL. Both base64 encoders share one routine and differ in
 * alphabet and padding. The two token makers fill a buffer from the random source and encode it
 * for URLs; they differ in whether a failure is thrown or returned.
 */
#include "native/common/encoding.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace velmora {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::span<const std::uint8_t> bytes, const char* alphabet, bool pad) {
    std::string out;
    // Reserves the padded length, which unpadded output may not fill: 4 bytes reserve 8 characters
    // and use 6.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: `Man` is 0x4D616E, giving 19, 22,
        // 5, 46 and so `TWFu`.
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    // One byte left over fills two characters, the second ending in four zero bits: `M` becomes
    // `TQ`, or `TQ==` with padding.
    if (rest == 1) {
        std::uint32_t v = bytes[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        // Two bytes fill three characters, the last ending in two zero bits: `Ma` becomes `TWE`,
        // or `TWE=` with padding.
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        if (pad) out += '=';
    }
    return out;
}

}  // namespace

std::string random_url_token(std::size_t byte_count) {
    std::vector<std::uint8_t> bytes(byte_count);
    // Only a return of 1 means success; on anything else the buffer may still hold its initial
    // zeros and must not become a token.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("system random source failed");
    return base64url_encode_unpadded(bytes);
}

Result<std::string> try_random_url_token(std::size_t byte_count) {
    std::vector<std::uint8_t> bytes(byte_count);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return fail_text("random source: the system random source failed");
    return base64url_encode_unpadded(bytes);
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // High half first, so 0x4F gives `4f`.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, kStd, true); }
std::string base64url_encode_unpadded(std::span<const std::uint8_t> bytes) { return encode(bytes, kUrl, false); }

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    auto value_of = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // A multiple of four keeps text[i + k] in range below. Empty text passes and decodes to no
    // bytes.
    if (text.size() % 4 != 0) return fail_text("invalid base64 length");
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // `=` counts as padding only in the last two places of the last group; anywhere else
            // value_of refuses it.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pads;
            } else {
                // Nothing may follow a pad within the group: `TQ=A` fails here.
                if (pads) return fail_text("invalid base64 padding");
                v[k] = value_of(c);
                if (v[k] < 0) return fail_text("invalid base64 character");
            }
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // Each pad takes one byte off the group: `TWE=` gives two bytes, `TQ==` one.
        if (pads < 2) out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xff));
        if (pads < 1) out.push_back(static_cast<std::uint8_t>(n & 0xff));
    }
    return out;
}

std::vector<std::uint8_t> sha256(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> digest(SHA256_DIGEST_LENGTH);
    SHA256(bytes.data(), bytes.size(), digest.data());
    return digest;
}

}  // namespace velmora
