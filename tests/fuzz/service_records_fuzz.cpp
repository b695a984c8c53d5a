// libFuzzer target over the strict readers of the service's records: the
// token reply with its profile, the credits, a failed texture reply, the
// texture reply's headers and the backup list. Beyond refusing cleanly:
// the strict reading accepts exactly the JSON texts that hold no member
// twice in one object, a record that is accepted carries what the text
// says, and whatever is accepted can be handed on to the page.
//
// Input: a selector byte, then the reply body (or header lines).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "native/common/json_nesting.hpp"
#include "native/cloud/credits.hpp"
#include "native/cloud/session.hpp"
#include "native/cloud/strict_json.hpp"
#include "native/texture/texture_errors.hpp"
#include "native/texture/texture_request.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

// The replace handler writes malformed UTF-8 as U+FFFD, where the library's default handler would
// throw. Callers discard the text: what they check is that writing it completes.
std::string for_page(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Members seen while parsing against members kept: equal exactly when no
// object names a member twice.
bool has_duplicate_member(std::string_view text) {
    // The parser reports a key event for each name it reads, while the finished object holds a
    // repeated name once: {"a":1,"a":2} gives 2 keys seen and 1 kept. The callback returns true
    // throughout, so it filters nothing out of the kept count.
    std::size_t keys_seen = 0;
    json value = json::parse(
        text.begin(), text.end(),
        [&](int, json::parse_event_t event, json&) {
            keys_seen += event == json::parse_event_t::key;
            return true;
        },
        false);
    // An explicit stack takes the place of recursion, so a deeply nested value does not use up the
    // call stack. The pointers stay valid because the value is not changed during the walk.
    std::size_t kept = 0;
    std::vector<const json*> todo{&value};
    while (!todo.empty()) {
        const json* v = todo.back();
        todo.pop_back();
        if (v->is_object()) kept += v->size();
        if (v->is_structured())
            for (const auto& child : *v) todo.push_back(&child);
    }
    return keys_seen != kept;
}

void check_strict(std::string_view text) {
    auto strict = parse_json_strict(text);
    json loose = json::parse(text.begin(), text.end(), nullptr, false);
    if (loose.is_discarded()) {
        require(!strict, "text that is not JSON is refused");
        return;
    }
    // The nesting check agrees with the value's own depth.
    std::size_t depth = 0;
    // Each entry pairs a value with the number of containers around it. For [[1]] the arrays sit
    // at levels 0 and 1, so the depth is 2, and the limits tried below, 2, 1, 1 and 3, fall on
    // both sides of the boundary. A bare number has depth 0.
    std::vector<std::pair<const json*, std::size_t>> todo{{&loose, 0}};
    while (!todo.empty()) {
        auto [v, level] = todo.back();
        todo.pop_back();
        if (!v->is_structured()) continue;
        depth = std::max(depth, level + 1);
        for (const auto& child : *v) todo.emplace_back(&child, level + 1);
    }
    // (The JSON library stops reading at a NUL; the check reads past it.)
    if (text.find('\0') == std::string_view::npos)
        for (std::size_t limit : {depth, depth - (depth > 0), std::size_t(1), std::size_t(3)})
            require(json_nesting_within(text, limit) == (depth <= limit), "the nesting check measures the value's depth",
                    std::to_string(depth) + " levels, limit " + std::to_string(limit));
    // Only texts that parse get here, so a strict refusal for any reason but a repeated member
    // fails the run.
    require(strict.has_value() == !has_duplicate_member(text),
            "strict reading refuses exactly the texts with a member given twice", strict ? "" : strict.error());
    if (strict) require(*strict == loose, "strict reading gives the value itself");
}

// The lookups with at throw when a member is missing, so a profile accepted without its id or
// display_name ends the run just as a wrong value does.
void check_profile(const UserProfile& user, const json& value) {
    require(json(user.id) == value.at("id") && json(user.display_name) == value.at("display_name"), "a profile keeps its names");
    // Absent and null both have to leave the field empty, while "" has to give a present, empty
    // string.
    for (auto [field, key] : {std::pair{&user.email, "email"}, std::pair{&user.image_url, "image_url"}}) {
        auto it = value.find(key);
        if (it == value.end() || it->is_null()) require(!field->has_value(), "a missing optional field stays absent");
        else require(field->has_value() && json(**field) == *it, "an optional field keeps its text");
    }
    (void)for_page(json::parse(user_profile_json(user).dump()));
}

void check_token(std::string_view text) {
    auto token = parse_token_response(text);
    if (!token) return;
    // This parse may throw: the reply was accepted, so it has to be JSON, and an exception here
    // counts as a failure.
    json value = json::parse(text);
    require(json(token->access_token) == value.at("access_token") && json(token->refresh_token) == value.at("refresh_token"),
            "a token reply keeps its tokens");
    check_profile(token->user, value.at("user"));
    (void)for_page(auth_status_json(AuthStatus{true, token->user}));
}

void check_credits(std::string_view text) {
    auto credits = parse_credits(text);
    if (!credits) return;
    json value = json::parse(text);
    for (auto [got, key] :
         {std::pair{credits->balance, "balance"}, std::pair{credits->lifetime_purchased, "lifetime_purchased"}}) {
        const json& v = value.at(key);
        require(v.is_number_integer(), "credits are whole numbers");
        // A number without a minus sign is held as unsigned. The test for got >= 0 is needed
        // because a wrapped value survives the cast: -1 turns back into 18446744073709551615 and
        // would compare equal to that text.
        require(v.is_number_unsigned() ? v.get<std::uint64_t>() == static_cast<std::uint64_t>(got) && got >= 0
                                       : v.get<std::int64_t>() == got,
                "credits keep their value");
    }
    (void)for_page(credits_json(*credits));
}

void check_texture_error(std::string_view text) {
    auto error = texture_error_for_code(text);
    bool known = false;
    // The walk relies on the codes running without gaps from 0 to ConversionFailed as the last
    // one. A code placed after it would not be reached, and the check on known would fail for it.
    for (int c = 0; c <= static_cast<int>(TextureErrorCode::ConversionFailed); ++c) {
        auto row = texture_error(static_cast<TextureErrorCode>(c));
        if (row.code == error.code) {
            require(row.operation_state == error.operation_state && row.message == error.message,
                    "a failed reply maps onto one row of the code table");
            known = true;
        }
    }
    require(known, "a failed reply always gives a code of the table");
    if (error.diagnostic) require(diagnostic_is_valid(*error.diagnostic), "only a valid diagnostic is passed on");
    (void)for_page(texture_error_json(error));
}

void check_headers(std::string_view text) {
    ReplyHeaders headers;
    for (std::size_t start = 0; start < text.size();) {
        // The clamp lets the last line end without a newline: in "a:1\nb:2" the second search
        // gives 7, the text's size, then start becomes 8 and the loop ends.
        std::size_t nl = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, nl - start);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
        start = nl + 1;
    }
    for (const auto& [name, value] : headers) {
        if (auto n = parse_header_u32(value)) {
            std::string_view digits = value;
            if (digits.starts_with('+')) digits.remove_prefix(1);
            // Read into 64 bits so that a 32-bit overflow shows: 4294967297 stays itself here,
            // whereas a wrapped reading would be 1. Since from_chars takes no leading plus, one is
            // removed first, and "++5" still fails.
            std::uint64_t wide = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
            require(ec == std::errc() && end == digits.data() + digits.size() && wide == *n,
                    "a header number is the decimal it spells", value);
        }
        (void)parse_header_float(value);
    }
    auto metadata = read_texture_headers(headers, "op-1");
    if (!metadata) return;
    require(metadata->width >= kMinTextureSize && metadata->width <= kMaxTextureSize && metadata->height >= kMinTextureSize &&
                metadata->height <= kMaxTextureSize,
            "announced sizes are in range");
    require(std::isfinite(metadata->confidence) && metadata->confidence >= 0 && metadata->confidence <= 1,
            "the confidence is a share");
    (void)check_png_content_type(headers);
}

// The nesting is bounded before anything else because the library's writer recurses once per
// level.
void check_backup_list(std::string_view text) {
    // The list goes to the page as the service sent it, once it is JSON.
    if (!json_nesting_within(text)) return;
    json value = json::parse(text, nullptr, false);
    if (!value.is_discarded()) (void)for_page(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 65536) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The remainder lets any byte select a reader. The ASCII digits '0' to '5' (48 to 53) give 0
    // to 5, so a seed file can name its case readably.
    switch (data[0] % 6) {
        case 0: check_strict(text); break;
        case 1: check_token(text); break;
        case 2: check_credits(text); break;
        case 3: check_texture_error(text); break;
        case 4: check_headers(text); break;
        default: check_backup_list(text); break;
    }
    return 0;
}
