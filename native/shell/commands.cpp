// The shell's own command rows.
#include "native/app/app_state.hpp"
#include "native/app/command_table.hpp"
#include "native/shell/editor_files.hpp"
#include "native/shell/outside_links.hpp"
#include "native/shell/settings.hpp"

namespace velmora {

// Takes the launch callback URL: answered once, null afterwards.
CommandReply auth_initial_callback(App& app) {
    if (!app.state) return reply_error("state not found");
    auto auth = app.state->auth.lock();
    if (!auth) return reply_error("auth lock: " + auth.error());
    auto url = std::exchange((*auth)->initial_callback, std::nullopt);
    return url ? json(*url) : json(nullptr);
}

std::string greet(const std::string& name) {
    return "Hello, " + name + "! You've been greeted from the Velmora AI back end.";
}

std::vector<CommandRow> shell_commands() {
    using enum CommandKind;
    using enum ArgKind;
    return {
        {"greet", Sync, {{"name", Text}},
         [](App&, const CommandArgs& a) -> CommandReply { return json(greet(a.text("name"))); }},
        {"get_settings", Sync, {},
         [](App& app, const CommandArgs&) { return to_reply(get_settings(app)); }},
        {"set_settings", Sync, {{"settings", Json}},
         [](App& app, const CommandArgs& a) { return to_reply(set_settings(app, a.json_value("settings"))); }},
        {"is_setup_completed", Sync, {},
         [](App&, const CommandArgs&) -> CommandReply { return json(is_setup_completed()); }},
        {"mark_setup_completed", Sync, {{"options", Json}},
         [](App&, const CommandArgs& a) { return to_reply(mark_setup_completed(a.json_value("options"))); }},
        {"open_appdata_folder", Sync, {},
         [](App& app, const CommandArgs&) { return to_reply(open_appdata_folder(app)); }},
        {"load_elements_layout", Sync, {{"folder", Text}},
         [](App&, const CommandArgs& a) { return to_reply(load_elements_layout(a.text("folder"))); }},
        {"save_elements_layout", Sync, {{"folder", Text}, {"layout", Text}},
         [](App&, const CommandArgs& a) { return to_reply(save_elements_layout(a.text("folder"), a.text("layout"))); }},
        {"load_ai_texture_records", Sync, {{"folder", Text}},
         [](App&, const CommandArgs& a) { return to_reply(load_ai_texture_records(a.text("folder"))); }},
        {"save_ai_texture_records", Sync, {{"folder", Text}, {"records", Text}},
         [](App&, const CommandArgs& a) { return to_reply(save_ai_texture_records(a.text("folder"), a.text("records"))); }},
        {"open_external_link", Sync, {{"url", Text}},
         [](App& app, const CommandArgs& a) { return to_reply(open_external_link(app, a.text("url"))); }},
        {"create_desktop_shortcut", Sync, {},
         [](App&, const CommandArgs&) { return to_reply(create_desktop_shortcut()); }},
    };
}

}  // namespace velmora
