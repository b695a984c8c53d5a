/*
 * Checks a page's arguments against a command's row and holds the ones that pass.
 * read_command_args takes the row's keys in order, copies each accepted value into a new object
 * and stops at the first it must refuse; the CommandArgs readers then look values up there without
 * checking again. Keys the row does not declare are ignored.
 */
#include "native/app/command.hpp"

namespace velmora {
namespace {

const char* expected_for(ArgKind kind) {
    switch (kind) {
        case ArgKind::Text:
        case ArgKind::OptionalText: return "a string";
        case ArgKind::OptionalNumber: return "a number";
        case ArgKind::List: return "a sequence";
        // The kinds that land here pass has_type with any value, so this text is never part of a
        // type rejection.
        default: return "any valid JSON value";
    }
}

bool has_type(ArgKind kind, const json& value) {
    switch (kind) {
        case ArgKind::Text:
        case ArgKind::OptionalText: return value.is_string();
        case ArgKind::OptionalNumber: return value.is_number();
        case ArgKind::List: return value.is_array();
        default: return true;
    }
}

bool is_optional(ArgKind kind) {
    return kind == ArgKind::OptionalText || kind == ArgKind::OptionalNumber || kind == ArgKind::OptionalJson;
}

}  // namespace

Result<CommandArgs> read_command_args(const CommandRow& row, const json& args) {
    json values = json::object();
    auto rejected = [&](std::string_view key, const std::string& cause) {
        return fail_text("invalid args `" + std::string(key) + "` for command `" + std::string(row.name) + "`: " + cause);
    };
    for (const auto& arg : row.args) {
        const std::string key(arg.key);
        const json* value = nullptr;
        // Arguments that are not an object count as having no keys, so a row with only optional
        // keys still passes.
        if (args.is_object()) {
            auto it = args.find(key);
            if (it != args.end()) value = &*it;
        }
        if (!value) {
            if (is_optional(arg.kind)) continue;
            return rejected(key, "command " + std::string(row.name) + " missing required key " + key);
        }
        // A null for an optional key is left out, like a missing one. For Text or List it falls
        // through to the type check, which refuses it.
        if (value->is_null()) {
            if (is_optional(arg.kind)) continue;
            if (arg.kind == ArgKind::Json) {
                values[key] = nullptr;
                continue;
            }
        }
        if (!has_type(arg.kind, *value))
            return rejected(key, "invalid type: " + describe_json_value(*value) + ", expected " + expected_for(arg.kind));
        values[key] = *value;
    }
    return CommandArgs(std::move(values));
}

// The reference points into this object, so it must not outlive it; a key that was not stored
// throws.
const std::string& CommandArgs::text(std::string_view key) const {
    return values_.at(std::string(key)).get_ref<const std::string&>();
}

std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<json> CommandArgs::optional_json(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    return *it;
}

const json& CommandArgs::json_value(std::string_view key) const { return values_.at(std::string(key)); }

}  // namespace velmora
