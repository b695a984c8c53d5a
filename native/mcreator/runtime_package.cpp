/*
 * Fetches one zip over HTTP, unpacks it into a side folder and moves the result into the runtime
 * root's "backend" folder. Both public install functions run install_backend and differ in one
 * flag, which InstallProgress turns into English or Turkish events. The test for "backend/lib" is
 * made once without install_lock() and again under it, and "lib" is moved in last, so a run that
 * stops early is repeated from the download. Failures come back as BridgeError values, while an
 * exception from a progress event is dropped and cannot stop an install.
 */
#include "native/mcreator/runtime_package.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "native/net/http_client.hpp"
#include "native/mcreator/archive_unpack.hpp"
#include "native/common/http_status.hpp"

#include "native/app/app_data.hpp"
#include "native/app/app.hpp"

namespace velmora {

// Built on first use, which the language makes thread-safe. The mutex is not recursive, so a
// thread that already holds it must not start an install that would lock it again.
std::mutex& install_lock() {
    static std::mutex mutex;
    return mutex;
}

json installer_progress_event(const std::string& component, std::uint32_t percent, const std::string& message,
                              std::uint64_t downloaded, std::uint64_t total) {
    return json{
        {"component", component}, {"percent", percent}, {"message", message}, {"downloaded", downloaded}, {"total", total}};
}

// Best effort: without a host nothing is sent, and an exception from the host is swallowed so that
// reporting cannot end an install.
void emit_backend_install_progress(const App& app, std::uint32_t percent, const std::string& message) {
    if (!app.host) return;
    try {
        app.host->emit("mcreator-init-progress", json{{"message", message}, {"percent", percent}});
    } catch (...) {
    }
}

void emit_installer_progress(const App& app, std::uint32_t percent, const std::string& message, std::uint64_t downloaded,
                             std::uint64_t total) {
    if (!app.host) return;
    try {
        app.host->emit("installer-progress", installer_progress_event("minecraft", percent, message, downloaded, total));
    } catch (...) {
    }
}

// Maps the download to 5 to 25: half of it gives 5 + 10 = 15, also the fixed answer for a zero
// total. The cap matters when the total was only assumed and more bytes arrive than that.
std::uint32_t init_download_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 15;
    double share = std::trunc(static_cast<double>(received) / static_cast<double>(total) * 20.0);
    return 5u + static_cast<std::uint32_t>(std::min(share, 20.0));
}

// Maps the download to 0 to 85, leaving the rest for unpacking. Half of it gives 42.5, cut to 42;
// a zero total gives a fixed 40 instead of a division by zero.
std::uint32_t setup_download_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 40;
    double share = std::trunc(static_cast<double>(received) / static_cast<double>(total) * 85.0);
    return static_cast<std::uint32_t>(std::min(share, 85.0));
}

std::string megabytes_text(std::uint64_t bytes) {
    // Exact: bytes / 2^20 in tenths is bytes * 10 / 2^20, rounded half to even.
    unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * 10;
    // The shift keeps whole tenths and the mask below keeps what it dropped. 128 bits hold ten
    // times any 64-bit count, so the product cannot overflow.
    unsigned __int128 tenths = scaled >> 20;
    unsigned __int128 rest = scaled & ((1u << 20) - 1);
    constexpr unsigned half = 1u << 19;
    // A tie goes up only from an odd tenth: 786,432 bytes is 7 tenths and exactly half, so it
    // becomes "0.8", while 262,144 is 2 and a half and stays "0.2".
    if (rest > half || (rest == half && (tenths & 1))) ++tenths;
    auto whole = static_cast<unsigned long long>(tenths / 10);
    auto digit = static_cast<unsigned>(tenths % 10);
    return std::to_string(whole) + "." + std::to_string(digit);
}

BridgeError download_read_error(const std::string& cause) { return BridgeError::spawn_failed("download read error: " + cause); }
BridgeError backend_archive_invalid_error(const std::string& cause) {
    return BridgeError::spawn_failed("backend archive is invalid: " + cause);
}
BridgeError zip_entry_read_error(const std::string& cause) {
    return BridgeError::spawn_failed("failed to read zip entry: " + cause);
}

// Only looks and takes no lock. Without a runtime root the answer is also true, although an
// install would then fail for want of a folder.
bool backend_install_needed() {
    auto root = runtime_root();
    if (!root) return true;
    std::error_code ec;
    return !std::filesystem::is_directory(*root / "backend" / "lib", ec);
}

