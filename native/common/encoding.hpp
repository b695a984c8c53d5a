#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/result.hpp"

namespace velmora {

// Random bytes from the system's source as base64url without padding:
// 32 bytes give 43 characters, 24 bytes give 32.
std::string random_url_token(std::size_t byte_count);
// The same, with a failing random source reported as "random source: {}"
// instead of thrown: a predictable value is never returned.
Result<std::string> try_random_url_token(std::size_t byte_count);

// Lower-case hexadecimal of bytes.
std::string hex_lower(std::span<const std::uint8_t> bytes);
inline std::string hex_lower(std::string_view bytes) {
    return hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode_unpadded(std::span<const std::uint8_t> bytes);
// Standard alphabet with padding; whitespace is not accepted.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

std::vector<std::uint8_t> sha256(std::span<const std::uint8_t> bytes);
inline std::vector<std::uint8_t> sha256(std::string_view bytes) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace velmora
