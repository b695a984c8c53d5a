/*
 * Keeps a Java runtime of the program's own under the runtime root and decides whether one is
 * needed at all. ensure_managed_jdk returns the existing launcher if it starts; otherwise, under
 * the install lock, it downloads an archive, unpacks it to a scratch folder, moves the Java home
 * into place and writes the branded launcher last. That launcher is what the installed test looks
 * for, so an install broken off earlier is simply done again. java_runtime_missing installs
 * nothing: it probes the candidate Java homes in a fixed order.
 */
#include "native/mcreator/managed_jdk.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "native/common/file_checks.hpp"
#include "native/net/http_client.hpp"
#include "native/mcreator/archive_unpack.hpp"
#include "native/common/http_status.hpp"
#include "native/mcreator/java_probes.hpp"
#include "native/mcreator/runtime_package.hpp"
#include "native/platform/atomic_file.hpp"
#include "native/platform/child_process.hpp"
#include "native/app/app_config.hpp"
#include "native/app/app_data.hpp"

namespace velmora {
namespace fs = std::filesystem;

// Appended to the configured base address; it asks for the latest Java 25 general release for
// 64-bit Linux.
const char* const kJdkDownloadPath = "/v3/binary/latest/25/ga/linux/x64/jdk/hotspot/normal/eclipse";

namespace {

constexpr int kMaxSearchDepth = 16;

BridgeError failed(std::string text) { return BridgeError::spawn_failed(std::move(text)); }

// Adds the execute bits and keeps the others. An error is dropped here.
void make_executable(const fs::path& file) {
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, ec);
}

// Depth-first search for a file named like the Java launcher directly inside a "bin" folder. The
// starting folder has depth 0 and folders deeper than 16 are not opened; an unreadable folder
// counts as having no match.
std::optional<fs::path> search(const fs::path& folder, int depth) {
    if (depth > kMaxSearchDepth) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        // Linked folders are not entered, so a link that points back up the tree cannot make the
        // search go round or leave the folder.
        if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) {
            if (auto found = search(it->path(), depth + 1)) return found;
        } else if (it->path().filename() == kJavaLauncherName && it->path().parent_path().filename() == "bin") {
            return it->path();
        }
    }
    return std::nullopt;
}

// The download into `archive`: at most one byte over the limit is ever kept.
BridgeResult<void> download_jdk(const AppConfig& config, const fs::path& archive) {
    const auto& limits = config.bridge.limits;
    http::ClientOptions options;
    options.read_timeout = limits.jdk_idle_timeout;
    options.follow_redirects = true;
    auto client = http::Client::create(options);
    if (!client) return bridge_fail(failed("JDK download failed: " + client.error()));
    http::Request request;
    request.url = config.adoptium_base + kJdkDownloadPath;
    auto response = client->send(request);
    if (!response) return bridge_fail(failed("JDK download failed: " + response.error()));
    if (response->status() < 200 || response->status() > 299)
        return bridge_fail(failed("JDK download returned " + http::status_with_reason(response->status())));
    // An early refusal that saves the transfer. The length may not be declared, so the bytes are
    // counted below as well.
    if (auto declared = response->content_length(); declared && *declared > limits.jdk_max_bytes)
        return bridge_fail(failed("JDK download is unexpectedly large"));

    // Truncating discards whatever a broken-off download left under the same name.
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    if (!out) return bridge_fail(BridgeError::io("cannot create " + archive.string() + ": " + std::strerror(errno)));
    // The extra byte tells a full download from an oversized one. With a limit of 100, a body of
    // exactly 100 ends with 100 written and passes; a longer one stops at 101 and is refused.
    const std::uint64_t keep = limits.jdk_max_bytes + 1;
    std::uint64_t written = 0;
    while (written < keep) {
        auto chunk = response->next_chunk();
        if (!chunk) return bridge_fail(BridgeError::io(chunk.error()));
        if (chunk->kind == http::ChunkKind::End) break;
        if (chunk->kind != http::ChunkKind::Data) continue;
        // Cuts the last chunk to the room left: with 90 of 101 bytes written, a chunk of 64 adds
        // 11.
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(chunk->bytes.size(), keep - written));
        out.write(chunk->bytes.data(), static_cast<std::streamsize>(take));
        if (!out) return bridge_fail(BridgeError::io("cannot write " + archive.string()));
        written += take;
    }
    // Closing flushes what is still buffered, so a full disk may show up only here; hence the
    // second test of the stream.
    out.close();
    if (!out) return bridge_fail(BridgeError::io("cannot write " + archive.string()));
    if (written > limits.jdk_max_bytes) {
        std::error_code ec;
        fs::remove(archive, ec);
        return bridge_fail(failed("JDK download is unexpectedly large"));
    }
    return {};
}

