#include "native/workspace/mod_workspace.hpp"

#include <algorithm>
#include <vector>

#include "native/workspace/restore_journal.hpp"
#include "native/app/app_data.hpp"
#include "native/common/file_checks.hpp"
#include "native/common/unicode_text.hpp"

namespace velmora {
namespace fs = std::filesystem;

std::optional<std::string_view> entry_extension(std::string_view name) {
    if (name == "..") return std::nullopt;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

namespace {

bool has_marker_extension(std::string_view name) {
    auto ext = entry_extension(name);
    if (!ext) return false;
    return std::ranges::any_of(ModWorkspace::kMarkerExtensions, [&](std::string_view m) { return *ext == m; });
}

}  // namespace

Result<fs::path> is_mod_workspace(const std::string& folder) {
    std::error_code ec;
    // An empty text is no path at all; canonical() would resolve it to the
    // current folder on some library versions.
    if (folder.empty())
        return fail_text("Invalid project folder: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
    fs::path canonical = fs::canonical(fs::path(folder), ec);
    if (ec) return fail_text("Invalid project folder: " + ec.message());
    if (!is_dir(canonical)) return fail_text("Project folder must be a directory");
    // A restore cut off in its swap may have taken the project file aside:
    // the folder is judged as that restore is settled.
    finish_interrupted_restore(canonical);
    if (is_dir(canonical / ModWorkspace::kAppFolder)) return canonical;
    if (is_dir(canonical / ModWorkspace::kEngineFolder)) return canonical;

    fs::directory_iterator it(canonical, ec);
    if (ec) return fail_text("Failed to inspect project folder: " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;  // an unreadable rest of the listing counts as no match
        if (has_marker_extension(it->path().filename().native())) return canonical;
    }
    return fail_text("Project folder is not a mod workspace");
}

namespace {

// Path components as path equality sees them: repeated separators, interior
// "." components and a trailing separator do not count.
std::vector<std::string> comparable_components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        const std::string& text = part.native();
        if (text.empty()) continue;
        if (text == "." && !parts.empty()) continue;
        parts.push_back(text);
    }
    return parts;
}

bool is_staged_name(std::string_view name) {
    constexpr std::string_view prefix = "texture-", suffix = ".png";
    if (!is_valid_utf8(name)) return false;
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_staged_texture_path(const std::optional<fs::path>& local_data_dir, std::string_view path_text) {
    if (!local_data_dir || path_text.empty()) return false;
    // A trailing separator still names the same file, as for the removal.
    std::string_view trimmed = path_text;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    fs::path path{std::string(trimmed)};
    fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return false;
    if (!path.has_parent_path()) return false;
    if (!is_staged_name(name.native())) return false;
    return comparable_components(path.parent_path()) == comparable_components(*local_data_dir / kGeneratedTexturesFolder);
}

bool generated_texture_path(const App&, std::string_view path_text) {
    auto local = app_local_data_dir();
    return is_staged_texture_path(local ? std::optional(*local) : std::nullopt, path_text);
}

}  // namespace velmora
