/*
 * Makes the program the handler of its URL schemes in two steps: a desktop entry goes into the
 * user's data folder, then mimeapps.list in the configuration folder is rewritten to name that
 * entry as the default. Separate functions build the two texts; register_url_schemes finds the
 * folders, reads the old list and writes the results. The first failure ends the work and is
 * returned, so the list is not touched when the entry it would name could not be written.
 */
#include "native/platform/url_scheme.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "native/platform/atomic_file.hpp"
#include "native/platform/desktop_shortcut.hpp"
#include "native/platform/known_folders.hpp"

namespace velmora::platform {
namespace fs = std::filesystem;

namespace {

// Key-file values may not hold line breaks.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

// An environment value counts only as an absolute path; unset, empty or relative, it gives way to
// `fallback` under the home folder. XDG_CONFIG_HOME=conf, for one, yields .config in the home
// folder.
Result<fs::path> base_dir(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value);
    auto home = home_dir();
    if (!home) return std::unexpected(home.error());
    return *home / fallback;
}

Result<void> write_with_folder(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail_text("cannot create " + path.parent_path().string() + ": " + ec.message());
    if (auto written = write_file_atomically(path, text); !written)
        return fail_text("cannot write " + path.string() + ": " + written.error());
    return {};
}

}  // namespace

std::string scheme_desktop_entry(const SchemeRegistration& registration) {
    std::string mime;
    // Each scheme brings its own closing semicolon: a and b give
    // "x-scheme-handler/a;x-scheme-handler/b;".
    for (const auto& scheme : registration.schemes) mime += "x-scheme-handler/" + scheme + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           one_line(registration.display_name) +
           "\n"
           "Exec=" +
           desktop_entry_exec(registration.executable) +
           " %u\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" +
           mime +
           "\n"
           "StartupWMClass=" +
           registration.app_id + "\n";
}

std::string with_default_scheme_handlers(const std::string& mimeapps, const SchemeRegistration& registration) {
    const std::string entry = registration.app_id + ".desktop";
    std::vector<std::string> lines;
    std::istringstream in(mimeapps);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    // The "=" ends the match at the whole scheme: for "velmora", a line for "velmora2" is not ours
    // and stays.
    auto is_ours = [&](const std::string& line) {
        for (const auto& scheme : registration.schemes)
            if (line.starts_with("x-scheme-handler/" + scheme + "=")) return true;
        return false;
    };
    std::vector<std::string> out;
    bool in_defaults = false, saw_defaults = false;
    auto add_ours = [&] {
        for (const auto& scheme : registration.schemes) out.push_back("x-scheme-handler/" + scheme + "=" + entry);
    };
    for (const auto& line : lines) {
        if (line.starts_with('[')) {
            in_defaults = line == "[Default Applications]";
            out.push_back(line);
            // Ours go in once, right under the first such heading; in a repeated section our old
            // lines are still dropped, but none are added.
            if (in_defaults && !saw_defaults) {
                saw_defaults = true;
                add_ours();
            }
            continue;
        }
        if (in_defaults && is_ours(line)) continue;  // replaced by ours above
        out.push_back(line);
    }
    if (!saw_defaults) {
        // A blank line sets the new section apart, unless the list is empty or already ends with
        // one.
        if (!out.empty() && !out.back().empty()) out.push_back("");
        out.push_back("[Default Applications]");
        add_ours();
    }
    std::string text;
    for (const auto& line : out) text += line + "\n";
    return text;
}

Result<void> register_url_schemes(const SchemeRegistration& registration) {
    const fs::path data = VELMORA_TRY(base_dir("XDG_DATA_HOME", ".local/share"));
    const fs::path config = VELMORA_TRY(base_dir("XDG_CONFIG_HOME", ".config"));
    VELMORA_TRY_VOID(
        write_with_folder(data / "applications" / (registration.app_id + ".desktop"), scheme_desktop_entry(registration)));
    const fs::path mimeapps = config / "mimeapps.list";
    std::string current;
    if (std::ifstream in(mimeapps, std::ios::binary); in) current.assign(std::istreambuf_iterator<char>(in), {});
    const std::string updated = with_default_scheme_handlers(current, registration);
    // A second run finds its own lines in place and leaves the file unwritten.
    if (updated == current) return {};
    return write_with_folder(mimeapps, updated);
}

}  // namespace velmora::platform
