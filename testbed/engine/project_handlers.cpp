// Stand-in engine: projects, generators, elements and build targets, kept as
// real files in the workspace folders.
#include <algorithm>
#include <set>

#include "testbed/engine/workspace_store.hpp"

namespace standin_engine {
namespace {

// Built once, on the first call, and handed out by reference afterwards. known_generator searches
// this list and list_generators returns it whole, so an entry added here is at once accepted by
// create_project. The id create_project falls back to, "neoforge-1.21.1", has to stay in the list,
// or a request without a generator would be refused.
const json& generators() {
    static const json list = json::array({
        {{"id", "neoforge-1.21.1"},
         {"name", "NeoForge for Minecraft 1.21.1"},
         {"description", "Stand-in generator"},
         {"flavor", "NEOFORGE"},
         {"mcversion", "1.21.1"},
         {"supportedElementTypes", {"block", "item", "tool", "recipe", "procedure"}}},
        {{"id", "fabric-1.21.1"},
         {"name", "Fabric for Minecraft 1.21.1"},
         {"description", "Stand-in generator"},
         {"flavor", "FABRIC"},
         {"mcversion", "1.21.1"},
         {"supportedElementTypes", {"block", "item", "recipe"}}},
    });
    return list;
}

bool known_generator(const std::string& id) {
    return std::ranges::any_of(generators(), [&](const json& g) { return g["id"] == id; });
}

// "RubySword" -> "ruby_sword", as the engine names registry entries.
std::string registry_name(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // A capital opens a new word, so a run of capitals is split letter by letter: "HTTPBlock"
        // becomes "h_t_t_p_block". An underscore already in place is not doubled, so "Ruby_Sword"
        // gives "ruby_sword", the same as "RubySword".
        if (c >= 'A' && c <= 'Z') {
            if (i > 0 && out.back() != '_') out += '_';
            out += char(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    return out;
}

// The accepted name becomes a file name in element_file. Letters, digits and underscores leave no
// room for a slash or a dot, so the path stays directly inside the "elements" folder.
std::string element_name(const json& args) {
    std::string name = text_arg(args, "name");
    bool ok = !name.empty() && std::ranges::all_of(name, [](char c) {
        // Spelled-out ranges do not depend on the locale main sets, and the bytes of a non-ASCII
        // letter fall outside them.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!ok) refuse("invalid element name: " + name);
    return name;
}

fs::path element_file(const fs::path& project, const std::string& name) { return project / "elements" / (name + ".json"); }

// Gives null for a folder without a project file, which list_projects takes as the sign to leave
// the folder out.
json project_summary(const fs::path& folder) {
    auto file = find_project_file(folder);
    if (!file) return nullptr;
    json project = read_json_file(*file);
    // value() returns a copy; binding it to a const reference keeps that copy alive until the
    // function ends.
    const json& ws = project.value("workspaceSettings", json::object());
    std::size_t elements = 0;
    std::error_code ec;
    // With the error code, a missing "elements" folder does not throw: the loop is skipped and the
    // count stays 0.
    for (fs::directory_iterator it(folder / "elements", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") ++elements;
    return {{"modid", ws.value("modid", "")},
            {"name", ws.value("modName", "")},
            {"description", ws.value("description", "")},
            {"folder", folder.string()},
            {"file", file->filename().string()},
            {"file_path", file->string()},
            {"generator", ws.value("currentGenerator", "")},
            {"mod_elements_package", ws.value("modElementsPackage", "")},
            {"targets", ws.value("targets", json::array())},
            {"primary_generator", ws.value("primaryGenerator", ws.value("currentGenerator", ""))},
            {"element_count", elements}};
}

// The checks come before the first write, so a refused request leaves the folder as it was. The
// folders are made first, then the project file, and the workspace is remembered once that file is
// written.
json create_project(const json& args, EngineContext& ctx) {
    // The engine takes the mod id without surrounding blanks.
    std::string modid = text_arg(args, "modid");
    // For "  ruby\t" the first erase drops two characters and the second cuts from index 4,
    // leaving "ruby". With blanks alone the first search finds nothing and the erase empties the
    // string; the second then gets npos + 1, which is 0, and has nothing to cut.
    modid.erase(0, modid.find_first_not_of(" \t"));
    modid.erase(modid.find_last_not_of(" \t") + 1);
    fs::path folder = text_arg(args, "folder");
    std::error_code ec;
    // A missing folder and an existing empty one are both accepted. If the folder cannot be
    // examined, is_empty returns false and the request is refused.
    if (fs::exists(folder) && !fs::is_empty(folder, ec)) refuse("workspace folder is not empty: " + folder.string());
    std::string generator = optional_text_arg(args, "generator").value_or("neoforge-1.21.1");
    if (!known_generator(generator)) refuse("unknown generator: " + generator);

    ctx.progress({{"message", "Preparing workspace"}, {"percent", 10}});
    fs::create_directories(folder / "elements");
    for (const char* kind : {"textures/block", "textures/item", "models", "sounds", "lang"})
        fs::create_directories(asset_dir(folder, modid) / kind);
    write_json_file(asset_dir(folder, modid) / "lang" / "en_us.json", json::object());
    ctx.progress({{"message", "Writing project files"}, {"percent", 60}});
    json settings = {{"modid", modid},
                     {"modName", args.value("name", modid)},
                     {"version", args.value("version", "1.0.0")},
                     {"description", args.value("description", "")},
                     {"author", args.value("author", "")},
                     {"license", args.value("license", "")},
                     {"modElementsPackage", args.value("mod_elements_package", "")},
                     {"currentGenerator", generator},
                     {"targets", args.value("targets", json::array({generator}))},
                     {"primaryGenerator", args.value("primary_generator", generator)}};
    fs::path file = folder / (modid + ".mcreator");
    write_json_file(file, {{"workspaceSettings", settings}, {"mcreatorVersion", "standin"}});
    // Lets list_projects find a project whose folder is not directly under the runtime root.
    remember_workspace(folder);
    ctx.progress({{"message", "Project ready"}, {"percent", 100}});
    // Like the real engine, the reply names the files; the back end adds the
    // mod id.
    return {{"folder", folder.string()}, {"file", file.filename().string()}, {"file_path", file.string()}};
}

json list_projects(const json&, EngineContext&) {
    const fs::path root = runtime_root();
    // A set, because a workspace under the root may also be among the remembered ones; the same
    // path is then listed once, and the result comes out in path order.
    std::set<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory()) folders.insert(it->path());
    for (const auto& f : remembered_workspaces()) folders.insert(f);
    json projects = json::array();
    for (const auto& folder : folders)
        if (json summary = project_summary(folder); !summary.is_null()) projects.push_back(std::move(summary));
    return {{"projects", projects}, {"root", root.string()}};
}

json list_generators(const json&, EngineContext&) { return {{"generators", generators()}}; }

json create_element(const json& args, EngineContext& ctx) {
    fs::path project = project_folder(args);
    std::string name = element_name(args);
    std::string type = text_arg(args, "type");
    if (fs::exists(element_file(project, name))) refuse("an element named " + name + " already exists");
    ctx.progress({{"message", "Creating " + type + " " + name}, {"percent", 30}});
    // Optional members are stored as null or an empty object instead of being left out, so the
    // handlers that read the file back find the same five keys.
    json element = {{"name", name},
                    {"type", type},
                    {"subtype", args.value("subtype", json(nullptr))},
                    {"registry_name", registry_name(name)},
                    {"fields", args.value("fields", json::object())}};
    write_json_file(element_file(project, name), element);
    ctx.progress({{"message", "Generating code"}, {"percent", 90}});
    return {{"name", name}, {"registry_name", element["registry_name"]}, {"type", type}};
}

// Shared first step of get_element, update_element and delete_element: it validates the name and
// refuses an element that has no file, so those handlers start from an existing one.
json read_element(const json& args) {
    fs::path file = element_file(project_folder(args), element_name(args));
    if (!fs::exists(file)) refuse("no element named " + text_arg(args, "name"));
    return read_json_file(file);
}

json list_elements(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(project / "elements", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    // Directory order is unspecified; sorting keeps the reply the same between calls. The
    // comparison is by bytes, so "Zinc" comes before "amber".
    std::ranges::sort(files);
    json list = json::array();
    for (const auto& f : files) {
        json e = read_json_file(f);
        list.push_back({{"name", e["name"]},
                        {"type", e["type"]},
                        {"subtype", e["subtype"]},
                        {"registry_name", e["registry_name"]},
                        {"compiles", true}});
    }
    return {{"elements", list}};
}

json get_element(const json& args, EngineContext&) {
    json e = read_element(args);
    return {{"name", e["name"]}, {"type", e["type"]}, {"subtype", e["subtype"]}, {"fields", e["fields"]}};
}

// Changes the project's own element file and no target copy. A prepared target keeps the old
// fields until mark_targets_dirty has run and ensure_target is called again.
json update_element(const json& args, EngineContext&) {
    json e = read_element(args);
    if (!args.contains("fields")) refuse("missing fields");
    // Replaces the whole object, without merging: stored {"a":1,"b":2} updated with {"b":3} leaves
    // {"b":3}.
    e["fields"] = args["fields"];
    write_json_file(element_file(project_folder(args), e["name"].get<std::string>()), e);
    return {{"name", e["name"]}, {"updated", true}};
}

json delete_element(const json& args, EngineContext&) {
    // Reading first makes deleting an unknown element a refusal; fs::remove alone would pass over
    // a missing file silently.
    json e = read_element(args);
    fs::remove(element_file(project_folder(args), e["name"].get<std::string>()));
    return {{"deleted", e["name"]}};
}

fs::path targets_dir(const fs::path& project) { return project / ".targets"; }

// The primary generator works in the project folder itself. Another target gets its own folder
// under ".targets", holding the project file and the elements, which is rebuilt when it was never
// completed or has been marked stale, and otherwise returned untouched.
json ensure_target(const json& args, EngineContext& ctx) {
    fs::path project = project_folder(args);
    std::string generator = text_arg(args, "generator");
    json file = read_json_file(*find_project_file(project));
    const json& ws = file["workspaceSettings"];
    if (ws.value("primaryGenerator", "") == generator) return {{"folder", project.string()}, {"generator", generator}};
    const json targets = ws.value("targets", json::array());
    if (std::ranges::find(targets, json(generator)) == targets.end()) refuse("not a target of this project: " + generator);

    fs::path target = targets_dir(project) / generator;
    // ".ready" says a copy was completed, ".stale" that the project has changed since. With the
    // first present and the second absent the copy is reused.
    bool fresh = !fs::exists(target / ".ready") || fs::exists(target / ".stale");
    if (fresh) {
        ctx.progress({{"message", "Preparing " + generator}, {"percent", 20}});
        json copy = file;
        // Just the copy is switched to the target's generator; the project's own file keeps its
        // current one.
        copy["workspaceSettings"]["currentGenerator"] = generator;
        write_json_file(target / find_project_file(project)->filename(), copy);
        // Clearing the folder drops elements deleted from the project, and copy_file, called
        // without an overwrite option, would fail on files left from the previous copy.
        fs::remove_all(target / "elements");
        fs::create_directories(target / "elements");
        std::error_code ec;
        for (fs::directory_iterator it(project / "elements", ec), end; !ec && it != end; it.increment(ec))
            fs::copy_file(it->path(), target / "elements" / it->path().filename());
        // The markers change after the copying. If that fails midway, ".ready" is still absent or
        // ".stale" still present, so the next call prepares the target again.
        write_bytes(target / ".ready", "");
        fs::remove(target / ".stale");
        ctx.progress({{"message", "Target ready"}, {"percent", 100}});
    }
    return {{"folder", target.string()}, {"generator", generator}, {"refreshed", fresh}};
}

// Leaves a marker and copies nothing; the work waits for the next ensure_target of that generator.
// Targets already marked are counted again, and a project without a ".targets" folder gives 0.
json mark_targets_dirty(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    int marked = 0;
    std::error_code ec;
    for (fs::directory_iterator it(targets_dir(project), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory()) continue;
        write_bytes(it->path() / ".stale", "");
        ++marked;
    }
    return {{"marked", marked}};
}

// Each line defines a static object whose constructor enters the handler in the engine_handlers()
// map at start-up. The object's name contains the line number, so two registrations cannot share a
// line, and a repeated command name would replace the earlier handler.
VELMORA_ENGINE_COMMAND("create_project", create_project);
VELMORA_ENGINE_COMMAND("list_projects", list_projects);
VELMORA_ENGINE_COMMAND("list_generators", list_generators);
VELMORA_ENGINE_COMMAND("create_element", create_element);
VELMORA_ENGINE_COMMAND("list_elements", list_elements);
VELMORA_ENGINE_COMMAND("get_element", get_element);
VELMORA_ENGINE_COMMAND("update_element", update_element);
VELMORA_ENGINE_COMMAND("delete_element", delete_element);
VELMORA_ENGINE_COMMAND("ensure_target", ensure_target);
VELMORA_ENGINE_COMMAND("mark_targets_dirty", mark_targets_dirty);

}  // namespace
}  // namespace standin_engine
