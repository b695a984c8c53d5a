// Stand-in engine: textures, sounds and models in the workspace's asset
// folder, and reading a resource file back.
#include <algorithm>
#include <span>

#include "native/common/encoding.hpp"
#include "testbed/engine/workspace_store.hpp"

namespace standin_engine {
namespace {

// These eight bytes open a PNG file. Imports compare only this prefix, so the image data behind it
// is not decoded.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Reads the file a request points to, anywhere on disk rather than only inside the project. An
// empty path, a folder or a missing file is refused here, so callers get bytes or an exception.
std::string source_bytes(const json& args) {
    fs::path source = text_arg(args, "source_path");
    if (source.empty() || !fs::is_regular_file(source)) refuse("source file not found: " + source.string());
    return read_bytes(source);
}

// Accepts only the listed types, because the result becomes a folder name under "textures". The
// comparison is by text and case-sensitive: "block" passes, "Block" is refused.
std::string texture_type(const json& args) {
    std::string type = text_arg(args, "type");
    static const char* kTypes[] = {"block", "item", "entity", "armor", "other"};
    if (std::ranges::find(kTypes, type) == std::end(kTypes)) refuse("unknown texture type: " + type);
    return type;
}

// Rebuilds the entry from the path alone: ".../textures/block/stone.png" gives name "stone" and
// type "block". The type is the immediate parent folder, so moving a file changes its reported
// type.
json texture_entry(const fs::path& file, const fs::path& project) {
    return {
        {"name", file.stem().string()}, {"type", file.parent_path().filename().string()}, {"path", relative_text(file, project)}};
}

// Every argument and the signature are checked before anything is written, so a refused import
// leaves the asset folder as it was. An existing texture of the same type and name is never
// overwritten; the same name under another type is a separate file.
json import_texture(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::string modid = text_arg(args, "modid"), type = texture_type(args), name = safe_name(args, "name");
    std::string png = source_bytes(args);
    if (!png.starts_with(kPngSignature)) refuse("not a PNG image: " + text_arg(args, "source_path"));
    fs::path target = asset_dir(project, modid) / "textures" / type / (name + ".png");
    if (fs::exists(target)) refuse("a texture named " + name + " already exists");
    write_bytes(target, png);
    return texture_entry(target, project);
}

json list_textures(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    auto only = optional_text_arg(args, "type");
    std::vector<fs::path> files;
    // With an error code, a missing "textures" folder yields an empty list instead of an
    // exception. An error during the walk ends it and keeps the files found so far.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(asset_dir(project, text_arg(args, "modid")) / "textures", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".png" && (!only || it->path().parent_path().filename() == *only))
            files.push_back(it->path());
    // Directory iteration has no defined order; sorting gives callers a stable list.
    std::ranges::sort(files);
    json list = json::array();
    for (const auto& f : files) list.push_back(texture_entry(f, project));
    return {{"textures", list}};
}

json delete_texture(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::string type = texture_type(args), name = safe_name(args, "name");
    fs::path target = asset_dir(project, text_arg(args, "modid")) / "textures" / type / (name + ".png");
    // remove returns false when nothing was there, which becomes the refusal, so deleting the same
    // texture twice fails the second time.
    if (!fs::remove(target)) refuse("no texture named " + name);
    return {{"deleted", name}, {"type", type}};
}

fs::path sounds_json(const fs::path& project, const std::string& modid) { return asset_dir(project, modid) / "sounds.json"; }

// A project without a sounds.json counts as having no sounds, so the first import starts from an
// empty object. A file that exists but does not parse is refused rather than replaced.
json read_sounds(const fs::path& project, const std::string& modid) {
    fs::path file = sounds_json(project, modid);
    return fs::exists(file) ? read_json_file(file) : json::object();
}

// Stores the audio file and its entry in sounds.json. Importing an existing name replaces both,
// whereas import_texture refuses a duplicate.
json import_sound(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::string modid = text_arg(args, "modid"), name = safe_name(args, "name");
    std::string category = text_arg(args, "category");
    // The key must be present but may be null: a null or other non-text subtitle passes here and
    // is left out of the entry below.
    if (!args.contains("subtitle")) refuse("missing subtitle");
    std::string ogg = source_bytes(args);
    if (!ogg.starts_with("OggS")) refuse("not an Ogg file: " + text_arg(args, "source_path"));
    fs::path target = asset_dir(project, modid) / "sounds" / (name + ".ogg");
    // The audio goes first: if this write fails, sounds.json is untouched and gains no entry for a
    // file that was not stored.
    write_bytes(target, ogg);
    json sounds = read_sounds(project, modid);
    // The inner braces make a one-element array, so mod id "demo" and name "beep" give "sounds":
    // ["demo:beep"].
    json entry = {{"category", category}, {"sounds", {modid + ":" + name}}};
    if (args["subtitle"].is_string()) entry["subtitle"] = args["subtitle"];
    sounds[name] = entry;
    write_json_file(sounds_json(project, modid), sounds);
    return {{"name", name}, {"category", category}, {"files", {relative_text(target, project)}}};
}

json list_sounds(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::string modid = text_arg(args, "modid");
    json list = json::array();
    // items() refers to the object it is called on, so the parsed JSON needs a named variable that
    // outlives the loop. The list follows sounds.json, not the folder: each file path is derived
    // from the entry's name without checking that the file exists.
    const json sounds = read_sounds(project, modid);
    for (const auto& [name, entry] : sounds.items())
        list.push_back({{"name", name},
                        {"category", entry.value("category", "neutral")},
                        {"files", {relative_text(asset_dir(project, modid) / "sounds" / (name + ".ogg"), project)}}});
    return {{"sounds", list}};
}

// sounds.json decides whether the sound exists. Its entry is removed first, and an audio file that
// is already gone is no error, since the result of remove is ignored.
json delete_sound(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::string modid = text_arg(args, "modid"), name = safe_name(args, "name");
    json sounds = read_sounds(project, modid);
    if (!sounds.contains(name)) refuse("no sound named " + name);
    sounds.erase(name);
    write_json_file(sounds_json(project, modid), sounds);
    fs::remove(asset_dir(project, modid) / "sounds" / (name + ".ogg"));
    return {{"deleted", name}};
}

json import_model(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::string modid = text_arg(args, "modid"), name = safe_name(args, "name");
    // This tests for the keys, not their values, so a null data_base64 beside a source_path is
    // refused too. A null data_base64 on its own counts as absent and ends in the last refusal.
    if (args.contains("data_base64") && args.contains("source_path")) refuse("give data_base64 or source_path, not both");
    std::string content;
    if (auto data = optional_text_arg(args, "data_base64")) {
        auto decoded = velmora::base64_decode(*data);
        if (!decoded) refuse("data_base64 is not base64: " + decoded.error());
        content.assign(decoded->begin(), decoded->end());
    } else if (args.contains("source_path")) {
        content = source_bytes(args);
    } else {
        refuse("import_model needs data_base64 or source_path");
    }
    // The name is used whole, so the caller supplies the extension, as in "gear.json". The content
    // is not inspected, and an existing model of that name is replaced.
    fs::path target = asset_dir(project, modid) / "models" / name;
    write_bytes(target, content);
    return {{"name", name}, {"path", relative_text(target, project)}};
}

// Looks only at files directly in "models", not in subfolders. Names keep their extension, so a
// listed name can be passed to delete_model as it is.
json list_models(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(asset_dir(project, text_arg(args, "modid")) / "models", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    std::ranges::sort(files);
    json list = json::array();
    for (const auto& f : files) list.push_back({{"name", f.filename().string()}, {"path", relative_text(f, project)}});
    return {{"models", list}};
}

json delete_model(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::string name = safe_name(args, "name");
    if (!fs::remove(asset_dir(project, text_arg(args, "modid")) / "models" / name)) refuse("no model named " + name);
    return {{"deleted", name}};
}

// Goes by the extension alone and is case-sensitive: "a.png" gives image/png, while "a.PNG" falls
// through to the generic type.
std::string mime_of(const fs::path& path) {
    std::string ext = path.extension().string();
    if (ext == ".png") return "image/png";
    if (ext == ".ogg") return "audio/ogg";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}

json read_resource_file(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    fs::path relative = text_arg(args, "path");
    // The path is taken from the project folder, not the asset folder. Any ".." part is refused,
    // even in "a/../b", which would stay inside.
    bool inside = !relative.empty() && relative.is_relative();
    for (const auto& part : relative) inside = inside && part != "..";
    if (!inside) refuse("path leaves the workspace: " + relative.string());
    fs::path file = project / relative;
    if (!fs::is_regular_file(file)) refuse("no such resource: " + relative.generic_string());
    std::string bytes = read_bytes(file);
    // The data is base64 text because JSON strings cannot carry arbitrary bytes. "size" counts the
    // raw bytes: a 3-byte file reports 3 although its text has 4 characters.
    return {{"data", velmora::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))},
            {"mime", mime_of(file)},
            {"size", bytes.size()}};
}

// The handlers sit in an unnamed namespace, so other files cannot call them by name; a new command
// needs its own line here.
VELMORA_ENGINE_COMMAND("import_texture", import_texture);
VELMORA_ENGINE_COMMAND("list_textures", list_textures);
VELMORA_ENGINE_COMMAND("delete_texture", delete_texture);
VELMORA_ENGINE_COMMAND("import_sound", import_sound);
VELMORA_ENGINE_COMMAND("list_sounds", list_sounds);
VELMORA_ENGINE_COMMAND("delete_sound", delete_sound);
VELMORA_ENGINE_COMMAND("import_model", import_model);
VELMORA_ENGINE_COMMAND("list_models", list_models);
VELMORA_ENGINE_COMMAND("delete_model", delete_model);
VELMORA_ENGINE_COMMAND("read_resource_file", read_resource_file);

}  // namespace
}  // namespace standin_engine
