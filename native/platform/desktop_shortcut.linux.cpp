// On Linux the desktop shortcut is a desktop entry ("<name>.desktop") in the
// XDG desktop folder, executable so that file managers offer to launch it.
#include "native/platform/desktop_shortcut.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "native/platform/atomic_file.hpp"
#include "native/platform/known_folders.hpp"

namespace velmora::platform {
namespace {

// The escapes of a desktop entry's string values.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The key of a "Key=value" line (a localised key keeps its [locale] part, so
// "Comment[de]" is not "Comment").
std::string_view key_of(std::string_view line) {
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    return trim(line.substr(0, eq));
}

}  // namespace

std::string desktop_entry_exec(const std::filesystem::path& program) {
    // The argument is always quoted; inside quotes ", `, $ and \ take a
    // backslash. The value's own escapes come on top of that (a literal
    // backslash ends up as four), and % is doubled for the field codes.
    std::string quoted = "\"";
    for (char c : program.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : escape_value(quoted)) {
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

std::string desktop_entry_with(std::string_view existing, std::string_view name, std::string_view exec,
                               std::string_view comment) {
    const std::string exec_line = "Exec=" + std::string(exec);
    const std::string comment_line = "Comment=" + escape_value(comment);
    if (trim(existing).empty())
        return "[Desktop Entry]\nType=Application\nName=" + escape_value(name) + "\n" + comment_line + "\n" + exec_line + "\n";

    std::vector<std::string> lines;
    std::istringstream in{std::string(existing)};
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    bool in_entry = false, saw_entry = false, set_exec = false, set_comment = false;
    std::size_t entry_end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trim(lines[i]);
        if (line.starts_with('[')) {
            if (in_entry) entry_end = i;
            in_entry = line == "[Desktop Entry]" && !saw_entry;
            saw_entry = saw_entry || in_entry;
            continue;
        }
        if (!in_entry) continue;
        auto key = key_of(line);
        if (key == "Exec") {
            lines[i] = exec_line;
            set_exec = true;
        } else if (key == "Comment") {
            lines[i] = comment_line;
            set_comment = true;
        }
    }
    std::vector<std::string> missing;
    if (!set_comment) missing.push_back(comment_line);
    if (!set_exec) missing.push_back(exec_line);
    if (!saw_entry) {
        missing.insert(missing.begin(), {"[Desktop Entry]", "Type=Application", "Name=" + escape_value(name)});
        lines.insert(lines.begin(), missing.begin(), missing.end());
    } else {
        // Before any blank lines that close the group.
        while (entry_end > 0 && trim(lines[entry_end - 1]).empty()) --entry_end;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(entry_end), missing.begin(), missing.end());
    }
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

Result<std::filesystem::path> write_desktop_shortcut(std::string_view name, const std::filesystem::path& target,
                                                     std::string_view description) {
    auto desktop = VELMORA_TRY(desktop_dir());
    const auto path = desktop / (std::string(name) + ".desktop");

    std::string existing;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::ifstream file(path, std::ios::binary);
        if (!file) return fail_text("cannot read " + path.string());
        std::ostringstream text;
        text << file.rdbuf();
        existing = text.str();
    }
    auto written =
        write_executable_file_atomically(path, desktop_entry_with(existing, name, desktop_entry_exec(target), description));
    if (!written) return fail_text("cannot write " + path.string() + ": " + written.error());
    return path;
}

}  // namespace velmora::platform
