#pragma once
// The command table is data: one row per command with its name, kind,
// argument keys and readers, and handler. Reading a row tells the contract.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/async.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/app.hpp"

namespace velmora {

enum class CommandKind { Sync, Async };

// How a page key is read (see read_command_args for the rules).
enum class ArgKind {
    Text,          // required text
    OptionalText,  // missing or null: absent
    OptionalNumber,
    OptionalJson,
    Json,          // required; null is taken as JSON null
    List,          // required JSON array
};

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

// The arguments a row declared, read and type-checked before the body runs.
class CommandArgs {
public:
    explicit CommandArgs(json values) : values_(std::move(values)) {}
    const std::string& text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    std::optional<double> optional_number(std::string_view key) const;
    // The number exactly as the page sent it (integer or float).
    std::optional<json> optional_number_json(std::string_view key) const;
    std::optional<json> optional_json(std::string_view key) const;
    const json& json_value(std::string_view key) const;
    const json& list(std::string_view key) const;

private:
    json values_;  // only keys that are present and not null (Json keeps null)
};

// A reply: the JSON value of a success, or the JSON value the page's call is
// rejected with (a string for every command but texture_generate). A success
// keeps the order its members were written in, so a record of a fixed shape
// reaches the page in the order of its fields; a json value converts into it
// with its members sorted by name, as every assembled result is written.
using CommandReply = std::expected<ordered_json, json>;

inline CommandReply reply_error(std::string text) { return std::unexpected(json(std::move(text))); }

template <class T>
CommandReply to_reply(Result<T> result) {
    if (!result) return reply_error(std::move(result).error());
    if constexpr (std::is_void_v<T>)
        return ordered_json(nullptr);
    else
        return ordered_json(std::move(result).value());
}

using CommandHandler = std::function<CommandReply(App&, const CommandArgs&)>;
// An async command that waits: a coroutine on the worker pool that holds no
// thread while it waits; its reply is sent when it ends, from whatever thread
// completed the last wait.
using CommandTask = std::function<Task<CommandReply>(App&, CommandArgs)>;

struct CommandRow {
    std::string_view name;
    CommandKind kind;
    std::vector<ArgSpec> args;
    CommandHandler handler;  // runs to its end on a worker (or, sync, on the main thread)
    CommandTask task = nullptr;  // instead of handler, for async commands that wait
};

// Read `args` (the page's object) by the row; the first unreadable key ends
// it with the shell's rejection text.
Result<CommandArgs> read_command_args(const CommandRow& row, const json& args);

}  // namespace velmora
