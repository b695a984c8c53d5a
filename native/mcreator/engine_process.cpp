/*
 * Turns a configuration into one running engine process with its streams connected to a bridge
 * object. A start goes in a fixed order: choose the engine folder, find or write the class-path
 * list, find a Java launcher, read the list back, launch, then start a thread for each output
 * stream. The first failure ends the start with an error instead of a bridge. The list goes
 * through a file even when it was just built here, so both origins share the same reading and path
 * mapping.
 */
#include "native/mcreator/engine_process.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "native/common/ascii_text.hpp"
#include "native/common/file_checks.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/mcreator/java_probes.hpp"
#include "native/mcreator/managed_jdk.hpp"
#include "native/platform/atomic_file.hpp"
#include "native/app/app_data.hpp"
#include "native/app/app_config.hpp"

namespace velmora {
namespace fs = std::filesystem;

namespace {

std::mutex& start_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Expects start_mutex to be held, since it may rewrite the class-path list and then reads it back.
BridgeResult<McreatorBridge> spawn_locked(const AppConfig& config) {
    // 1. Engine folder: the installed runtime package, else a development
    // checkout (development builds only).
    std::optional<fs::path> dev_engine;
    if (auto repo = locate_repo_root()) dev_engine = *repo / "MCreator-master";
    std::optional<fs::path> engine;
    // The installed folder counts only if it has a lib folder. The checkout is taken without a
    // look inside; a missing lib there fails in step 2, and only if there is no build list.
    if (auto backend = runtime_backend_dir(); backend && is_dir(*backend / "lib")) engine = *backend;
    else if (dev_engine) engine = *dev_engine;
    else return bridge_fail(BridgeError::classpath("backend engine folder not found"));
    const fs::path& dir = *engine;

    // 2. Class-path list.
    fs::path list_file = dir / "build" / "mcreator-classpath.txt";
    // A list left by a build is used as it stands. Without one the jars are listed afresh at each
    // start, so added or removed jars take effect.
    if (!is_file(list_file)) {
        if (!is_dir(dir / "lib"))
            return bridge_fail(BridgeError::classpath("runtime lib directory missing: " + (dir / "lib").string()));
        std::vector<fs::path> jars;
        // Java loads a class from the first entry that has it, so lib jars win over plugin jars. A
        // missing plugins folder adds nothing and is no error.
        if (auto r = collect_jars(dir / "lib", jars); !r) return bridge_fail(r.error());
        if (auto r = collect_jars(dir / "plugins", jars); !r) return bridge_fail(r.error());
        if (jars.empty()) return bridge_fail(BridgeError::classpath("managed runtime contains no Java libraries"));
        std::string text;
        for (std::size_t i = 0; i < jars.size(); ++i) {
            if (i) text.push_back('\n');
            text += jars[i].string();
        }
        // Kept outside the build folder, so the next start does not take it for a build's list and
        // skip the scan.
        list_file = dir / "mcreator-classpath.txt";
        // Written under a temporary name and moved into place, so a reader
        // never sees half a list.
        if (auto r = platform::write_file_atomically(list_file, text); !r)
            return bridge_fail(BridgeError::io("cannot write " + list_file.string() + ": " + r.error()));
    }

    // 3. Java.
    auto java = locate_jdk(config, dir);
    if (!java) return bridge_fail(java.error());
    bridge_log("mcreator_bridge",
               "autodetect: mcreator_dir=" + dir.string() + ", classpath=" + list_file.string() + ", java=" + java->string());

    // 5-7. Class-path entries.
    if (!is_file(list_file)) {
        bridge_log("spawn", "ERROR: classpath file missing: " + list_file.string());
        return bridge_fail(BridgeError::classpath("classpath file missing: " + list_file.string()));
    }
    std::string list_text;
    {
        std::ifstream in(list_file, std::ios::binary);
        if (!in) return bridge_fail(BridgeError::io("cannot read " + list_file.string() + ": " + std::strerror(errno)));
        std::stringstream buffer;
        buffer << in.rdbuf();
        list_text = buffer.str();
    }
    if (!is_valid_utf8(list_text)) return bridge_fail(BridgeError::io("stream did not contain valid UTF-8"));
    std::vector<std::string> entries;
    {
        LineSplitter lines;
        lines.feed(list_text);
        auto take = [&](const std::string& raw) {
            std::string line(trim_unicode_space(raw));
            // Blank lines are dropped because Java reads an empty class-path entry as the current
            // directory.
            if (!line.empty()) entries.push_back(map_classpath_line(line, dir));
        };
        while (auto line = lines.next_line()) take(*line);
        if (auto last = lines.finish()) take(*last);
    }
    // 8. A development build's class folders go first.
    for (const fs::path& classes : {dir / "bin" / "main", dir / "build" / "classes" / "java" / "main"}) {
        // Inserting at the front puts the second folder before the first: with both present the
        // order is build/classes/java/main, bin/main, then the list. A folder the list already
        // names keeps its place.
        if (is_dir(classes) && std::find(entries.begin(), entries.end(), classes.string()) == entries.end())
            entries.insert(entries.begin(), classes.string());
    }
    std::string class_path;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) class_path.push_back(kClassPathSeparator);
        class_path += entries[i];
    }

