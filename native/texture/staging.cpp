#include "native/texture/staging.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "native/app/app.hpp"
#include "native/app/app_data.hpp"
#include "native/common/unicode_text.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Two writers in one millisecond (or a clock set back) would pick the same
// name; the next free number keeps both files. The bound only stops a folder
// full of future names from looping for long.
constexpr int kNameAttempts = 10000;

std::string decimal(unsigned __int128 v) {
    if (v == 0) return "0";
    std::string out;
    while (v) {
        out.insert(out.begin(), char('0' + int(v % 10)));
        v /= 10;
    }
    return out;
}

unsigned __int128 unix_millis(std::chrono::system_clock::time_point now) {
    auto since = now.time_since_epoch();
    if (since.count() < 0) return 0;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return (unsigned __int128)(seconds.count()) * 1000 + (unsigned __int128)(nanos.count() / 1000000);
}

void remove_stale_entries(const fs::path& folder, fs::file_time_type now) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        auto written = it->last_write_time(entry_ec);
        if (entry_ec || written > now) continue;
        if (now - written <= kStagedTextureRetention) continue;
        // Deleted as a file: a subfolder stays whatever its age.
        if (it->symlink_status(entry_ec).type() == fs::file_type::directory || entry_ec) continue;
        fs::remove(it->path(), entry_ec);
    }
}

}  // namespace

std::string staged_texture_name(std::chrono::system_clock::time_point now) {
    return "texture-" + decimal(unix_millis(now)) + ".png";
}

Result<fs::path> staging_folder() {
    auto base = app_local_data_dir();
    if (!base) return fail_text("no place to write the texture: " + base.error());
    return *base / kGeneratedTexturesFolder;
}

Result<std::string> write_generated_texture_in(const fs::path& folder, std::span<const std::uint8_t> png,
                                               std::chrono::system_clock::time_point now) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec && !fs::is_directory(folder)) return fail_text("no place to write the texture: " + ec.message());
    remove_stale_entries(folder, fs::file_time_type::clock::from_sys(now));

    unsigned __int128 millis = unix_millis(now);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, ++millis) {
        fs::path target = folder / ("texture-" + decimal(millis) + ".png");
        // "x": created exclusively, never over a file that another writer
        // has just staged.
        std::FILE* file = std::fopen(target.c_str(), "wbx");
        if (!file) {
            if (errno == EEXIST) continue;
            return fail_text("the texture could not be written: " + std::string(std::strerror(errno)));
        }
        bool ok = png.empty() || std::fwrite(png.data(), 1, png.size(), file) == png.size();
        int write_errno = ok ? 0 : errno;
        if (std::fclose(file) != 0 && ok) {
            ok = false;
            write_errno = errno;
        }
        if (!ok) {
            fs::remove(target, ec);
            return fail_text("the texture could not be written: " + std::string(std::strerror(write_errno)));
        }
        // The path as text: bytes that are not UTF-8 become U+FFFD.
        return utf8_lossy(target.native());
    }
    return fail_text("the texture could not be written: " + std::string(std::strerror(EEXIST)));
}

Result<std::string> write_generated_texture(const App&, std::span<const std::uint8_t> png) {
    auto folder = VELMORA_TRY(staging_folder());
    return write_generated_texture_in(folder, png, std::chrono::system_clock::now());
}

}  // namespace velmora