// The caller must hold the install lock, as the archive and the scratch folder have fixed names
// that two installs would share. `launcher` must lie in the "bin" folder of the managed home set
// up below, since that folder comes from the unpacked Java.
BridgeResult<fs::path> install_managed_jdk(const AppConfig& config, const fs::path& root, const fs::path& launcher) {
    std::error_code ec;
    fs::path jdk_dir = root / "jdk";
    fs::create_directories(jdk_dir, ec);
    if (ec) return bridge_fail(BridgeError::io(ec.message()));

    fs::path archive = root / "jdk.zip";
    if (auto downloaded = download_jdk(config, archive); !downloaded) return bridge_fail(downloaded.error());

    fs::path extract = jdk_dir / ".extract";
    // Remains of an earlier attempt must go first, or the launcher search could pick up an old
    // Java from them.
    fs::remove_all(extract, ec);
    fs::create_directories(extract, ec);
    if (ec) return bridge_fail(BridgeError::io(ec.message()));
    const auto& limits = config.bridge.limits;
    if (auto failure = unpack_archive(archive, extract, {limits.max_unpacked_bytes, limits.max_entries})) {
        if (failure->kind == UnpackError::Kind::Io) return bridge_fail(BridgeError::io(failure->text));
        return bridge_fail(failed("JDK archive is invalid: " + failure->text));
    }

    auto found = find_extracted_root(extract);
    if (!found) return bridge_fail(failed("downloaded JDK has no Java launcher"));
    // Strips the file name and "bin": ".extract/x/bin/java" gives ".extract/x". If the archive has
    // "bin" at its top, the home is ".extract" itself and the whole folder is moved.
    fs::path home = found->parent_path().parent_path();
    if (home.empty() || !home.has_relative_path()) return bridge_fail(failed("downloaded JDK layout is invalid"));

    fs::path managed = jdk_dir / "jbr25_managed";
    // A rename cannot replace a folder that has content. Any old branded launcher disappears with
    // the old home, so until the new one is written the runtime counts as not installed.
    fs::remove_all(managed, ec);
    fs::rename(home, managed, ec);
    if (ec) return bridge_fail(BridgeError::io(ec.message()));

    auto java = find_java_launcher(managed);
    if (!java) return bridge_fail(failed("managed JDK installation has no Java launcher"));
    make_executable(*java);
    // The branded copy goes in last: its presence marks a complete install,
    // so it only ever appears whole.
    std::string program;
    {
        std::ifstream in(*java, std::ios::binary);
        if (!in) return bridge_fail(BridgeError::io("cannot read " + java->string() + ": " + std::strerror(errno)));
        program.assign(std::istreambuf_iterator<char>(in), {});
        if (in.bad()) return bridge_fail(BridgeError::io("cannot read " + java->string()));
    }
    if (auto written = platform::write_executable_file_atomically(launcher, program); !written)
        return bridge_fail(BridgeError::io(written.error()));
    make_executable(launcher);

    // Errors are ignored because leftovers do no harm: the next install clears the scratch folder
    // and overwrites the archive. After a failed step above they stay until then.
    fs::remove_all(extract, ec);
    fs::remove(archive, ec);
    if (!is_file(launcher)) return bridge_fail(failed("managed JDK installation failed"));
    return launcher;
}