    bridge_log("spawn", "java binary: " + java->string());
    bridge_log("spawn",
               "classpath (len=" + std::to_string(class_path.size()) + "): " + std::string(cut_utf8(class_path, 200)) + "...");
    bridge_log("spawn", std::string("main class: ") + kEngineMainClass + " --ipc");
    bridge_log("spawn", "working directory: " + dir.string());

    // 11. The launch.
    platform::ChildSpec launch;
    launch.program = *java;
    // Options for Java must stand before the main class; what follows it, here --ipc, is handed to
    // the engine.
    launch.args = {"--add-opens",
                   "java.base/java.lang=ALL-UNNAMED",
                   "--enable-native-access=ALL-UNNAMED",
                   "-cp",
                   class_path,
                   kEngineMainClass,
                   "--ipc"};
    launch.cwd = dir;
    // The engine starts the game as its own child: both must end with the
    // engine and with the application, however either ends.
    launch.supervised = true;
    fs::path bin = java->parent_path();
    // JAVA_HOME is the folder above bin: /opt/jbr/bin/java gives /opt/jbr. The second test
    // excludes a root folder, which is its own parent.
    if (bin.has_parent_path() && bin.parent_path() != bin) launch.env.emplace_back("JAVA_HOME", bin.parent_path().string());
    auto child = platform::ChildProcess::start(launch);
    if (!child) return bridge_fail(BridgeError::spawn_failed(child.error()));
    bridge_log("spawn", "Child spawned OK, pid=" + std::to_string(child->pid()));

    auto in = child->take_stdin();
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    if (!in || !out || !err) return bridge_fail(BridgeError::no_pipes());

    // The stdout thread is detached and may outlive the bridge, so it shares ownership and keeps
    // the channel alive until it ends. The stderr thread's handle goes to the bridge instead.
    auto channel = std::make_shared<ResponseChannel>(config.bridge.max_line_bytes);
    std::thread stderr_thread;
    try {
        std::thread(stdout_reader, std::move(*out), channel).detach();
        stderr_thread = std::thread(stderr_reader, std::move(*err));
    } catch (const std::exception& e) {
        // The child (dropped with this frame) is stopped; no half-built record
        // leaves here.
        return bridge_fail(BridgeError::spawn_failed(std::string("cannot start reader thread: ") + e.what()));
    }
    return McreatorBridge(std::move(*child), std::move(channel), BufferedWriter(std::move(*in)), std::move(stderr_thread),
                          config.bridge.timings);
}

}  // namespace

std::string map_classpath_line(const std::string& line, const fs::path& engine_dir) {
    if (path_exists(line)) return line;
    std::string slashed = line;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    static const std::string marker = "mcreator-master/";
    // The offset is applied to the original spelling, which relies on lower-casing keeping the
    // length. For C:\work\MCreator-master\lib\a.jar the marker is at 8 and 16 long, so the text
    // from 24, lib/a.jar, is joined to the engine folder.
    auto at = ascii_lower(slashed).find(marker);
    if (at != std::string::npos) {
        fs::path mapped = engine_dir / slashed.substr(at + marker.size());
        if (path_exists(mapped)) return mapped.string();
    }
    return line;
}

