/*
 * Takes a page message from text to reply. handle_page_message parses it and wraps the reply
 * function in a responder; handle_page_call refuses foreign callers, then sends names without a
 * dot to the command dispatcher and the others through the capability check to the dialog or the
 * window. Refusals and failures go through the same responder as results. connect_desktop_page
 * ties this to the desktop hooks.
 */
#include "native/shell/page_calls.hpp"

#include "native/shell/outside_links.hpp"

namespace velmora {
namespace {

// A dot anywhere in the name decides, so a command whose name held one would not reach the
// dispatcher.
bool is_shell_operation(std::string_view cmd) { return cmd.find('.') != std::string_view::npos; }

Result<bool> read_flag(const json& args, const char* key) {
    // `contains` has to come before the indexing: on a const value the JSON library does not
    // define `[]` for an absent key.
    if (!args.is_object() || !args.contains(key) || !args[key].is_boolean())
        return fail_text(std::string("expected a boolean `") + key + "`");
    return args[key].get<bool>();
}

Result<double> read_number(const json& args, const char* key) {
    // Whole and fractional numbers both pass and are read as double: 10 and 10.5 are accepted, the
    // text "10" is not.
    if (!args.is_object() || !args.contains(key) || !args[key].is_number())
        return fail_text(std::string("expected a number `") + key + "`");
    return args[key].get<double>();
}

Result<std::string> read_event_name(const json& args) {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string() ||
        args["event"].get_ref<const std::string&>().empty())
        return fail_text("expected an event name");
    return args["event"].get<std::string>();
}

// The shell operations the pages use; the capability may grant more, which
// this shell does not carry out.
CommandReply run_window_operation(const App& app, WindowControl& window, std::string_view op, const json& args) {
    if (op == "window.minimize") return to_reply(window.minimize());
    if (op == "window.close") return to_reply(window.close());
    if (op == "window.is_fullscreen") return to_reply(window.is_fullscreen());
    if (op == "window.set_fullscreen") {
        auto fullscreen = read_flag(args, "fullscreen");
        if (!fullscreen) return reply_error(std::string(op) + ": " + fullscreen.error());
        return to_reply(window.set_fullscreen(*fullscreen));
    }
    if (op == "window.is_maximized") return to_reply(window.is_maximized());
    if (op == "window.unmaximize") return to_reply(window.unmaximize());
    if (op == "window.set_position") {
        auto x = read_number(args, "x");
        auto y = read_number(args, "y");
        // When both coordinates are bad, the page hears about `x` only.
        if (!x) return reply_error(std::string(op) + ": " + x.error());
        if (!y) return reply_error(std::string(op) + ": " + y.error());
        return to_reply(window.set_position(*x, *y));
    }
    if (op == "window.start_dragging") return to_reply(window.start_dragging());
    if (op == "event.listen" || op == "event.unlisten") {
        auto event = read_event_name(args);
        if (!event) return reply_error(std::string(op) + ": " + event.error());
        if (op == "event.listen") window.listen(*event);
        else window.unlisten(*event);
        return json(nullptr);
    }
    // The opener's scope is the outside-link list, checked the same way.
    if (op == "opener.open_url") {
        if (!args.is_object() || !args.contains("url") || !args["url"].is_string())
            return reply_error(std::string(op) + ": expected a text `url`");
        return to_reply(open_external_link(app, args["url"].get<std::string>()));
    }
    // Reached by an operation the capability grants but no branch above carries out. dialog.open
    // is answered earlier, in handle_page_call, because its reply comes through a callback.
    return reply_error(std::string(op) + " is not available in this shell");
}

}  // namespace

