#include "native/cloud/device_id.hpp"

#include <array>
#include <vector>

#include "native/common/encoding.hpp"
#include "native/common/unicode_text.hpp"
#include "native/platform/file_access.hpp"

namespace velmora {
namespace {

// Part of every identifier: changing it changes every device's id.
constexpr std::string_view kTag = "velmora-device-id-1";
static_assert(kTag.size() == 19);

// Identifier files are a line long; anything bigger is not one.
constexpr std::size_t kMaxRead = 4096;

// The first line of a small regular file, or none. Opened without blocking
// and never waiting on a pipe or device, so that a strange file in one of
// these places cannot hold the sign-in.
std::optional<std::string> read_identifier_file(const std::filesystem::path& path) {
    auto read = platform::read_regular_file_start(path, kMaxRead);
    if (!read) return std::nullopt;
    std::string text = std::move(*read);
    if (!is_valid_utf8(text)) return std::nullopt;
    auto line_feed = text.find('\n');
    if (line_feed != std::string::npos) text.resize(line_feed);
    return text;
}

}  // namespace

bool is_placeholder_identifier(std::string_view trimmed) {
    static const std::array<std::string_view, 17> placeholders = {
        "0",
        "00",
        "na",
        "n/a",
        "none",
        "unknown",
        "00000000",
        "0123456789",
        "1234567890",
        "serialnumber",
        "not specified",
        "not available",
        "default string",
        "0000000000000000",
        "ffffffffffffffff",
        "system serial number",
        "to be filled by o.e.m.",
    };
    std::string lower(trimmed);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (auto p : placeholders)
        if (lower == p) return true;
    return false;
}

std::optional<std::string> compute_device_id(const DeviceIdSources& sources) {
    std::vector<std::string> candidates;
    for (const auto* path : {&sources.board_serial, &sources.product_uuid, &sources.machine_id})
        if (auto text = read_identifier_file(*path)) candidates.push_back(std::move(*text));
    for (const auto& candidate : candidates) {
        std::string trimmed(trim_unicode_space(candidate));
        if (trimmed.empty() || is_placeholder_identifier(trimmed)) continue;
        std::string input = std::string(kTag) + "|" + trimmed;
        return hex_lower(sha256(input));
    }
    return std::nullopt;
}

}  // namespace velmora