// A folder that does not exist counts as empty. On failure out keeps the jars added so far, so the
// caller must not use it.
BridgeResult<void> collect_jars(const fs::path& folder, std::vector<fs::path>& out) {
    if (!is_dir(folder)) return {};
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return bridge_fail(BridgeError::io(ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return bridge_fail(BridgeError::io(ec.message()));
        const auto& entry = *it;
        bool dir = entry.is_directory(ec);
        if (ec) return bridge_fail(BridgeError::io(ec.message()));
        if (dir) {
            if (auto r = collect_jars(entry.path(), out); !r) return r;
        } else if (entry.path().extension() == ".jar") {
            // Case-sensitive; ".jar" alone has no extension.
            out.push_back(entry.path());
        }
    }
    // An increment that fails turns the iterator into the end iterator, so the loop stops as if
    // finished; this check tells the two apart.
    if (ec) return bridge_fail(BridgeError::io(ec.message()));
    return {};
}

// Tries jbr folders in the engine's jdk folder, that folder itself, jbr folders under the runtime
// root, then PATH. A candidate is returned only if it passes the compatibility probe, whose time
// limit applies to each one separately.
BridgeResult<fs::path> locate_jdk(const AppConfig& config, const fs::path& engine_dir) {
    const auto probe = config.bridge.timings.java_probe_timeout;
    fs::path engine_jdk = engine_dir / "jdk";
    bridge_log("locate_jdk", "Looking in: " + engine_jdk.string());
    // A prefix test: rfind from position 0 can match only there, so jbr-x passes and my-jbr does
    // not.
    auto starts_with_jbr = [](const fs::path& name) { return name.string().rfind("jbr", 0) == 0; };
    if (is_dir(engine_jdk)) {
        bridge_log("locate_jdk", "jdk dir exists, scanning contents...");
        std::error_code ec;
        // A listing error ends this scan quietly, and the search goes on with the next place.
        for (fs::directory_iterator it(engine_jdk, ec), end; !ec && it != end; it.increment(ec)) {
            fs::path name = it->path().filename();
            bridge_log("locate_jdk", "  entry: " + name.string());
            if (!starts_with_jbr(name)) continue;
            if (auto launcher = find_any_launcher(it->path())) {
                bool file = is_file(*launcher);
                bridge_log("locate_jdk", "  checking java: " + launcher->string() + " exists=" + (file ? "true" : "false"));
                if (file && is_compatible_java(*launcher, probe)) return *launcher;
            }
        }
    }
    if (auto launcher = find_any_launcher(engine_jdk); launcher && is_compatible_java(*launcher, probe)) return *launcher;
    auto root = runtime_root();
    if (root && is_dir(*root / "jdk")) {
        std::error_code ec;
        for (fs::directory_iterator it(*root / "jdk", ec), end; !ec && it != end; it.increment(ec)) {
            if (!starts_with_jbr(it->path().filename())) continue;
            if (auto launcher = find_any_launcher(it->path());
                launcher && is_file(*launcher) && is_compatible_java(*launcher, probe))
                return *launcher;
        }
    }
    bridge_log("locate_jdk", "JBR not found, trying PATH java");
    if (auto on_path = find_java_on_path(); on_path && is_compatible_java(*on_path, probe)) {
        bridge_log("locate_jdk", "Found compatible java on PATH: " + on_path->string());
        return *on_path;
    }
    // Reached only when no candidate passed; the managed JDK needs the runtime root.
    if (root) return ensure_managed_jdk(config, *root);
    return bridge_fail(BridgeError::spawn_failed("no compatible JDK found"));
}

// The lock is held for the whole start, including a possible Java installation, so a second caller
// waits until the first has launched or failed.
BridgeResult<McreatorBridge> spawn(const AppConfig& config) {
    std::lock_guard lock(start_mutex());
    return spawn_locked(config);
}

}  // namespace velmora
