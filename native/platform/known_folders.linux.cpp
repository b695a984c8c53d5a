// Known folders on Linux: the XDG base directories and XDG user directories,
// with "APPDATA" still taking precedence for roaming data.
#include "native/platform/known_folders.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::platform {
namespace {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The XDG base-directory rule: a variable holding a relative path is ignored.
std::optional<std::filesystem::path> xdg_env(const char* name) {
    auto value = env_text(name);
    if (!value || (*value)[0] != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

Result<std::filesystem::path> xdg_data_home() {
    if (auto dir = xdg_env("XDG_DATA_HOME")) return *dir;
    auto home = VELMORA_TRY(home_dir());
    return home / ".local" / "share";
}

Result<std::filesystem::path> xdg_config_home() {
    if (auto dir = xdg_env("XDG_CONFIG_HOME")) return *dir;
    auto home = VELMORA_TRY(home_dir());
    return home / ".config";
}

}  // namespace

Result<std::filesystem::path> home_dir() {
    // HOME alone, as the XDG rules define the folders relative to it; a process
    // started without one has no per-user folders.
    if (auto home = xdg_env("HOME")) return *home;
    return fail_text("the home folder is unknown: HOME is not set");
}

std::optional<std::filesystem::path> appdata_env() {
    if (auto value = env_text("APPDATA")) return std::filesystem::path(*value);
    return std::nullopt;
}

Result<std::filesystem::path> roaming_data_dir() {
    if (auto appdata = appdata_env()) return *appdata;
    return xdg_data_home();
}

Result<std::filesystem::path> local_data_dir() { return xdg_data_home(); }

std::optional<std::filesystem::path> parse_user_dirs(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (!rest.starts_with(key)) continue;
        rest.remove_prefix(key.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (!rest.starts_with('=')) continue;
        rest.remove_prefix(1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (!rest.starts_with('"')) continue;
        rest.remove_prefix(1);
        // The value is "$HOME/relative" or "/absolute"; a backslash escapes
        // the next character. Anything else is not a usable entry.
        bool relative_to_home = false;
        if (rest.starts_with("$HOME")) {
            rest.remove_prefix(5);
            if (!rest.empty() && rest.front() != '/' && rest.front() != '"') continue;
            relative_to_home = true;
        } else if (!rest.starts_with('/')) {
            continue;
        }
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            char c = rest[i];
            if (c == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value += c;
            }
        }
        if (!closed) continue;
        if (relative_to_home) {
            while (!value.empty() && value.front() == '/') value.erase(0, 1);
            found = value.empty() ? home : home / value;
        } else {
            found = std::filesystem::path(value);
        }
        // Later lines win, as the XDG tools read the file.
    }
    return found;
}

Result<std::filesystem::path> desktop_dir() {
    auto home = VELMORA_TRY(home_dir());
    if (auto config = xdg_config_home()) {
        std::ifstream file(*config / "user-dirs.dirs", std::ios::binary);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            if (auto dir = parse_user_dirs(text.str(), "XDG_DESKTOP_DIR", home)) return *dir;
        }
    }
    return home / "Desktop";
}

}  // namespace velmora::platform
