// Command rows of the workspace: projects, generators, elements, build
// targets, the game run, textures, sounds, models and resource files. All but
// is_game_running reach the engine through the engine slot (engine_frame.hpp);
// each row's builder says exactly which engine args a call sends.
#include <filesystem>
#include <system_error>

#include "native/workspace/restore_journal.hpp"
#include "native/app/app_data.hpp"
#include "native/app/command_table.hpp"
#include "native/mcreator/engine_frame.hpp"
#include "native/workspace/game_run.hpp"
#include "native/workspace/mod_workspace.hpp"
#include "native/workspace/project_args.hpp"

namespace velmora {
namespace {

using K = ArgKind;
using ArgsBuilder = json (*)(const CommandArgs&);

// Engine args are a fresh object; optional page values go in only when given.
void put_text(json& args, const char* key, const CommandArgs& a, std::string_view page_key) {
    args[key] = a.text(page_key);
}
void put_optional(json& args, const char* key, const CommandArgs& a, std::string_view page_key) {
    if (auto value = a.optional_text(page_key)) args[key] = std::move(*value);
}

json modid_folder(const CommandArgs& a) {
    json args = json::object();
    put_text(args, "modid", a, "modid");
    put_optional(args, "folder", a, "folder");
    return args;
}

json modid_name_folder(const CommandArgs& a) {
    json args = modid_folder(a);
    put_text(args, "name", a, "name");
    return args;
}

json update_element_args(const CommandArgs& a) {
    json args = modid_name_folder(a);
    args["fields"] = a.json_value("fields");
    return args;
}

json list_textures_args(const CommandArgs& a) {
    json args = modid_folder(a);
    put_optional(args, "type", a, "type");
    return args;
}

json texture_args(const CommandArgs& a) {
    json args = modid_name_folder(a);
    put_text(args, "type", a, "type");
    return args;
}

json import_texture_args(const CommandArgs& a) {
    json args = texture_args(a);
    put_text(args, "source_path", a, "sourcePath");
    return args;
}

json import_sound_args(const CommandArgs& a) {
    json args = modid_name_folder(a);
    args["category"] = a.optional_text("category").value_or("neutral");
    auto subtitle = a.optional_text("subtitle");
    args["subtitle"] = subtitle ? json(*subtitle) : json(nullptr);
    put_text(args, "source_path", a, "sourcePath");
    return args;
}

json import_model_args(const CommandArgs& a) {
    json args = modid_name_folder(a);
    // The content wins over a path; an empty content counts as none.
    if (auto data = a.optional_text("dataBase64"); data && !data->empty())
        args["data_base64"] = std::move(*data);
    else
        put_optional(args, "source_path", a, "sourcePath");
    return args;
}

json read_resource_args(const CommandArgs& a) {
    json args = modid_folder(a);
    put_text(args, "path", a, "path");
    return args;
}

// A restore of the project that was cut off is settled before the engine
// reads the folder, so that the engine never sees it half swapped.
void settle_restore_of(const std::optional<std::string>& folder) {
    if (folder && !folder->empty()) finish_interrupted_restore(*folder);
}
void settle_restore_of(const json& args) {
    if (args.is_object() && args.contains("folder") && args["folder"].is_string())
        settle_restore_of(std::optional<std::string>(args["folder"].get<std::string>()));
}

// The projects the engine lists by default are the runtime root's folders;
// one of them may be hidden by a restore that was cut off.
Result<json> list_projects_settled(const App& app, BridgeSlot& slot) {
    if (auto root = runtime_root()) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(*root, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            if (it->is_directory(type_ec)) finish_interrupted_restore(it->path());
        }
    }
    return bridge_list_projects(app, slot);
}

// The page's reply to an engine job, awaited without holding a thread.
template <class Work>
Task<CommandReply> engine_reply(App& app, FrameTexts texts, Work work) {
    co_return to_reply(co_await engine_job(app, texts, std::move(work)));
}

// A command that sends its args through bridge_command under its own name.
CommandRow passthrough(std::string_view name, std::vector<ArgSpec> specs, ArgsBuilder build) {
    return {name, CommandKind::Async, std::move(specs), nullptr, [name, build](App& app, CommandArgs a) {
                return engine_reply(app, kSpawnTexts, [name, args = build(a)](const App& handle, BridgeSlot& slot) mutable {
                    settle_restore_of(args);
                    return bridge_command(handle, slot, name, std::move(args));
                });
            }};
}

using FixedCall = Result<json> (*)(const App&, BridgeSlot&);
using ValueCall = Result<json> (*)(const App&, BridgeSlot&, json);

// A command without page keys whose request carries no args.
CommandRow fixed(std::string_view name, FixedCall call) {
    return {name, CommandKind::Async, {}, nullptr, [call](App& app, CommandArgs) {
                return engine_reply(app, kSpawnBlockingTexts,
                                    [call](const App& handle, BridgeSlot& slot) { return call(handle, slot); });
            }};
}

// A command whose page `args` value is the engine's args, unchanged.
CommandRow whole_args(std::string_view name, ValueCall call) {
    return {name, CommandKind::Async, {{"args", K::Json}}, nullptr, [call](App& app, CommandArgs a) {
                return engine_reply(app, kSpawnBlockingTexts,
                                    [call, args = a.json_value("args")](const App& handle, BridgeSlot& slot) mutable {
                                        settle_restore_of(args);
                                        return call(handle, slot, std::move(args));
                                    });
            }};
}

Task<CommandReply> create_project(App& app, CommandArgs a) {
    auto root = ensure_minecraft_data_dir();
    if (!root) co_return reply_error(std::move(root).error());
    json args = a.json_value("args");
    auto resolved = build_create_project_args(args, *root);
    if (!resolved) co_return reply_error(std::move(resolved).error());
    auto create = [args = std::move(args), project = std::move(*resolved)](const App& handle,
                                                                           BridgeSlot& slot) mutable -> Result<json> {
        json data = VELMORA_TRY(bridge_create_project(handle, slot, std::move(args)));
        return complete_create_project_result(std::move(data), project.modid, project.folder_text);
    };
    co_return co_await engine_reply(app, kSpawnBlockingTexts, std::move(create));
}

Task<CommandReply> import_texture(App& app, CommandArgs a) {
    return engine_reply(app, kSpawnTexts, [a](const App& handle, BridgeSlot& slot) -> Result<json> {
        settle_restore_of(a.optional_text("folder"));
        // Asked with the slot locked, so two imports of one staged file run
        // one after the other and only the first finds it.
        const std::string& source = a.text("sourcePath");
        const bool staged = generated_texture_path(handle, source);
        json data = VELMORA_TRY(bridge_command(handle, slot, "import_texture", import_texture_args(a)));
        if (staged) {
            std::error_code ignored;  // gone already or in use: the import itself succeeded
            std::filesystem::remove(source, ignored);
        }
        return data;
    });
}

Task<CommandReply> launch_game_task(App& app, CommandArgs a) {
    co_return to_reply(co_await launch_game(app, a.text("modid"), a.text("projectFolder")));
}

Task<CommandReply> stop_game_task(App& app, CommandArgs) { co_return to_reply(co_await stop_game(app)); }

}  // namespace