// Starts from the defaults of DialogOptions: a missing or null option keeps its default, while one
// of the wrong type fails the whole read. Unknown keys are ignored.
Result<DialogOptions> read_dialog_options(const json& options) {
    DialogOptions out;
    if (options.is_null()) return out;
    if (!options.is_object()) return fail_text("dialog options must be an object");
    auto flag = [&](const char* key, bool& into) -> Result<void> {
        if (!options.contains(key) || options[key].is_null()) return {};
        if (!options[key].is_boolean()) return fail_text(std::string("dialog option `") + key + "` must be a boolean");
        into = options[key].get<bool>();
        return {};
    };
    VELMORA_TRY_VOID(flag("directory", out.directory));
    VELMORA_TRY_VOID(flag("multiple", out.multiple));
    for (const char* key : {"title", "defaultPath"}) {
        if (!options.contains(key) || options[key].is_null()) continue;
        if (!options[key].is_string()) return fail_text(std::string("dialog option `") + key + "` must be a string");
        (std::string_view(key) == "title" ? out.title : out.default_path) = options[key].get<std::string>();
    }
    if (options.contains("filters") && !options["filters"].is_null()) {
        if (!options["filters"].is_array()) return fail_text("dialog option `filters` must be a list");
        for (const auto& filter : options["filters"]) {
            // The null default makes a missing member fail the type test just as a wrong type
            // does, so the lookups below find both keys. An empty `extensions` list passes.
            if (!filter.is_object() || !filter.value("name", json()).is_string() ||
                !filter.value("extensions", json()).is_array())
                return fail_text("a dialog filter needs a `name` and a list of `extensions`");
            DialogFilter f{filter["name"].get<std::string>(), {}};
            for (const auto& ext : filter["extensions"]) {
                if (!ext.is_string()) return fail_text("a dialog filter's extensions must be strings");
                f.extensions.push_back(ext.get<std::string>());
            }
            out.filters.push_back(std::move(f));
        }
    }
    return out;
}

void handle_page_call(App& app, const PageCapability& capability, WindowControl& window, const PageCaller& caller,
                      std::string_view cmd, const json& args, Responder respond) {
    // Both sides name an object, so the page's arguments are not copied here.
    static const json no_args = json::object();
    // A call sent with "args": null is handled as if it had sent {}.
    const json& call_args = args.is_null() ? no_args : args;
    // A page from anywhere else (a navigation that got past the host, a
    // request from another site) reaches nothing, the own commands included.
    if (caller.origin != PageOrigin::Local) {
        respond(reply_error(std::string(cmd) + " refused: only the application's own pages may call it"));
        return;
    }
    if (!is_shell_operation(cmd)) {
        // `respond` is copied into the dispatcher, not moved: on false it has not been used, and
        // the refusal here still needs it.
        if (!invoke_dispatch(app, cmd, call_args, respond)) respond(reply_error(unknown_command_text(cmd)));
        return;
    }
    // Comes before the operation's arguments are read, so one that is not granted is refused
    // whatever it carries.
    if (auto allowed = check_shell_call(capability, caller.window_label, caller.origin, cmd); !allowed) {
        respond(reply_error(allowed.error()));
        return;
    }
    if (cmd == "dialog.open") {
        // Arguments that are not an object give null, and a missing `options` gives {}; both lead
        // to the default dialog.
        auto options = read_dialog_options(call_args.is_object() ? call_args.value("options", json::object()) : json());
        if (!options) {
            respond(reply_error("dialog.open: " + options.error()));
            return;
        }
        // The callback holds its own copy of `respond`, since the answer may come after this
        // function has returned.
        window.open_dialog(*options, [respond](Result<json> answer) { respond(to_reply(std::move(answer))); });
        return;
    }
    respond(run_window_operation(app, window, cmd, call_args));
}

ordered_json reply_envelope(const CommandReply& reply) {
    if (reply) return ordered_json{{"ok", true}, {"value", *reply}};
    return ordered_json{{"error", reply.error()}, {"ok", false}};
}

void handle_page_message(App& app, const PageCapability& capability, WindowControl& window, const PageCaller& caller,
                         std::string_view message, bool set_up, std::function<void(std::string)> reply) {
    Responder respond = [reply = std::move(reply)](CommandReply result) {
        // Compact output, with invalid UTF-8 replaced. Under the strict handler such a byte in a
        // result or an error text would throw, and the page would get no reply.
        reply(reply_envelope(result).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    };
    auto call = read_page_call(message);
    // Tested before the parse result, so even a malformed message is told that the application is
    // starting.
    if (!set_up) {
        respond(reply_error("the application is still starting"));
        return;
    }
    if (!call) {
        respond(reply_error(call.error()));
        return;
    }
    handle_page_call(app, capability, window, caller, call->cmd, call->args, std::move(respond));
}

// The hooks keep references to `app` and `capability`, so both must live as long as the hooks can
// be called. In `run` they do: the app is static, and the context belongs to a function that does
// not return.
void connect_desktop_page(App& app, const PageCapability& capability, platform::DesktopHooks& hooks) {
    hooks.host = [&app](std::shared_ptr<Host> host) { app.host = std::move(host); };
    hooks.page_call = [&app, &capability](WindowControl& window, const PageCaller& caller, std::string_view message, bool set_up,
                                          std::function<void(std::string)> reply) {
        handle_page_message(app, capability, window, caller, message, set_up, std::move(reply));
    };
    hooks.follow_link = [&app](const std::string& url) { return open_external_link(app, url); };
}

}  // namespace velmora
