/*
 * Parses text as exactly one JSON value, refusing repeated members, and reads typed members out of
 * the parsed object. A callback notes repeated names while the library builds the value; the
 * finding is raised only after parsing ends, so a syntax error takes precedence. The member
 * readers hand back a missing member or a wrong type as error text.
 */
#include "native/cloud/strict_json.hpp"

#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace velmora {

Result<json> parse_json_strict(std::string_view text) {
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;  // the first member given twice; "" is a name too
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case json::parse_event_t::key:
                // One set per open object keeps the scopes apart: {"a":{"a":1}} passes, while
                // {"a":1,"a":2} records `a`. Later repeats do not replace the first.
                if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second && !duplicate)
                    duplicate = parsed.get<std::string>();
                break;
            case json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            default: break;
        }
        // True keeps the value; returning false would drop it from the result.
        return true;
    };
    try {
        json value = json::parse(text.begin(), text.end(), watch);
        if (duplicate) return fail_text("duplicate field `" + *duplicate + "`");
        return value;
    } catch (const json::exception& e) {
        return fail_text(e.what());
    }
}

Result<std::string> required_string(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return fail_text(std::string("missing field `") + key + "`");
    if (!it->is_string()) return fail_text("invalid type: " + describe_json_value(*it) + ", expected a string");
    return it->get<std::string>();
}

Result<std::optional<std::string>> optional_string(const json& object, const char* key) {
    auto it = object.find(key);
    // An explicit null counts as absent, so both give an empty optional rather than an error.
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return fail_text("invalid type: " + describe_json_value(*it) + ", expected a string");
    return std::optional<std::string>(it->get<std::string>());
}

Result<std::int64_t> required_i64(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return fail_text(std::string("missing field `") + key + "`");
    // Unsigned must be tested first, because is_number_integer is also true for it:
    // 9223372036854775808 would otherwise wrap to a negative number instead of being refused.
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail_text("invalid value: integer `" + std::to_string(v) + "`, expected i64");
        return static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return fail_text("invalid type: " + describe_json_value(*it) + ", expected i64");
}

}  // namespace velmora
