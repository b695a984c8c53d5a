// Command rows of the workspace: projects, generators, elements, build
// targets, the game run, textures, sounds, models and resource files. All but
// is_game_running reach the engine through the engine slot (engine_frame.hpp);
// each row's builder says exactly which engine args a call sends.
#include <filesystem>
#include <system_error>

#include "native/workspace/restore_journal.hpp"
#include "native/app/app_data.hpp"
#include "native/app/command_table.hpp"
#include "native/common/co_try.hpp"
#include "native/mcreator/engine_frame.hpp"
#include "native/workspace/game_run.hpp"
#include "native/workspace/mod_workspace.hpp"
#include "native/workspace/project_args.hpp"

namespace velmora {
namespace {

// The engine's args are a fresh object of snake_case keys; optional page
// values go in only when given.
using ModidFolder = Args<Text<"modid">, OptionalText<"folder">>;
using ModidNameFolder = Args<Text<"modid">, Text<"name">, OptionalText<"folder">>;
using UpdateElement = Args<Text<"modid">, Text<"name">, Json<"fields">, OptionalText<"folder">>;
using ListTextures = Args<Text<"modid">, OptionalText<"type">, OptionalText<"folder">>;
using TextureNamed = Args<Text<"modid">, Text<"type">, Text<"name">, OptionalText<"folder">>;
using ImportTexture = Args<Text<"modid">, Text<"type">, Text<"name">, Text<"sourcePath">, OptionalText<"folder">>;
using ImportSound = Args<Text<"modid">, Text<"name">, OptionalText<"category">, OptionalText<"subtitle">, Text<"sourcePath">,
                         OptionalText<"folder">>;
using ImportModel =
    Args<Text<"modid">, Text<"name">, OptionalText<"sourcePath">, OptionalText<"dataBase64">, OptionalText<"folder">>;
using ReadResource = Args<Text<"modid">, Text<"path">, OptionalText<"folder">>;

json modid_folder(const ModidFolder& a) {
    json args = json::object();
    args["modid"] = a["modid"_key];
    if (auto folder = a["folder"_key]) args["folder"] = std::move(*folder);
    return args;
}

json modid_name_folder(const ModidNameFolder& a) {
    json args = modid_folder(a);
    args["name"] = a["name"_key];
    return args;
}

json update_element_args(const UpdateElement& a) {
    json args = modid_name_folder(a);
    args["fields"] = a["fields"_key];
    return args;
}

json list_textures_args(const ListTextures& a) {
    json args = modid_folder(a);
    if (auto type = a["type"_key]) args["type"] = std::move(*type);
    return args;
}

json texture_args(const TextureNamed& a) {
    json args = modid_name_folder(a);
    args["type"] = a["type"_key];
    return args;
}

json import_texture_args(const ImportTexture& a) {
    json args = texture_args(a);
    args["source_path"] = a["sourcePath"_key];
    return args;
}

json import_sound_args(const ImportSound& a) {
    json args = modid_name_folder(a);
    args["category"] = a["category"_key].value_or("neutral");
    auto subtitle = a["subtitle"_key];
    args["subtitle"] = subtitle ? json(*subtitle) : json(nullptr);
    args["source_path"] = a["sourcePath"_key];
    return args;
}

json import_model_args(const ImportModel& a) {
    json args = modid_name_folder(a);
    // The content wins over a path; an empty content counts as none.
    if (auto data = a["dataBase64"_key]; data && !data->empty()) args["data_base64"] = std::move(*data);
    else if (auto source = a["sourcePath"_key]) args["source_path"] = std::move(*source);
    return args;
}

json read_resource_args(const ReadResource& a) {
    json args = modid_folder(a);
    args["path"] = a["path"_key];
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

// A command that sends its args through bridge_command under its own name;
// its page keys are those `build` reads.
template <class A>
CommandRow passthrough(std::string_view name, json (*build)(const A&)) {
    return command(name, CommandKind::Async, [name, build](App& app, A a) {
        return engine_reply(app, kSpawnTexts, [name, args = build(a)](const App& handle, BridgeSlot& slot) mutable {
            settle_restore_of(args);
            return bridge_command(handle, slot, name, std::move(args));
        });
    });
}

using FixedCall = Result<json> (*)(const App&, BridgeSlot&);
using ValueCall = Result<json> (*)(const App&, BridgeSlot&, json);

// A command without page keys whose request carries no args.
CommandRow fixed(std::string_view name, FixedCall call) {
    return command(name, CommandKind::Async, [call](App& app, Args<>) {
        return engine_reply(app, kSpawnBlockingTexts, [call](const App& handle, BridgeSlot& slot) { return call(handle, slot); });
    });
}

// A command whose page `args` value is the engine's args, unchanged.
CommandRow whole_args(std::string_view name, ValueCall call) {
    return command(name, CommandKind::Async, [call](App& app, Args<Json<"args">> a) {
        return engine_reply(app, kSpawnBlockingTexts, [call, args = a["args"_key]](const App& handle, BridgeSlot& slot) mutable {
            settle_restore_of(args);
            return call(handle, slot, std::move(args));
        });
    });
}

Task<CommandReply> create_project(App& app, Args<Json<"args">> a) {
    VELMORA_CO_TRY_NOW(root, ensure_minecraft_data_dir());
    json args = a["args"_key];
    VELMORA_CO_TRY_NOW(project, build_create_project_args(args, root));
    auto create = [args = std::move(args), project = std::move(project)](const App& handle,
                                                                         BridgeSlot& slot) mutable -> Result<json> {
        json data = VELMORA_TRY(bridge_create_project(handle, slot, std::move(args)));
        return complete_create_project_result(std::move(data), project.modid, project.folder_text);
    };
    co_return co_await engine_reply(app, kSpawnBlockingTexts, std::move(create));
}

Task<CommandReply> import_texture(App& app, ImportTexture a) {
    return engine_reply(app, kSpawnTexts, [a](const App& handle, BridgeSlot& slot) -> Result<json> {
        settle_restore_of(a["folder"_key]);
        // Asked with the slot locked, so two imports of one staged file run
        // one after the other and only the first finds it.
        const std::string& source = a["sourcePath"_key];
        const bool staged = generated_texture_path(handle, source);
        json data = VELMORA_TRY(bridge_command(handle, slot, "import_texture", import_texture_args(a)));
        if (staged) {
            std::error_code ignored;  // gone already or in use: the import itself succeeded
            std::filesystem::remove(source, ignored);
        }
        return data;
    });
}

Task<CommandReply> launch_game_task(App& app, Args<Text<"modid">, Text<"projectFolder">> a) {
    co_return to_reply(co_await launch_game(app, a["modid"_key], a["projectFolder"_key]));
}

Task<CommandReply> stop_game_task(App& app, Args<>) { co_return to_reply(co_await stop_game(app)); }

}  // namespace

std::vector<CommandRow> workspace_commands() {
    using enum CommandKind;
    return {
        fixed("list_projects", list_projects_settled),
        command("create_project", Async, create_project),
        fixed("list_generators", bridge_list_generators),

        whole_args("create_element", bridge_create_element),
        passthrough("list_elements", modid_folder),
        passthrough("get_element", modid_name_folder),
        passthrough("update_element", update_element_args),
        passthrough("delete_element", modid_name_folder),

        whole_args("ensure_target", bridge_ensure_target),
        whole_args("mark_targets_dirty", bridge_mark_targets_dirty),

        command("launch_game", Async, launch_game_task),
        command("stop_game", Async, stop_game_task),
        command("is_game_running", Async, [](App& app, Args<>) { return to_reply(is_game_running(app)); }),

        passthrough("list_textures", list_textures_args),
        command("import_texture", Async, import_texture),
        passthrough("delete_texture", texture_args),

        passthrough("list_sounds", modid_folder),
        passthrough("import_sound", import_sound_args),
        passthrough("delete_sound", modid_name_folder),

        passthrough("list_models", modid_folder),
        passthrough("import_model", import_model_args),
        passthrough("delete_model", modid_name_folder),

        passthrough("read_resource_file", read_resource_args),
    };
}

}  // namespace velmora
