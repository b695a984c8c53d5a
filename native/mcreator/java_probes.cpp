/*
 * Finds Java launchers in a given home or along PATH, and decides from a launcher's own version
 * output whether it is new enough. The file searches test only that a file exists; the version
 * question is separate and costs a process start, so callers combine the two as they need. An
 * absent launcher is an empty optional, while a launcher that cannot be run counts as
 * incompatible.
 */
#include "native/mcreator/java_probes.hpp"

#include <cstdlib>
#include <string>

#include "native/common/file_checks.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/app/app_data.hpp"
#include "native/platform/child_process.hpp"
#include "velmora_build_config.hpp"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// The order of the arguments is the preference: `b` counts only when `a` is not a file.
std::optional<fs::path> first_file(const fs::path& a, const fs::path& b) {
    if (is_file(a)) return a;
    if (is_file(b)) return b;
    return std::nullopt;
}

// "+25", "25"; at most 4294967295.
std::optional<unsigned long long> plain_number(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    // Ten digits are enough for the largest accepted value and cannot overflow the 64-bit sum. A
    // lone "+" is empty by now and is refused.
    if (piece.empty() || piece.size() > 10) return std::nullopt;
    unsigned long long value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 4294967295ull) return std::nullopt;
    return value;
}

}  // namespace

BridgeResult<fs::path> locate_repo_root() {
#if VELMORA_DEV_ENGINE_LOOKUP
    return locate_repo_root_from(VELMORA_SOURCE_DIR, platform::current_executable());
#else
    return bridge_fail(BridgeError::classpath("backend engine folder not found"));
#endif
}

std::optional<fs::path> runtime_backend_dir() {
    auto root = runtime_root();
    if (!root) return std::nullopt;
    return *root / "backend";
}

std::optional<fs::path> find_branded_launcher(const fs::path& home) {
    // The second place is the layout of a macOS Java bundle.
    return first_file(home / "bin" / kBrandedLauncherName, home / "Contents/Home/bin" / kBrandedLauncherName);
}

std::optional<fs::path> find_java_launcher(const fs::path& home) {
    return first_file(home / "bin" / kJavaLauncherName, home / "Contents/Home/bin" / kJavaLauncherName);
}

std::optional<fs::path> find_any_launcher(const fs::path& home) {
    if (auto branded = find_branded_launcher(home)) return branded;
    return find_java_launcher(home);
}

// Takes the first quoted text on a line and reads the part before its first dot: `version
// "25.0.1"` gives 25 and passes, `"1.8.0"` gives 1 and does not. `"25-ea"` has no dot, so the
// whole text is tested and refused as not a number. A line that fails does not end the search.
bool java_version_text_accepted(std::string_view text) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto quote = line.find('"');
        if (quote == std::string_view::npos) continue;
        std::string_view version = line.substr(quote + 1);
        version = version.substr(0, version.find('"'));
        std::string_view major = version.substr(0, version.find('.'));
        if (auto number = plain_number(major); number && *number >= 25) return true;
    }
    return false;
}

bool is_compatible_java(const fs::path& launcher, std::chrono::milliseconds timeout) {
    auto run = platform::run_captured(launcher, {"-version"}, timeout);
    if (!run) return false;
    // Java prints its version to the error stream, so standard output is read only when that
    // stream is empty.
    return java_version_text_accepted(run->err.empty() ? run->out : run->err);
}

// Returns the first launcher found, whatever its version. Quotes are dropped from folder names and
// empty entries are skipped.
std::optional<fs::path> find_java_on_path() {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        auto sep = rest.find(':');
        std::string folder(rest.substr(0, sep));
        std::string unquoted;
        for (char c : folder)
            if (c != '"') unquoted.push_back(c);
        if (!unquoted.empty()) {
            fs::path candidate = fs::path(unquoted) / kJavaLauncherName;
            if (is_file(candidate)) return candidate;
        }
        // Tested after the lookup so that the last folder, which has no separator behind it, is
        // tried too.
        if (sep == std::string_view::npos) break;
        rest.remove_prefix(sep + 1);
    }
    return std::nullopt;
}

}  // namespace velmora
