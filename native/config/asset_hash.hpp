#pragma once
// The key hash shared by the build-time table generator and the lookup; both
// sides must agree bit for bit.
#include <cstdint>
#include <string_view>

namespace velmora::asset_hash {

constexpr std::uint64_t fnv1a(std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

constexpr std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

constexpr std::uint64_t bucket_of(std::uint64_t key_hash, std::uint64_t bucket_count) { return mix(key_hash) % bucket_count; }

constexpr std::uint64_t slot_of(std::uint64_t key_hash, std::uint32_t seed, std::uint64_t slot_count) {
    return mix(key_hash ^ (std::uint64_t(seed) * 0x9e3779b97f4a7c15ull + 1)) % slot_count;
}

}  // namespace velmora::asset_hash