// A home's launcher, branded first, and whether it is Java 25 or newer.
std::optional<bool> home_verdict(const fs::path& home, std::chrono::milliseconds probe) {
    auto launcher = find_any_launcher(home);
    // Empty means there is no launcher here, which differs from false, a launcher that is too old;
    // java_runtime_missing treats the two differently.
    if (!launcher) return std::nullopt;
    return is_compatible_java(*launcher, probe);
}

// Treats the folder's direct entries as Java homes and stops at the first compatible one. A folder
// that is missing or unreadable gives false.
bool any_entry_compatible(const fs::path& folder, std::chrono::milliseconds probe) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (home_verdict(it->path(), probe).value_or(false)) return true;
    return false;
}

// Whether an installed launcher can start at all. One that cannot be run or
// crashes (a copy cut short) is no install; one that is merely slow at the
// deadline is given the benefit of the doubt rather than a download.
bool launcher_starts(const fs::path& launcher, std::chrono::milliseconds probe) {
    auto run = platform::run_captured(launcher, {"-version"}, probe);
    if (!run) return false;
    return !run->status || run->status->success();
}

bool installed(const fs::path& launcher, std::chrono::milliseconds probe) {
    return is_file(launcher) && launcher_starts(launcher, probe);
}

}  // namespace

// The result is the path of the launcher file, two levels below the Java home.
std::optional<fs::path> find_extracted_root(const fs::path& folder) { return search(folder, 0); }

BridgeResult<fs::path> ensure_managed_jdk(const AppConfig& config, const fs::path& root) {
    // The folder name must match the one install_managed_jdk moves the home to, or the finished
    // launcher would be written elsewhere.
    fs::path launcher = root / "jdk" / "jbr25_managed" / "bin" / kBrandedLauncherName;
    const auto probe = config.bridge.timings.java_probe_timeout;
    // The usual case ends here without the lock, at the cost of one launcher start. The test is
    // that it starts, not which version it is.
    if (installed(launcher, probe)) return launcher;
    // One install at a time; a caller that waited finds the runtime there.
    std::lock_guard lock(install_lock());
    if (installed(launcher, probe)) return launcher;
    return install_managed_jdk(config, root, launcher);
}

BridgeResult<fs::path> ensure_java_runtime(const AppConfig& config) {
    auto root = runtime_root();
    if (!root) return bridge_fail(failed("user data directory is unavailable"));
    return ensure_managed_jdk(config, *root);
}

bool java_runtime_missing(const AppConfig& config) {
    const auto probe = config.bridge.timings.java_probe_timeout;
    std::optional<fs::path> engine;
    // The installed backend counts only if it has a "lib" folder; otherwise the development
    // checkout is tried.
    if (auto backend = runtime_backend_dir(); backend && is_dir(*backend / "lib")) engine = *backend;
    else if (auto repo = locate_repo_root()) engine = *repo / "MCreator-master";
    if (!engine) return true;

    fs::path engine_jdk = *engine / "jdk";
    // A launcher directly in the engine's own "jdk" settles the question. If it is Java 21, the
    // answer is missing even when Java 25 is on PATH; the places below are tried only when there
    // is no launcher here.
    if (auto verdict = home_verdict(engine_jdk, probe)) return !*verdict;
    if (any_entry_compatible(engine_jdk, probe)) return false;
    // The managed install is one of the entries of this folder, so it is found here on later
    // calls.
    if (auto root = runtime_root(); root && is_dir(*root / "jdk") && any_entry_compatible(*root / "jdk", probe)) return false;
    auto on_path = find_java_on_path();
    return !(on_path && is_compatible_java(*on_path, probe));
}

}  // namespace velmora