namespace {

namespace fs = std::filesystem;

// The most bytes written between two progress reports, not the size of a network read.
constexpr std::size_t kReadSize = 65'536;

// The two forms differ only in the progress they report.
class InstallProgress {
public:
    // Keeps a reference to the app, so it must not outlive it.
    InstallProgress(const App& app, bool setup) : app_(app), setup_(setup) {}
    std::uint64_t assumed_total() const { return setup_ ? kSetupAssumedTotal : kInitAssumedTotal; }
    // The init form stays silent here; its caller learns of the finished install from the returned
    // path alone.
    void already_installed() {
        if (setup_) emit_installer_progress(app_, 100, "Minecraft backend zaten yuklu", kSetupAssumedTotal, kSetupAssumedTotal);
    }
    void connecting() {
        if (setup_) emit_installer_progress(app_, 2, "Sunucuya baglaniliyor...", 0, kSetupAssumedTotal);
        else emit_backend_install_progress(app_, 5, "Connecting to download server...");
    }
    void received(std::uint64_t received, std::uint64_t total) {
        std::string figures = megabytes_text(received) + " MB / " + megabytes_text(total) + " MB";
        if (setup_)
            emit_installer_progress(app_, setup_download_percent(received, total),
                                    "Minecraft backend indiriliyor (" + figures + ")...", received, total);
        else
            emit_backend_install_progress(app_, init_download_percent(received, total),
                                          "Downloading Minecraft backend (" + figures + ")...");
    }
    // 88 and 26 lie just above the download's highest values, 85 and 25, so the bar does not step
    // back when unpacking begins.
    void extracting(std::uint64_t received, std::uint64_t total) {
        if (setup_) emit_installer_progress(app_, 88, "Dosyalar ayiklaniyor...", received, total);
        else emit_backend_install_progress(app_, 26, "Extracting Minecraft backend files...");
    }
    void done(std::uint64_t total) {
        if (setup_) emit_installer_progress(app_, 100, "Minecraft backend basariyla hazirlandi", total, total);
        else emit_backend_install_progress(app_, 30, "Minecraft backend ready.");
    }

private:
    const App& app_;
    bool setup_;
};

BridgeError io_error(const std::error_code& ec) { return BridgeError::io(ec.message()); }

// Move everything in `from` into `to`, replacing what is in the way and
// keeping what `from` does not hold.
BridgeResult<void> merge_into(const fs::path& from, const fs::path& to, const fs::path& last = {}) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return bridge_fail(io_error(ec));
    std::vector<fs::path> entries;
    // The list is complete before anything moves, because changing a folder while iterating over
    // it leaves open what the iterator still returns.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) return bridge_fail(io_error(ec));
    // `last` ("lib", the installed mark) moves after everything else.
    std::stable_partition(entries.begin(), entries.end(), [&](const fs::path& p) { return p.filename() != last; });
    for (const auto& entry : entries) {
        fs::path target = to / entry.filename();
        // Two real folders are merged entry by entry. A symbolic link on either side is treated as
        // a plain entry, so the merge never writes through a link into some other folder.
        if (fs::is_directory(entry, ec) && !fs::is_symlink(entry, ec) && fs::is_directory(target, ec) &&
            !fs::is_symlink(target, ec)) {
            if (auto r = merge_into(entry, target); !r) return r;
            continue;
        }
        // Asks about the link itself, so a dangling link is also found and cleared before the
        // rename.
        if (fs::exists(fs::symlink_status(target, ec))) fs::remove_all(target, ec);
        fs::rename(entry, target, ec);
        if (ec) return bridge_fail(io_error(ec));
    }
    return {};
}

