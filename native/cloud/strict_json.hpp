#pragma once
// Reading service replies as records: the whole text must be one JSON value,
// and a member given twice in one object is an error rather than "the last
// one wins".
#include <cstdint>
#include <string>
#include <string_view>

#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

Result<json> parse_json_strict(std::string_view text);

// Member readers for records: "missing field `x`", "invalid type: ...".
Result<std::string> required_string(const json& object, const char* key);
Result<std::optional<std::string>> optional_string(const json& object, const char* key);
Result<std::int64_t> required_i64(const json& object, const char* key);

}  // namespace velmora