std::vector<CommandRow> workspace_commands() {
    std::vector<CommandRow> rows;
    rows.push_back(fixed("list_projects", list_projects_settled));
    rows.push_back({"create_project", CommandKind::Async, {{"args", K::Json}}, nullptr, create_project});
    rows.push_back(fixed("list_generators", bridge_list_generators));
    // The engine bridge answers it; the contract lists it with the projects.
    rows.push_back({"ping_mcreator", CommandKind::Async, {}, nullptr,
                    [](App& app, CommandArgs) -> Task<CommandReply> { co_return to_reply(co_await ping_mcreator(app)); }});

    rows.push_back(whole_args("create_element", bridge_create_element));
    rows.push_back(passthrough("list_elements", {{"modid", K::Text}, {"folder", K::OptionalText}}, modid_folder));
    rows.push_back(passthrough("get_element", {{"modid", K::Text}, {"name", K::Text}, {"folder", K::OptionalText}},
                               modid_name_folder));
    rows.push_back(passthrough("update_element",
                               {{"modid", K::Text}, {"name", K::Text}, {"fields", K::Json}, {"folder", K::OptionalText}},
                               update_element_args));
    rows.push_back(passthrough("delete_element", {{"modid", K::Text}, {"name", K::Text}, {"folder", K::OptionalText}},
                               modid_name_folder));

    rows.push_back(whole_args("ensure_target", bridge_ensure_target));
    rows.push_back(whole_args("mark_targets_dirty", bridge_mark_targets_dirty));

    rows.push_back({"launch_game", CommandKind::Async, {{"modid", K::Text}, {"projectFolder", K::Text}}, nullptr,
                    launch_game_task});
    rows.push_back({"stop_game", CommandKind::Async, {}, nullptr, stop_game_task});
    rows.push_back({"is_game_running", CommandKind::Async, {},
                    [](App& app, const CommandArgs&) { return to_reply(is_game_running(app)); }});

    rows.push_back(passthrough("list_textures", {{"modid", K::Text}, {"type", K::OptionalText}, {"folder", K::OptionalText}},
                               list_textures_args));
    rows.push_back({"import_texture", CommandKind::Async,
                    {{"modid", K::Text}, {"type", K::Text}, {"name", K::Text}, {"sourcePath", K::Text}, {"folder", K::OptionalText}},
                    nullptr, import_texture});
    rows.push_back(passthrough("delete_texture",
                               {{"modid", K::Text}, {"type", K::Text}, {"name", K::Text}, {"folder", K::OptionalText}},
                               texture_args));

    rows.push_back(passthrough("list_sounds", {{"modid", K::Text}, {"folder", K::OptionalText}}, modid_folder));
    rows.push_back(passthrough("import_sound",
                               {{"modid", K::Text}, {"name", K::Text}, {"category", K::OptionalText}, {"subtitle", K::OptionalText},
                                {"sourcePath", K::Text}, {"folder", K::OptionalText}},
                               import_sound_args));
    rows.push_back(passthrough("delete_sound", {{"modid", K::Text}, {"name", K::Text}, {"folder", K::OptionalText}},
                               modid_name_folder));

    rows.push_back(passthrough("list_models", {{"modid", K::Text}, {"folder", K::OptionalText}}, modid_folder));
    rows.push_back(passthrough("import_model",
                               {{"modid", K::Text}, {"name", K::Text}, {"sourcePath", K::OptionalText},
                                {"dataBase64", K::OptionalText}, {"folder", K::OptionalText}},
                               import_model_args));
    rows.push_back(passthrough("delete_model", {{"modid", K::Text}, {"name", K::Text}, {"folder", K::OptionalText}},
                               modid_name_folder));

    rows.push_back(passthrough("read_resource_file", {{"modid", K::Text}, {"path", K::Text}, {"folder", K::OptionalText}},
                               read_resource_args));
    return rows;
}

}  // namespace velmora
