#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace velmora {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// How a value looks in a type-mismatch message ("invalid type: integer `5`,
// expected a string"), in the same words the page has always been shown.
std::string describe_json_value(const json& value);

}  // namespace velmora
