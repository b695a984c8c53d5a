/*
 * Settles where a new project goes before the engine runs and patches up the engine's answer
 * afterwards. The first step validates the mod id, picks the target folder and looks at the disk,
 * then hands back the id and folder text. Those two values are what the second step expects as
 * fallbacks, so the page gets a usable id and folder even from a sparse answer.
 */
#include "native/workspace/project_args.hpp"

#include <algorithm>

#include "native/common/unicode_text.hpp"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// A non-string counts as blank, so callers may take the string by reference once this is false.
bool blank(const json& value) { return !value.is_string() || trim_unicode_space(value.get_ref<const std::string&>()).empty(); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The final name of a path text, ignoring trailing separators and "."
// components; empty for a root and for a final "..".
std::string last_name(std::string_view text) {
    // Both endings can alternate, so it repeats: "/w/Foo/./" becomes "/w/Foo/.", then "/w/Foo".
    // The size limits keep a lone "/" from being emptied.
    for (;;) {
        if (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
        else if (text.size() > 2 && text.ends_with("/.")) text.remove_suffix(2);
        else break;
    }
    fs::path name = fs::path(std::string(text)).filename();
    if (name == "." || name == ".." || name == "/") name.clear();
    return name.string();
}

}  // namespace

bool is_valid_modid(std::string_view modid) {
    if (modid.empty() || modid.size() > 64) return false;
    return std::ranges::all_of(modid, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

Result<ResolvedProject> build_create_project_args(json& args, const fs::path& runtime_root) {
    if (!args.is_object()) return fail_text("create_project arguments must be an object");
    auto modid_it = args.find("modid");
    if (modid_it == args.end() || blank(*modid_it)) return fail_text("modid is required");
    std::string modid(trim_unicode_space(modid_it->get_ref<const std::string&>()));
    if (!is_valid_modid(modid)) return fail_text(kInvalidModidText);

    fs::path target;
    auto folder_it = args.find("folder");
    if (folder_it != args.end() && !blank(*folder_it)) {
        std::string chosen(trim_unicode_space(folder_it->get_ref<const std::string&>()));
        std::string name = last_name(chosen);
        // For modid "my_mod", "/w/My_Mod" is used as it stands, while "/w" becomes "/w/my_mod".
        target = !name.empty() && equals_ignoring_ascii_case(name, modid) ? fs::path(chosen) : fs::path(chosen) / modid;
    } else {
        target = runtime_root / modid;
    }
    std::string folder_text = target.string();

    std::error_code ec;
    auto status = fs::status(target, ec);
    bool exists = !ec && fs::exists(status);
    if (exists) {
        if (!fs::is_directory(status)) return fail_text("The selected project folder is not a directory");
        fs::directory_iterator it(target, ec);
        if (ec) return fail_text(std::string("Failed to inspect the project folder: ").append(ec.message()));
        // An iterator not at its end means at least one entry, hidden ones included.
        if (it != fs::directory_iterator()) return fail_text("A project already exists at the selected folder");
    }

    // Written only after every check has passed, so a failure leaves `args` unchanged.
    args["folder"] = folder_text;
    return ResolvedProject{std::move(modid), std::move(folder_text)};
}

json complete_create_project_result(json data, const std::string& modid, const std::string& folder_text) {
    // A null answer becomes {"result": null}, so the lookups below have an object to work on.
    json out = data.is_object() ? std::move(data) : json{{"result", std::move(data)}};
    // A modid of another type, such as a number, is replaced too.
    if (!out.contains("modid") || blank(out["modid"])) out["modid"] = modid;
    if (!out.contains("folder") || blank(out["folder"])) out["folder"] = folder_text;
    return out;
}

}  // namespace velmora
