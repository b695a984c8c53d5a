// The shell's own command rows.
#include "native/shell/app_state.hpp"
#include "native/shell/command_table.hpp"

namespace velmora {

std::string greet(const std::string& name) {
    return "Hello, " + name + "! You've been greeted from the Velmora AI back end.";
}

namespace {

// Takes the launch callback URL: answered once, null afterwards.
CommandReply auth_initial_callback(App& app) {
    if (!app.state) return reply_error("state not found");
    auto auth = app.state->auth.lock();
    if (!auth) return reply_error("auth lock: " + auth.error());
    auto url = std::exchange((*auth)->initial_callback, std::nullopt);
    return url ? json(*url) : json(nullptr);
}

}  // namespace

std::vector<CommandRow> shell_commands() {
    return {
        {"greet", CommandKind::Sync, {{"name", ArgKind::Text}},
         [](App&, const CommandArgs& a) -> CommandReply { return json(greet(a.text("name"))); }},
        {"auth_initial_callback", CommandKind::Async, {},
         [](App& app, const CommandArgs&) { return auth_initial_callback(app); }},
    };
}

}  // namespace velmora
