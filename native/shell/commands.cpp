// The shell's own command rows.
#include "native/app/command_table.hpp"
#include "native/shell/editor_files.hpp"
#include "native/shell/outside_links.hpp"
#include "native/shell/settings.hpp"

namespace velmora {

std::string greet(const std::string& name) { return "Hello, " + name + "! You've been greeted from the Velmora AI back end."; }

// Each row ties a command name to a handler, whose Args type declares the arguments it takes;
// Args<> means none. The handler fetches a value by its key, so a key used in the body must match
// one declared in Args. All rows here are Sync.
std::vector<CommandRow> shell_commands() {
    using enum CommandKind;
    // Handlers that build their json directly spell out CommandReply as the return type, since the
    // lambda would otherwise return plain json; the others get their type from to_reply.
    return {
        command("greet", Sync, [](App&, Args<Text<"name">> a) -> CommandReply { return json(greet(a["name"_key])); }),
        command("get_settings", Sync, [](App& app, Args<>) { return to_reply(get_settings(app)); }),
        command("set_settings", Sync,
                [](App& app, Args<Json<"settings">> a) { return to_reply(set_settings(app, a["settings"_key])); }),
        command("is_setup_completed", Sync, [](App&, Args<>) -> CommandReply { return json(is_setup_completed()); }),
        command("mark_setup_completed", Sync,
                [](App&, Args<Json<"options">> a) { return to_reply(mark_setup_completed(a["options"_key])); }),
        command("open_appdata_folder", Sync, [](App& app, Args<>) { return to_reply(open_appdata_folder(app)); }),
        command("load_elements_layout", Sync,
                [](App&, Args<Text<"folder">> a) { return to_reply(load_elements_layout(a["folder"_key])); }),
        command("save_elements_layout", Sync,
                [](App&, Args<Text<"folder">, Text<"layout">> a) {
                    // The layout is declared as Text and handed on as such, unlike the settings
                    // above, which are declared as Json.
                    return to_reply(save_elements_layout(a["folder"_key], a["layout"_key]));
                }),
        command("load_ai_texture_records", Sync,
                [](App&, Args<Text<"folder">> a) { return to_reply(load_ai_texture_records(a["folder"_key])); }),
        command("save_ai_texture_records", Sync,
                [](App&, Args<Text<"folder">, Text<"records">> a) {
                    // As with the layout, the folder comes first and the text to save second.
                    return to_reply(save_ai_texture_records(a["folder"_key], a["records"_key]));
                }),
        command("open_external_link", Sync,
                [](App& app, Args<Text<"url">> a) { return to_reply(open_external_link(app, a["url"_key])); }),
        command("create_desktop_shortcut", Sync, [](App&, Args<>) { return to_reply(create_desktop_shortcut()); }),
    };
}

}  // namespace velmora