BridgeResult<fs::path> install_backend(const App& app, bool setup) {
    InstallProgress progress(app, setup);
    auto root = runtime_root();
    if (!root) return bridge_fail(BridgeError::spawn_failed("user data directory is unavailable"));
    const fs::path backend = *root / "backend";
    std::error_code ec;
    // Checked without the lock first, so an installed package is returned at once even while
    // another install is running.
    if (fs::is_directory(backend / "lib", ec)) {
        progress.already_installed();
        return backend;
    }
    // One install at a time; one that waited finds the package in place.
    std::lock_guard lock(install_lock());
    if (fs::is_directory(backend / "lib", ec)) {
        progress.already_installed();
        return backend;
    }
    fs::create_directories(*root, ec);
    if (ec) return bridge_fail(io_error(ec));
    progress.connecting();

    const auto& config = app.config;
    http::ClientOptions options;
    // Limits how long the connection may stay silent, not the whole download: a slow transfer goes
    // on as long as data keeps arriving.
    options.read_timeout = config.bridge.limits.backend_idle_timeout;
    options.follow_redirects = true;
    auto client = http::Client::create(options);
    if (!client) return bridge_fail(BridgeError::spawn_failed("failed to initialize http client: " + client.error()));
    http::Request request;
    request.url = config.api_base + kBackendDownloadPath;
    auto response = client->send(request);
    if (!response) return bridge_fail(BridgeError::spawn_failed("backend download failed: " + response.error()));
    if (response->status() < 200 || response->status() > 299)
        return bridge_fail(
            BridgeError::spawn_failed("backend download returned status " + http::status_with_reason(response->status())));
    const std::uint64_t max_bytes = config.bridge.limits.backend_max_bytes;
    // Refuses by the declared length before anything is written. The count in the loop below
    // covers a reply that declares no length.
    if (auto declared = response->content_length(); declared && *declared > max_bytes)
        return bridge_fail(BridgeError::spawn_failed("backend download is unexpectedly large"));
    // The assumed total serves the progress figures only; the end of the body decides when the
    // download is complete.
    const std::uint64_t total = response->content_length().value_or(progress.assumed_total());

    const fs::path archive = *root / "minecraft-backend.zip";
    std::uint64_t received = 0;
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        if (!out) return bridge_fail(BridgeError::io("cannot create " + archive.string() + ": " + std::strerror(errno)));
        for (;;) {
            auto chunk = response->next_chunk();
            if (!chunk) return bridge_fail(download_read_error(chunk.error()));
            if (chunk->kind == http::ChunkKind::End) break;
            if (chunk->kind != http::ChunkKind::Data) continue;
            std::string_view bytes = chunk->bytes;
            // Subtracting keeps the test free of overflow, and it cannot wrap below zero because
            // this same check holds received at or below max_bytes.
            if (bytes.size() > max_bytes - received) {
                out.close();
                fs::remove(archive, ec);
                return bridge_fail(BridgeError::spawn_failed("backend download is unexpectedly large"));
            }
            while (!bytes.empty()) {
                // Splits a large chunk so progress moves evenly: 70,000 bytes become writes of
                // 65,536 and 4,464, each with its own report.
                auto piece = bytes.substr(0, kReadSize);
                bytes.remove_prefix(piece.size());
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                if (!out) return bridge_fail(BridgeError::io("cannot write " + archive.string()));
                received += piece.size();
                progress.received(received, total);
            }
        }
        // Closing flushes what is still buffered, so a write that fails this late shows up in the
        // stream state tested next.
        out.close();
        if (!out) return bridge_fail(BridgeError::io("cannot write " + archive.string()));
    }
    progress.extracting(received, total);

    // Unpacked beside "backend" and moved in only when complete, so an
    // interrupted install never looks installed.
    const fs::path partial = *root / "backend.partial";
    // Clears what an interrupted run left behind; otherwise its files would be merged in with the
    // new ones.
    fs::remove_all(partial, ec);
    fs::create_directories(partial, ec);
    if (ec) return bridge_fail(io_error(ec));
    const auto& limits = config.bridge.limits;
    if (auto failure = unpack_archive(archive, partial, {limits.max_unpacked_bytes, limits.max_entries})) {
        switch (failure->kind) {
            case UnpackError::Kind::Invalid: return bridge_fail(backend_archive_invalid_error(failure->text));
            case UnpackError::Kind::Entry: return bridge_fail(zip_entry_read_error(failure->text));
            case UnpackError::Kind::Io: return bridge_fail(BridgeError::io(failure->text));
        }
    }
    // Both folders lie under the runtime root, so entries are renamed rather than copied. "lib" is
    // not yet a folder in "backend", so it arrives whole in one rename.
    if (auto merged = merge_into(partial, backend, "lib"); !merged) return bridge_fail(merged.error());
    // Merged subfolders leave their emptied originals here. The package is already in place, so a
    // failed clean-up does not fail the install.
    fs::remove_all(partial, ec);
    fs::remove(archive, ec);
    progress.done(total);
    return backend;
}

}  // namespace

BridgeResult<std::filesystem::path> install_minecraft_backend(const App& app) { return install_backend(app, false); }

BridgeResult<std::filesystem::path> install_minecraft_backend_for_setup(const App& app) { return install_backend(app, true); }

}  // namespace velmora
