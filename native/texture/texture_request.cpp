/*
 * Checks both sides of the exchange with the texture generator: it normalises and validates the
 * arguments into a JSON body, and validates the reply's headers into TextureMetadata. The
 * functions keep no state, and the first check that fails decides the error text. The operation id
 * links the two sides, since the id put into the body must come back unchanged in the reply.
 */
#include "native/texture/texture_request.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "native/common/ascii_text.hpp"
#include "native/common/unicode_text.hpp"

namespace velmora {
namespace {

// Compared after trimming and lower-casing, so " Item " is accepted as "item".
constexpr std::string_view kCategories[] = {"item", "entity", "block", "armor", "other"};

// Expects text that is already trimmed and lower-cased. "ruby_sword" passes; "2x_sword" fails
// because the first character must be a letter.
bool valid_texture_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    if (!(name[0] >= 'a' && name[0] <= 'z')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Control characters other than the white-space ones (tab to carriage return
// and NEL) are refused. The text is valid UTF-8 (it came as JSON).
bool has_forbidden_control(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        auto c = decode_utf8_at(text, at, length);
        if (!c) {
            // A byte that does not decode is stepped over by one, so the loop still reaches the
            // end.
            ++at;
            continue;
        }
        char32_t v = *c;
        // Covers 0x00 to 0x1f, and DEL with the range up to 0x9f. A line feed, 0x0a, is a control
        // but also white space and passes; 0x1b is refused.
        bool control = v <= 0x1f || (v >= 0x7f && v <= 0x9f);
        bool white = (v >= 0x09 && v <= 0x0d) || v == 0x85;
        if (control && !white) return true;
        at += length;
    }
    return false;
}

// The id is not trimmed or lower-cased, because it is later compared byte for byte with the reply;
// a stray space makes it invalid.
bool valid_operation_id(std::string_view id) {
    if (id.size() < 16 || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Tab and printable ASCII pass. The cast makes bytes from 0x80 up compare as 128 to 255 even where
// char is signed, so they fail the upper bound.
bool header_bytes_ok(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b <= 0x7e);
    });
}

// HTTP header names are case-insensitive, so "content-type" must match "Content-Type".
bool same_name(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// Gives the first match, or null when there is none. The pointer refers into `headers` and is
// valid only while that list lives unchanged.
const std::string* find_header(const ReplyHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return &value;
    return nullptr;
}

bool all_digits(std::string_view s) {
    // The empty test is needed because all_of is true for an empty range.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Both limits are themselves allowed.
Result<void> check_texture_size(std::uint32_t size) {
    if (size < kMinTextureSize || size > kMaxTextureSize)
        return fail_text("texture dimensions must be from " + std::to_string(kMinTextureSize) + " to " +
                         std::to_string(kMaxTextureSize));
    return {};
}

Result<json> validate_texture_request(std::string_view category, std::string_view name, std::string_view description,
                                      std::string_view operation_id, std::optional<std::uint32_t> requested_width,
                                      std::optional<std::uint32_t> requested_height) {
    std::string cat = ascii_lower(trim_unicode_space(category));
    if (std::find(std::begin(kCategories), std::end(kCategories), cat) == std::end(kCategories))
        return fail_text("invalid texture category");
    std::string texture_name = ascii_lower(trim_unicode_space(name));
    if (!valid_texture_name(texture_name)) return fail_text("invalid texture name");
    // A view into the caller's text, copied when the body is built. Its letter case is kept,
    // unlike that of category and name.
    std::string_view desc = trim_unicode_space(description);
    if (desc.empty()) return fail_text("a texture description is required");
    // The limit counts bytes after trimming, not characters: 300 two-byte letters fill it exactly.
    if (desc.size() > 600) return fail_text("the texture description is too long");
    if (has_forbidden_control(desc)) return fail_text("the texture description contains invalid characters");
    if (!valid_operation_id(operation_id)) return fail_text("invalid texture operation id");
    // A width without a height, or the reverse, is refused here, so the size checks below see both
    // or neither.
    if (requested_width.has_value() != requested_height.has_value())
        return fail_text("texture width and height must be supplied together");
    if (requested_width) VELMORA_TRY_VOID(check_texture_size(*requested_width));
    if (requested_height) VELMORA_TRY_VOID(check_texture_size(*requested_height));

    json body = json::object();
    body["category"] = cat;
    body["name"] = texture_name;
    body["description"] = std::string(desc);
    body["operation_id"] = std::string(operation_id);
    // Without a requested size the two members are left out of the body rather than sent as null.
    if (requested_width && requested_height) {
        body["requested_width"] = *requested_width;
        body["requested_height"] = *requested_height;
    }
    return body;
}

Result<void> check_png_content_type(const ReplyHeaders& headers) {
    const std::string* value = find_header(headers, "Content-Type");
    // The match is exact and case-sensitive: "image/PNG" or a value with parameters after
    // "image/png" is refused.
    if (!value || !header_bytes_ok(*value) || *value != "image/png")
        return fail_text("the texture generator returned an invalid image type");
    return {};
}

// Tells a missing header ("incomplete") from one with forbidden bytes ("invalid"). An empty value
// passes here and is left for the number parsers to refuse.
Result<std::string> texture_header_value(const ReplyHeaders& headers, std::string_view name) {
    const std::string* value = find_header(headers, name);
    if (!value) return fail_text("the texture generator returned incomplete metadata");
    if (!header_bytes_ok(*value)) return fail_text("the texture generator returned invalid metadata");
    return *value;
}

std::optional<std::uint32_t> parse_header_u32(std::string_view text) {
    // from_chars takes no leading plus, so one is removed: "+64" gives 64, while "++64", "-1" and
    // " 64" fail the digit test.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (!all_digits(text)) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 4294967296 is one past the 32-bit range; from_chars reports it and the result is nullopt,
    // not a wrapped value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Strips the sign, checks the grammar by hand, converts, then puts the sign back. "-.5e1" has no
// whole digits, one fraction digit and one exponent digit; it is converted as "0.5e1" to 5 and
// returned as -5.
std::optional<double> parse_header_float(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::string lower = ascii_lower(text);
    // Infinity and NaN count as readable numbers here; read_texture_headers refuses them
    // afterwards as invalid confidence rather than invalid metadata.
    if (lower == "inf" || lower == "infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
    // digits [. digits] | . digits, then an optional exponent with digits.
    std::size_t at = 0;
    // Moves `at` past a run of digits and returns its length, which may be 0.
    auto digits = [&] {
        std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - start;
    };
    std::size_t whole = digits();
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        fraction = digits();
    }
    // One digit on either side of the point is enough, so ".5" passes and "." does not.
    if (whole + fraction == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        // An exponent mark needs digits after it: "1e" and "1e+" are refused.
        if (digits() == 0) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    double value = 0;
    std::string normal(text);
    // front() is valid because at least one digit has been found by now.
    if (normal.front() == '.') normal.insert(normal.begin(), '0');
    auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (end != normal.data() + normal.size()) return std::nullopt;
    // Out-of-range values round to infinity or zero, as a decimal reader does.
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves `value` untouched when out of range, so the exponent's sign decides:
        // "1e-400" becomes 0 and "1e400" becomes infinity.
        std::size_t e = lower.find('e');
        bool tiny = e != std::string::npos && lower.find('-', e) != std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Each missing or malformed header returns at once with its own error, and the metadata is filled
// in after the last check, so no partly read record gets out.
Result<TextureMetadata> read_texture_headers(const ReplyHeaders& headers, std::string_view operation_id) {
    TextureMetadata metadata;
    auto width = parse_header_u32(VELMORA_TRY(texture_header_value(headers, "x-texture-width")));
    if (!width) return fail_text("the texture generator returned invalid metadata");
    auto height = parse_header_u32(VELMORA_TRY(texture_header_value(headers, "x-texture-height")));
    if (!height) return fail_text("the texture generator returned invalid metadata");
    auto in_range = [](std::uint32_t v) { return v >= kMinTextureSize && v <= kMaxTextureSize; };
    if (!in_range(*width) || !in_range(*height)) return fail_text("the texture generator returned invalid dimensions");
    auto confidence = parse_header_float(VELMORA_TRY(texture_header_value(headers, "x-texture-confidence")));
    if (!confidence) return fail_text("the texture generator returned invalid metadata");
    // NaN is neither below 0 nor above 1, so without the finite test it would pass as a
    // confidence. 0 and 1 themselves are accepted.
    if (!std::isfinite(*confidence) || *confidence < 0.0 || *confidence > 1.0)
        return fail_text("the texture generator returned invalid confidence");
    // Exact comparison, so a reply that belongs to another operation is not taken for this one.
    if (VELMORA_TRY(texture_header_value(headers, "x-operation-id")) != operation_id)
        return fail_text("the texture generator returned the wrong operation id");
    metadata.width = *width;
    metadata.height = *height;
    metadata.confidence = *confidence;
    return metadata;
}

}  // namespace velmora
