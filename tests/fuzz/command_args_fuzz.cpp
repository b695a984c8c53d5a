// libFuzzer target over the command layer's reading of page arguments, for
// every row of the command table and for names that are in none. Any JSON
// object for any name gets exactly one reply through the dispatcher (or, for
// an unknown name, none and a refusal the host turns into its own), the
// reading follows the table's rules key by key, and every value a row
// declares can then be taken with the accessor its kind names.
//
// Handlers themselves are not run with accepted arguments: they act on
// files, the engine and the service. Rejected arguments never reach them,
// so those go through the real dispatcher.
//
// The hosts' envelope comes first when the mode asks for it: the payload is
// then the whole text of a call as a host receives it ({"cmd", "args"}),
// read by read_page_call, which refuses a call nested past the limit before
// anything parses or copies it, and the call's name and arguments go on as
// the host hands them over.
//
// Input: a name byte (a row's index, or with bit 7 set a name read from the
// payload's first line), a mode byte, then the payload.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <string>

#include "native/common/json_nesting.hpp"
#include "native/common/unicode_text.hpp"
#include "native/shell/dispatch.hpp"
#include "native/shell/page_envelope.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

bool is_optional(ArgKind kind) {
    return kind == ArgKind::OptionalText || kind == ArgKind::OptionalNumber || kind == ArgKind::OptionalJson;
}

bool fits(ArgKind kind, const json& value) {
    switch (kind) {
        case ArgKind::Text:
        case ArgKind::OptionalText: return value.is_string();
        case ArgKind::OptionalNumber: return value.is_number();
        case ArgKind::List: return value.is_array();
        case ArgKind::Json:
        case ArgKind::OptionalJson: return true;
    }
    return false;
}

// The key the table's rules refuse first, if any.
std::optional<std::string> first_refused(const CommandRow& row, const json& args) {
    for (const auto& arg : row.args) {
        const std::string key(arg.key);
        auto it = args.is_object() ? args.find(key) : args.end();
        if (!args.is_object() || it == args.end() || it->is_null()) {
            if (is_optional(arg.kind)) continue;
            if (arg.kind == ArgKind::Json && args.is_object() && it != args.end()) continue;
            return key;
        }
        if (!fits(arg.kind, *it)) return key;
    }
    return std::nullopt;
}

// A value of the kind the selector byte names, partly from the payload.
json value_for(std::uint8_t selector, velmora::fuzz::Bytes& in, const json& parsed) {
    switch (selector % 9) {
        case 0: return nullptr;
        // Texts from the page are always UTF-8: its arguments arrive as JSON.
        case 1: return utf8_lossy(in.rest().substr(0, in.byte() % 24));
        case 2: return in.byte() - 100;
        case 3: return in.byte() / 7.0;
        case 4: return in.byte() & 1;
        case 5: return json::array({in.byte(), "x"});
        case 6: return json::object({{"k", in.byte()}});
        case 7: return parsed;
        default: return utf8_lossy(std::string(1, static_cast<char>(in.byte())));
    }
}

void check_accessors(const CommandRow& row, const CommandArgs& read, const json& args) {
    for (const auto& arg : row.args) {
        const std::string key(arg.key);
        auto it = args.find(key);
        const bool given = it != args.end() && !it->is_null();
        switch (arg.kind) {
            case ArgKind::Text: require(json(read.text(arg.key)) == *it, "a text is read as given"); break;
            case ArgKind::OptionalText: {
                auto text = read.optional_text(arg.key);
                require(given ? text && json(*text) == *it : !text, "an optional text is read as given or absent");
                break;
            }
            case ArgKind::OptionalNumber: {
                auto exact = read.optional_json(arg.key);
                require(given == exact.has_value(), "an optional number is present when given");
                if (given) require(*exact == *it, "a number is kept exactly as sent");
                break;
            }
            case ArgKind::OptionalJson: {
                auto value = read.optional_json(arg.key);
                require(given ? value && *value == *it : !value, "an optional value is read as given or absent");
                break;
            }
            case ArgKind::Json: require(read.json_value(arg.key) == *it, "a value is read as given, null included"); break;
            case ArgKind::List: require(read.json_value(arg.key) == *it && it->is_array(), "a list is read as given"); break;
        }
    }
}

