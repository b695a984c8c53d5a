/*
 * Turns request arguments into checked values and paths, and does the file work behind them.
 * Detected failures leave through refuse, which throws, so callers handle no error returns. The
 * JSON helpers build on the byte helpers, and the list of remembered folders is a JSON file that
 * is read again on each call, with no copy kept in memory.
 */
#include "testbed/engine/workspace_store.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace standin_engine {

const json& args_object(const json& args) {
    if (!args.is_object()) refuse("arguments must be an object");
    return args;
}

std::string text_arg(const json& args, const char* key) {
    // args_object returns the same object it was given, so this iterator may be compared with
    // args.end().
    auto it = args_object(args).find(key);
    if (it == args.end() || !it->is_string()) refuse(std::string("missing text argument ") + key);
    return it->get<std::string>();
}

std::optional<std::string> optional_text_arg(const json& args, const char* key) {
    auto it = args_object(args).find(key);
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) refuse(std::string("argument ") + key + " must be text");
    return it->get<std::string>();
}

fs::path runtime_root() {
    const char* appdata = std::getenv("APPDATA");
    // An empty value is refused too, since it would turn the root into a relative path.
    if (!appdata || !*appdata) refuse("APPDATA is not set");
    return fs::path(appdata) / ".velMoraAI/minecraft";
}

fs::path project_folder(const json& args) {
    // The mod id is required even when a folder is given and decides the path.
    std::string modid = text_arg(args, "modid");
    auto folder = optional_text_arg(args, "folder");
    fs::path path = folder && !folder->empty() ? fs::path(*folder) : runtime_root() / modid;
    if (!find_project_file(path)) refuse("no project at " + path.string());
    return path;
}

std::string safe_name(const json& args, const char* key) {
    std::string name = text_arg(args, key);
    // Barring a leading dot also rules out "." and "..". So "a.b" passes, while ".a", "a/b" and
    // 129 characters are refused.
    bool ok = !name.empty() && name.front() != '.' && name.size() <= 128;
    for (char c : name)
        ok = ok &&
             ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.');
    if (!ok) refuse("invalid " + std::string(key) + ": " + name);
    return name;
}

fs::path asset_dir(const fs::path& project, const std::string& modid) {
    return project / "src" / "main" / "resources" / "assets" / modid;
}

std::optional<fs::path> find_project_file(const fs::path& folder) {
    // A missing or unreadable folder gives no project instead of an exception.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".mcreator" && it->is_regular_file()) return it->path();
    return std::nullopt;
}

json read_json_file(const fs::path& path) {
    // The false turns off parse exceptions; bad input comes back as a discarded value.
    json value = json::parse(read_bytes(path), nullptr, false);
    if (value.is_discarded()) refuse("unreadable JSON in " + path.string());
    return value;
}

void write_json_file(const fs::path& path, const json& value) { write_bytes(path, value.dump(2)); }

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse("cannot read " + path.string());
    std::ostringstream out;
    // An empty file sets the fail bit on out, but str() still returns an empty string.
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // The error code is not checked here because a folder that could not be made shows up as a
    // failed stream below.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) refuse("cannot write " + path.string());
}

namespace {
fs::path registry_file() { return runtime_root() / ".standin-workspaces.json"; }
}  // namespace

void remember_workspace(const fs::path& folder) {
    json list = json::array();
    if (fs::exists(registry_file())) list = read_json_file(registry_file());
    std::string text = folder.string();
    // Folders are compared as text, so remembering the same spelling twice adds nothing.
    for (const auto& entry : list)
        if (entry == text) return;
    list.push_back(text);
    write_json_file(registry_file(), list);
}

std::vector<fs::path> remembered_workspaces() {
    std::vector<fs::path> out;
    if (!fs::exists(registry_file())) return out;
    for (const auto& entry : read_json_file(registry_file()))
        if (entry.is_string()) out.emplace_back(entry.get<std::string>());
    return out;
}

std::string relative_text(const fs::path& path, const fs::path& project) {
    // Works on the text of the paths alone, so the file need not exist.
    return path.lexically_relative(project).generic_string();
}

}  // namespace standin_engine
