#include "native/shell/command_table.hpp"

#include <algorithm>

namespace velmora {

namespace {
using enum CommandKind;
}  // namespace

// Every command of the application in the contract's order, with its kind.
// Subsystems list their rows in their own files; the table follows this order
// whatever order the subsystems are gathered in.
const std::array<CommandOrderEntry, 61> kCommandOrder{{
    {"greet", Sync},
    {"get_settings", Sync},
    {"set_settings", Sync},
    {"is_setup_completed", Sync},
    {"mark_setup_completed", Sync},
    {"open_appdata_folder", Sync},
    {"load_elements_layout", Sync},
    {"save_elements_layout", Sync},
    {"load_ai_texture_records", Sync},
    {"save_ai_texture_records", Sync},
    {"open_external_link", Sync},
    {"create_desktop_shortcut", Sync},
    {"auth_start_login", Sync},
    {"open_credits_page", Sync},
    {"ai_chat_cancel", Sync},
    {"init_bridge", Async},
    {"install_minecraft_runtime", Async},
    {"list_projects", Async},
    {"create_project", Async},
    {"list_generators", Async},
    {"ping_mcreator", Async},
    {"create_element", Async},
    {"list_elements", Async},
    {"get_element", Async},
    {"update_element", Async},
    {"delete_element", Async},
    {"ensure_target", Async},
    {"mark_targets_dirty", Async},
    {"launch_game", Async},
    {"stop_game", Async},
    {"is_game_running", Async},
    {"list_textures", Async},
    {"import_texture", Async},
    {"delete_texture", Async},
    {"list_sounds", Async},
    {"import_sound", Async},
    {"delete_sound", Async},
    {"list_models", Async},
    {"import_model", Async},
    {"delete_model", Async},
    {"read_resource_file", Async},
    {"auth_restore", Async},
    {"auth_complete_callback", Async},
    {"auth_initial_callback", Async},
    {"auth_logout", Async},
    {"auth_get_credits", Async},
    {"ai_chat_stream", Async},
    {"texture_search", Async},
    {"texture_generate", Async},
    {"texture_palette", Async},
    {"texture_recolor", Async},
    {"texture_palette_png", Async},
    {"texture_recolor_png", Async},
    {"texture_stage_sample", Async},
    {"mod_model_search", Async},
    {"mod_model_sample", Async},
    {"record_mod_license", Async},
    {"cloud_backup_create", Async},
    {"cloud_backup_list", Async},
    {"cloud_backup_delete", Async},
    {"cloud_backup_restore", Async},
}};

std::vector<CommandRow> build_command_table() {
    std::vector<CommandRow> table;
    for (auto part : {shell_commands(), mcreator_commands(), workspace_commands(), cloud_commands(),
                      texture_commands(), backup_commands()})
        for (auto& row : part) table.push_back(std::move(row));
    auto position = [](const CommandRow& row) {
        auto it = std::ranges::find(kCommandOrder, row.name, &CommandOrderEntry::name);
        return it - kCommandOrder.begin();  // unlisted rows go last (a test refuses them)
    };
    std::ranges::stable_sort(table, {}, position);
    return table;
}

}  // namespace velmora
