#include "native/shell/settings.hpp"

#include <chrono>
#include <system_error>

#include "native/platform/atomic_file.hpp"
#include "native/shell/app_data.hpp"
#include "native/shell/text_file.hpp"

namespace velmora {
namespace {

constexpr std::string_view kSettingsFile = "settings.json";
constexpr std::string_view kSetupFile = "setup.json";

// Seconds since the Unix epoch; 0 for a clock set before it.
std::int64_t unix_seconds_now() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace

Result<std::string> pretty_json(const json& value) {
    try {
        return value.dump(2);
    } catch (const json::exception& error) {
        return fail_text(error.what());
    }
}

Result<std::filesystem::path> settings_path(const App&) {
    auto dir = app_data_dir();
    if (!dir) return fail_text("app data folder: " + dir.error());
    return *dir / kSettingsFile;
}

Result<json> get_settings(const App& app) {
    auto path = VELMORA_TRY(settings_path(app));
    if (!file_attributes_readable(path)) return json::object();
    auto text = read_utf8_file(path);
    if (!text) return fail_text("Failed to read settings: " + text.error());
    json value;
    try {
        value = json::parse(*text);
    } catch (const json::exception& error) {
        return fail_text(std::string("Failed to read settings: ") + error.what());
    }
    if (!value.is_object()) return json::object();
    return value;
}

Result<void> set_settings(const App& app, const json& settings) {
    if (!settings.is_object()) return fail_text("settings must be an object");
    auto text = pretty_json(settings);
    if (!text) return fail_text("settings body: " + text.error());
    if (text->size() > kMaxSettingsBytes) return fail_text("settings are too large");
    auto path = VELMORA_TRY(settings_path(app));
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec && !std::filesystem::is_directory(path.parent_path()))
        return fail_text("Failed to create settings folder: " + ec.message());
    // Through a temporary file: a crash mid-write never leaves half a file.
    auto written = platform::write_file_atomically(path, *text);
    if (!written) return fail_text("Failed to save settings: " + written.error());
    return {};
}

bool is_setup_completed() {
    auto root = runtime_root();
    if (!root) return false;
    const auto setup = *root / kSetupFile;
    if (file_attributes_readable(setup)) {
        if (auto text = read_utf8_file(setup)) {
            try {
                json value = json::parse(*text);
                if (!value.is_object()) return false;
                auto completed = value.find("completed");
                return completed != value.end() && completed->is_boolean() && completed->get<bool>();
            } catch (const json::exception&) {
                // Not JSON: the installed engine runtime stands in below.
            }
        }
    }
    std::error_code ec;
    return std::filesystem::is_directory(*root / "backend/lib", ec);
}

Result<void> mark_setup_completed(const json& options) {
    auto root = runtime_root();
    if (!root) return fail_text("User data directory is unavailable");
    std::error_code ec;
    std::filesystem::create_directories(*root, ec);
    if (ec && !std::filesystem::is_directory(*root)) return fail_text(ec.message());

    json state = options.is_object() ? options : json::object();
    state["completed"] = true;
    state["completed_at"] = unix_seconds_now();
    auto text = VELMORA_TRY(pretty_json(state));
    VELMORA_TRY_VOID(platform::write_file_atomically(*root / kSetupFile, text));
    return {};
}

Result<void> open_appdata_folder(const App& app) {
    auto root = runtime_root();
    if (!root) return {};
    std::error_code ec;
    std::filesystem::create_directories(*root, ec);  // the opener reports a folder that is not there
    if (!app.host) return fail_text("no opener in this host");
    return app.host->open_url(root->string());
}

}  // namespace velmora
