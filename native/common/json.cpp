/*
 * Scalars are shown with their value through dump(), while arrays and objects are named by kind
 * alone, so nested content is never written out.
 */
#include "native/common/json.hpp"

namespace velmora {

std::string describe_json_value(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "boolean `" + value.dump() + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case json::value_t::number_float: return "floating point `" + value.dump() + "`";
        // dump() already adds the double quotes and escapes, hence no backticks here.
        case json::value_t::string: return "string " + value.dump();
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace velmora