// Dispatches a call whose arguments are refused: one reply, the refusal.
void check_one_reply(App& app, const CommandRow& row, const json& args, const std::string& refusal) {
    std::mutex mutex;
    std::condition_variable cv;
    int replies = 0;
    std::optional<CommandReply> reply;
    bool found = invoke_dispatch(app, row.name, args, [&](CommandReply r) {
        std::lock_guard lock(mutex);
        ++replies;
        reply = std::move(r);
        cv.notify_all();
    });
    require(found, "a row of the table is found by its name");
    std::unique_lock lock(mutex);
    require(cv.wait_for(lock, std::chrono::seconds(20), [&] { return replies > 0; }), "a dispatched call replies");
    lock.unlock();
    // A second reply would come from the same task; give it a moment to show.
    if (row.kind == CommandKind::Async) std::this_thread::sleep_for(std::chrono::microseconds(50));
    lock.lock();
    require(replies == 1, "a call gets exactly one reply");
    require(!reply->has_value() && reply->error() == json(refusal), "the reply of refused arguments is the refusal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static App app = [] {
        App a;
        a.host = std::make_shared<NullHost>();
        return a;
    }();
    const auto table = command_table();
    velmora::fuzz::Bytes in(data, size);
    const std::uint8_t pick = in.byte();
    const std::uint8_t mode = in.byte();

    std::string name;
    const CommandRow* row = nullptr;
    json args;
    bool from_envelope = false;
    if (mode & 4) {
        // The whole call as a host receives it.
        const std::string_view text = in.rest();
        auto call = read_page_call(text);
        const bool within = json_nesting_within(text);
        if (!within) {
            require(!call && call.error() == "the call nests deeper than 512 levels",
                    "a call nested past the limit is refused for that");
            return 0;
        }
        const json whole = json::parse(text, nullptr, false);
        const bool shaped = !whole.is_discarded() && whole.is_object() && whole.contains("cmd") && whole["cmd"].is_string();
        require(call.has_value() == shaped, "a call is read exactly when it is {\"cmd\": NAME, ...}");
        if (!call) return 0;
        require(json(call->cmd) == whole["cmd"], "the name is read as sent");
        require(call->args == (whole.contains("args") ? whole["args"] : json::object()), "the arguments are read as sent");
        row = find_command(call->cmd);
        if (!row) return 0;
        args = call->args.is_null() ? json::object() : std::move(call->args);
        from_envelope = true;
    } else if (pick & 0x80) {
        std::string_view rest = in.rest();
        name = std::string(rest.substr(0, std::min(rest.find('\n'), std::size_t(64))));
        row = find_command(name);
        if (!row) {
            bool called = false;
            require(!invoke_dispatch(app, name, json::object(), [&](CommandReply) { called = true; }),
                    "an unknown name is refused to the host");
            require(!called, "an unknown name gets no reply from the dispatcher");
            for (const auto& r : table) require(r.name != name, "find_command finds every row");
            return 0;
        }
    } else {
        row = &table[pick % table.size()];
        require(find_command(row->name) == row, "find_command finds every row");
    }

    // Past the limit nothing reaches the dispatcher: the host refused it above.
    if (!from_envelope && !json_nesting_within(in.rest())) return 0;
    const json parsed = from_envelope ? json() : json::parse(in.rest(), nullptr, false, /*ignore_comments=*/false);
    if (from_envelope) {
        // As the host hands them over.
    } else if (mode & 1) {
        // The payload as the whole argument object (or whatever it is).
        args = parsed.is_discarded() ? json::object() : parsed;
    } else {
        // Each declared key given a value of a chosen kind, or left out,
        // plus a key no row declares.
        args = json::object();
        for (const auto& arg : row->args) {
            std::uint8_t selector = in.byte();
            if (selector % 10 == 9) continue;
            args[std::string(arg.key)] = value_for(selector, in, parsed.is_discarded() ? json("payload") : parsed);
        }
        if (mode & 2) args["unexpected"] = true;
    }
    if (!args.is_object()) return 0;  // the page interface only ever sends an object

    auto read = read_command_args(*row, args);
    auto refused = first_refused(*row, args);
    require(read.has_value() == !refused.has_value(), "arguments are accepted exactly when the rules accept them",
            std::string(row->name) + " " + args.dump(-1, ' ', false, json::error_handler_t::replace));
    if (read) {
        check_accessors(*row, *read, args);
        return 0;
    }
    const std::string prefix = "invalid args `" + *refused + "` for command `" + std::string(row->name) + "`: ";
    require(read.error().starts_with(prefix), "the refusal names the first refused key and the command", read.error());
    check_one_reply(app, *row, args, read.error());
    return 0;
}
