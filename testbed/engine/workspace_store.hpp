#pragma once
// What the stand-in engine's workspace commands share: reading their args,
// finding a project's folder and asset folders, and small file helpers. Every
// command works on real files, as the real engine does.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "testbed/engine/handlers.hpp"

namespace standin_engine {

namespace fs = std::filesystem;

[[noreturn]] inline void refuse(std::string message) { throw EngineFailure{std::move(message)}; }

// The args object; anything else is refused.
const json& args_object(const json& args);
// A required string member.
std::string text_arg(const json& args, const char* key);
// An optional string member (missing or null: none).
std::optional<std::string> optional_text_arg(const json& args, const char* key);

// "APPDATA"/.velMoraAI/minecraft, where projects go by default.
fs::path runtime_root();

// The project folder a request names: its `folder`, or the default folder of
// its mod id when none (or an empty one) is given. It must hold a project.
fs::path project_folder(const json& args);

// A name that may become one file name in a workspace: letters, digits, "_",
// "-" and "." (not leading), nothing that leaves the folder.
std::string safe_name(const json& args, const char* key);

// src/main/resources/assets/<modid>
fs::path asset_dir(const fs::path& project, const std::string& modid);

// The project file (first top-level "*.mcreator") and its JSON.
std::optional<fs::path> find_project_file(const fs::path& folder);
json read_json_file(const fs::path& path);
void write_json_file(const fs::path& path, const json& value);
std::string read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, std::string_view bytes);

// Folders of projects created elsewhere than the runtime root.
void remember_workspace(const fs::path& folder);
std::vector<fs::path> remembered_workspaces();

// A path relative to the project with "/" separators.
std::string relative_text(const fs::path& path, const fs::path& project);

}  // namespace standin_engine
