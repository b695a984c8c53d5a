#pragma once
// The command table is data: one row per command with its name, kind,
// argument keys and readers, and handler. Reading a row tells the contract.
#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
    Json,  // required; null is taken as JSON null
    List,  // required JSON array
};

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

// The arguments a row declared, read and type-checked before the body runs.
// Handlers read them through their row's Args (below), which picks the
// reader by the key's kind.
class CommandArgs {
public:
    explicit CommandArgs(json values) : values_(std::move(values)) {}
    const std::string& text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    // OptionalNumber and OptionalJson: the value exactly as the page sent it
    // (a number keeps whether it was an integer or a float).
    std::optional<json> optional_json(std::string_view key) const;
    // Json and List.
    const json& json_value(std::string_view key) const;

private:
    json values_;  // only keys that are present and not null (Json keeps null)
};

// A row's page keys, declared once in the type its handler takes: a handler
// can read only a key its row declares, as the kind the row declares it
// (anything else fails to compile), and the row's argument list is made from
// the same type.
template <std::size_t N>
struct KeyName {
    char text[N]{};
    consteval KeyName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

template <KeyName Name, ArgKind Kind>
struct Key {
    static constexpr ArgSpec declared{Name.view(), Kind};
};
template <KeyName Name>
using Text = Key<Name, ArgKind::Text>;
template <KeyName Name>
using OptionalText = Key<Name, ArgKind::OptionalText>;
template <KeyName Name>
using OptionalNumber = Key<Name, ArgKind::OptionalNumber>;
template <KeyName Name>
using OptionalJson = Key<Name, ArgKind::OptionalJson>;
template <KeyName Name>
using Json = Key<Name, ArgKind::Json>;
template <KeyName Name>
using List = Key<Name, ArgKind::List>;

// "modid"_key names a key where a handler reads it.
template <KeyName Name>
struct KeyRef {};
template <KeyName Name>
consteval KeyRef<Name> operator""_key() {
    return {};
}

template <class K, class... Among>
inline constexpr bool one_of = (std::is_same_v<K, Among> || ...);

template <class... Keys>
class Args {
public:
    static std::vector<ArgSpec> specs() {
        static_assert(distinct(), "a key is declared twice");
        return {Keys::declared...};
    }

    explicit Args(CommandArgs read) : read_(std::move(read)) {}
    // A handler's helper may take fewer keys than its row has.
    template <class... Wider>
        requires(one_of<Keys, Wider...> && ...)
    Args(const Args<Wider...>& wider) : read_(wider.read_) {}

    // Declared before the reader below: its constraint names it, and a
    // constraint sees only what stands above it in the class.
    static consteval bool declares(std::string_view key) { return ((Keys::declared.key == key) || ...); }

    // Only a key the row declares can be read: any other fails the build.
    template <KeyName Name>
        requires(Args::declares(Name.view()))
    decltype(auto) operator[](KeyRef<Name>) const {
        constexpr ArgKind kind = kind_of(Name.view());
        if constexpr (kind == ArgKind::Text) return read_.text(Name.view());
        else if constexpr (kind == ArgKind::OptionalText) return read_.optional_text(Name.view());
        else if constexpr (kind == ArgKind::OptionalNumber || kind == ArgKind::OptionalJson)
            return read_.optional_json(Name.view());
        else return read_.json_value(Name.view());
    }

private:
    template <class...>
    friend class Args;
    static consteval ArgKind kind_of(std::string_view key) {
        ArgKind kind{};
        ((Keys::declared.key == key ? (kind = Keys::declared.kind, true) : false) || ...);
        return kind;
    }
    static consteval bool distinct() {
        std::array<std::string_view, sizeof...(Keys)> keys{Keys::declared.key...};
        for (std::size_t i = 0; i < keys.size(); ++i)
            for (std::size_t j = i + 1; j < keys.size(); ++j)
                if (keys[i] == keys[j]) return false;
        return true;
    }
    CommandArgs read_;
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
    if constexpr (std::is_void_v<T>) return ordered_json(nullptr);
    else return ordered_json(std::move(result).value());
}

using CommandHandler = std::function<CommandReply(App&, CommandArgs)>;
// An async command that waits: a coroutine on the worker pool that holds no
// thread while it waits; its reply is sent when it ends, from whatever thread
// completed the last wait.
using CommandTask = std::function<Task<CommandReply>(App&, CommandArgs)>;

struct CommandRow {
    std::string_view name;
    CommandKind kind;
    std::vector<ArgSpec> args;
    CommandHandler handler;      // runs to its end on a worker (or, sync, on the main thread)
    CommandTask task = nullptr;  // instead of handler, for async commands that wait
};

// Read `args` (the page's object) by the row; the first unreadable key ends
// it with the shell's rejection text.
Result<CommandArgs> read_command_args(const CommandRow& row, const json& args);

namespace command_detail {

template <class F>
struct Body : Body<decltype(&F::operator())> {};
template <class R, class A>
struct Body<R (*)(App&, A)> {
    using args = std::remove_cvref_t<A>;
    static constexpr bool waits = std::is_same_v<R, Task<CommandReply>>;
};
template <class C, class R, class A>
struct Body<R (C::*)(App&, A) const> : Body<R (*)(App&, A)> {};
template <class C, class R, class A>
struct Body<R (C::*)(App&, A)> : Body<R (*)(App&, A)> {};

}  // namespace command_detail

// A row whose keys are the ones `body` takes: `body` is (App&, Args<...>)
// and answers a CommandReply (it runs to its end) or a Task<CommandReply>
// (an async command that waits).
template <class F>
CommandRow command(std::string_view name, CommandKind kind, F body) {
    using Traits = command_detail::Body<F>;
    using A = typename Traits::args;
    if constexpr (Traits::waits)
        return {name, kind, A::specs(), nullptr,
                [body = std::move(body)](App& app, CommandArgs read) { return body(app, A(std::move(read))); }};
    else
        return {name, kind, A::specs(),
                [body = std::move(body)](App& app, CommandArgs read) -> CommandReply { return body(app, A(std::move(read))); }};
}

}  // namespace velmora
