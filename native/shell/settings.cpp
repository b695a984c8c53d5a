#include "native/shell/settings.hpp"

#include <chrono>
#include <iomanip>
#include <optional>
#include <ostream>
#include <streambuf>
#include <system_error>

#include "native/common/json_nesting.hpp"
#include "native/platform/atomic_file.hpp"
#include "native/app/app_data.hpp"
#include "native/shell/text_file.hpp"

namespace velmora {
namespace {

constexpr std::string_view kSettingsFile = "settings.json";
constexpr std::string_view kSetupFile = "setup.json";

// The set-up page stores a list of games and one flag; nothing it sends comes
// near this.
constexpr std::size_t kMaxSetupBytes = 65536;

// Neither file is written past 64 KiB; a reader takes a hand-edited file well
// past that, and refuses one that is not ours before parsing it on the
// window's main thread.
constexpr std::size_t kMaxStoredFileReadBytes = 1u << 20;

// Collects formatted text up to a limit and refuses the byte after it, which
// ends the formatting there.
class CappedText : public std::streambuf {
public:
    explicit CappedText(std::size_t limit) : limit_(limit) {}
    std::string& text() { return text_; }
    bool overran() const { return overran_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (text_.size() >= limit_) {
            overran_ = true;
            return traits_type::eof();
        }
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (text_.size() + static_cast<std::size_t>(n) > limit_) {
            overran_ = true;
            return 0;
        }
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string text_;
    std::size_t limit_;
    bool overran_ = false;
};

// The stored form of `value`, or none when it would be longer than
// `max_bytes`. Formatting stops at the limit: a value that nests deep grows
// its pretty text with the square of its depth (a 50 KB call ran to
// gigabytes), so its cost is bounded by the limit, not by what it would
// have become. The error is the JSON library's text.
Result<std::optional<std::string>> pretty_json_within(const json& value, std::size_t max_bytes) {
    CappedText capped(max_bytes);
    std::ostream out(&capped);
    out.exceptions(std::ios::badbit | std::ios::failbit);
    try {
        // The same text as value.dump(2), written as it is made.
        out << std::setw(2) << value;
    } catch (const json::exception& error) {
        return fail_text(error.what());
    } catch (const std::ios_base::failure&) {
        if (capped.overran()) return std::optional<std::string>();
        throw;
    }
    return std::optional<std::string>(std::move(capped.text()));
}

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
    auto text = read_utf8_file(path, kMaxStoredFileReadBytes);
    if (!text) return fail_text("Failed to read settings: " + text.error());
    // Copied for the page once per level: a deep file would overflow the stack.
    if (!json_nesting_within(*text))
        return fail_text("Failed to read settings: the file nests deeper than " + std::to_string(kMaxJsonNesting) + " levels");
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
    auto text = pretty_json_within(settings, kMaxSettingsBytes);
    if (!text) return fail_text("settings body: " + text.error());
    if (!*text) return fail_text("settings are too large");
    auto path = VELMORA_TRY(settings_path(app));
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec && !std::filesystem::is_directory(path.parent_path()))
        return fail_text("Failed to create settings folder: " + ec.message());
    // Through a temporary file: a crash mid-write never leaves half a file.
    auto written = platform::write_file_atomically(path, **text);
    if (!written) return fail_text("Failed to save settings: " + written.error());
    return {};
}

bool is_setup_completed() {
    auto root = runtime_root();
    if (!root) return false;
    const auto setup = *root / kSetupFile;
    if (file_attributes_readable(setup)) {
        if (auto text = read_utf8_file(setup, kMaxStoredFileReadBytes)) {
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

    // Measured before it is copied: only what could be stored is taken.
    if (options.is_object() && !VELMORA_TRY(pretty_json_within(options, kMaxSetupBytes)))
        return fail_text("set-up options are too large");
    json state = options.is_object() ? options : json::object();
    state["completed"] = true;
    state["completed_at"] = unix_seconds_now();
    auto text = VELMORA_TRY(pretty_json_within(state, kMaxSetupBytes));
    if (!text) return fail_text("set-up options are too large");
    VELMORA_TRY_VOID(platform::write_file_atomically(*root / kSetupFile, *text));
    return {};
}

void remove_settings_leftovers(const App& app) {
    if (auto path = settings_path(app)) platform::remove_atomic_write_leftovers(*path);
    if (auto root = runtime_root()) platform::remove_atomic_write_leftovers(*root / kSetupFile);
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
