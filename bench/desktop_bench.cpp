// The desktop window against a bare WebKitGTK window (velmora_bench_desktop_baseline),
// in one run:
//   - start-up: from starting the program to its page's first script message,
//     and the page's first paint;
//   - where the page's time to its first paint went, by its own navigation
//     timeline;
//   - the memory of each window at rest: the proportional set size of the
//     program and its web processes;
//   - round trip: `greet` from the page through the page interface, the
//     dispatcher and back, against a bare script-message reply;
//   - the size of the stripped velmora executable, which carries its assets.
//
//   build/bin/velmora_bench_desktop [--starts N] [--calls N]
//
// It runs itself under Xvfb on a session bus of its own. Both programs are
// measured unchanged: a preloaded probe (desktop_probe.cpp) reports from
// inside them when the first message arrives and times calls in the page.
// velmora starts as a returning user would: set-up done, nobody signed in (so
// no request leaves the machine), the main page.
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/median.hpp"

extern char** environ;

namespace fs = std::filesystem;
using velmora::bench::median;

namespace {

constexpr const char* kAppBusName = "com.velmoraai.app";

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

fs::path self_path() { return fs::read_symlink("/proc/self/exe"); }

struct Program {
    std::string name;
    fs::path path;
    std::string call;                // one call from the page, as JavaScript
    std::string reply;               // how its answer begins
    std::optional<std::string> bus;  // the name it holds while it runs
};

GDBusConnection* session_bus() {
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
}

bool name_has_owner(const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// One program running with the probe; ended when this goes.
class Child {
public:
    Child(const Program& program, const fs::path& probe, const fs::path& log) : program_(program) {
        // A second copy of velmora would only hand over to the first: wait
        // until the previous one has let go of its bus name.
        if (program.bus) {
            for (int i = 0; i < 500 && name_has_owner(*program.bus); ++i) usleep(10000);
            if (name_has_owner(*program.bus)) {
                fail("a previous run still holds " + *program.bus);
                return;
            }
        }
        int out[2], in[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            fail("no pipe");
            return;
        }
        if (pipe2(in, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            fail("no pipe");
            return;
        }
        constexpr int kOutFd = 3, kInFd = 4;
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
        env_text.push_back("LD_PRELOAD=" + probe.string());
        env_text.push_back("VELMORA_PROBE_FD=" + std::to_string(kOutFd));
        env_text.push_back("VELMORA_PROBE_IN=" + std::to_string(kInFd));
        env_text.push_back("VELMORA_PROBE_CALL=" + program.call);
        std::vector<char*> env;
        for (auto& text : env_text) env.push_back(text.data());
        env.push_back(nullptr);
        std::string path = program.path.string();
        char* argv[] = {path.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], kOutFd);
        posix_spawn_file_actions_adddup2(&actions, in[0], kInFd);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        started_ = monotonic_ns();
        const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        out_ = out[0];
        in_ = in[1];
        if (spawned != 0) {
            pid_ = 0;
            fail(std::string("cannot start: ") + std::strerror(spawned));
        }
    }
    ~Child() {
        if (out_ >= 0) close(out_);
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The rest of the report line "<what> TEXT".
    std::optional<std::string> line_of(const std::string& what) {
        for (std::optional<std::string> line; (line = next_line());)
            if (line->starts_with(what + " ")) return line->substr(what.size() + 1);
        return std::nullopt;
    }

    // The number on the report line "<what> VALUE".
    std::optional<double> value_of(const std::string& what) {
        for (std::optional<std::string> line; (line = next_line());)
            if (line->starts_with(what + " ")) return std::stod(line->substr(what.size() + 1));
        return std::nullopt;
    }

    // Milliseconds from the start to the report line "<what> NS".
    std::optional<double> wait_for(const std::string& what) {
        const auto ns = value_of(what);
        return ns ? std::optional<double>((*ns - double(started_)) / 1e6) : std::nullopt;
    }

    // `count` round trips from the page, each in milliseconds.
    std::optional<std::vector<double>> calls(int count) {
        const std::string request = "calls " + std::to_string(count) + "\n";
        if (!ok_ || write(in_, request.data(), request.size()) != ssize_t(request.size())) {
            fail("takes no requests");
            return std::nullopt;
        }
        std::optional<std::string> line;
        while ((line = next_line()) && !line->starts_with("calls ")) {
        }
        if (!line) return std::nullopt;
        const size_t bar = line->find(" | ");
        const std::string last = bar == std::string::npos ? "" : line->substr(bar + 3);
        if (!last.starts_with(program_.reply)) {
            fail("the calls were answered with \"" + last + "\"");
            return std::nullopt;
        }
        std::vector<double> times;
        const char* at = line->c_str() + 6;
        for (char* end; *at && *at != '|'; at = end) {
            const long long ns = std::strtoll(at, &end, 10);
            if (end == at) break;
            times.push_back(double(ns) / 1e6);
        }
        if (int(times.size()) != count) {
            fail("gave " + std::to_string(times.size()) + " times for " + std::to_string(count) + " calls");
            return std::nullopt;
        }
        return times;
    }

private:
    void fail(const std::string& why) {
        ok_ = false;
        std::fprintf(stderr, "%s: %s\n", program_.name.c_str(), why.c_str());
    }

    std::optional<std::string> next_line() {
        while (ok_) {
            if (size_t eol = pending_.find('\n'); eol != std::string::npos) {
                std::string line = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                if (!line.starts_with("error ")) return line;
                fail(line.substr(6));
                break;
            }
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, 60000) <= 0) {
                fail("no report within 60 s");
                break;
            }
            char buffer[65536];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) {
                fail("ended before its report");
                break;
            }
            pending_.append(buffer, size_t(n));
        }
        return std::nullopt;
    }

    const Program& program_;
    pid_t pid_ = 0;
    int out_ = -1, in_ = -1;
    long long started_ = 0;
    std::string pending_;
    bool ok_ = true;
};

// The proportional set size of a process and every process under it (the
// web view's web and network processes), in MiB, from smaps_rollup.
double tree_pss_mib(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // pid, its parent
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2)
            parents.emplace_back(pid_t(std::stoi(name)), pid_t(parent));
    }
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (auto [pid, parent] : parents)
            if (parent == tree[i]) tree.push_back(pid);
    double kib = 0;
    for (pid_t pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.starts_with("Pss:")) kib += std::stod(line.substr(4));
    }
    return kib / 1024.0;
}

bool write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

int measure(int starts, int calls) {
    const fs::path bin = self_path().parent_path();
    const fs::path probe = bin / "libvelmora_bench_desktop_probe.so";
    const Program app{"velmora", bin / "velmora", "window.__VELMORA__.core.invoke('greet', {name: 'Ada'})", "Hello, Ada!",
                      kAppBusName};
    const Program baseline{"baseline", bin / "velmora_bench_desktop_baseline",
                           "window.webkit.messageHandlers.bench.postMessage({cmd: 'greet', args: {name: 'Ada'}})", "pong",
                           std::nullopt};
    for (const fs::path& needed : {probe, app.path, baseline.path})
        if (!fs::exists(needed)) {
            std::fprintf(stderr, "%s is not built\n", needed.c_str());
            return 1;
        }

    char pattern[] = "/tmp/velmora-bench-desktop-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path home = root / "home";
    for (auto [name, value] : {std::pair{"HOME", home},
                               {"APPDATA", root / "appdata"},
                               {"XDG_CONFIG_HOME", home / ".config"},
                               {"XDG_DATA_HOME", home / ".local/share"},
                               {"XDG_CACHE_HOME", home / ".cache"}}) {
        fs::create_directories(value);
        setenv(name, value.c_str(), 1);
    }
    write_text(root / "appdata/.velMoraAI/minecraft/setup.json", "{\"completed\": true}\n");
    const fs::path log = root / "programs.log";
    auto finish = [&](int code) {
        if (code != 0) {
            std::ifstream in(log);
            std::fprintf(stderr, "the programs' output:\n%s\n", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        }
        std::error_code ec;
        fs::remove_all(root, ec);
        return code;
    };

    // One start each first, uncounted: the caches and the page's compiled
    // code are then warm for both alike. The two alternate throughout, so a
    // change in the machine's load falls on both.
    // Each start of one program, in milliseconds: to the first message, to the
    // load start, from the load start to the first message, and the first paint.
    struct Starts {
        std::vector<double> first, load, load_to_first, paint, interactive, loaded, handled;
    } app_runs, baseline_runs;
    for (int i = -1; i < starts; ++i) {
        for (const Program* program : {&app, &baseline}) {
            Child child(*program, probe, log);
            const auto load = child.wait_for("load");
            const auto first = load ? child.wait_for("first") : std::nullopt;
            const auto paint = first ? child.value_of("paint") : std::nullopt;
            const auto timeline = paint ? child.line_of("timeline") : std::nullopt;
            double response_end = 0, interactive = 0, loaded = 0, handled = 0;
            if (!timeline ||
                std::sscanf(timeline->c_str(), "%lf %lf %lf %lf", &response_end, &interactive, &loaded, &handled) != 4)
                return finish(1);
            if (i < 0) continue;
            Starts& runs = program == &app ? app_runs : baseline_runs;
            runs.first.push_back(*first);
            runs.load.push_back(*load);
            runs.load_to_first.push_back(*first - *load);
            runs.paint.push_back(*paint);
            runs.interactive.push_back(interactive);
            runs.loaded.push_back(loaded);
            runs.handled.push_back(handled);
        }
    }
    // Both run at once and take turns, 20 calls at a time, so that the
    // machine's changing load falls on both alike.
    std::vector<double> app_calls, baseline_calls;
    double pss_app = 0, pss_base = 0;
    {
        Child a(app, probe, log), b(baseline, probe, log);
        if (!a.wait_for("first") || !b.wait_for("first")) return finish(1);
        constexpr int kTurn = 20;
        for (int done = 0; done < calls; done += kTurn) {
            const int count = std::min(kTurn, calls - done);
            const auto at = a.calls(count);
            const auto bt = at ? b.calls(count) : std::nullopt;
            if (!bt) return finish(1);
            app_calls.insert(app_calls.end(), at->begin(), at->end());
            baseline_calls.insert(baseline_calls.end(), bt->begin(), bt->end());
        }
        // At rest: both have settled and answered their calls.
        sleep(2);
        pss_app = tree_pss_mib(a.pid());
        pss_base = tree_pss_mib(b.pid());
    }

    const fs::path stripped = root / "velmora.stripped";
    const std::string strip = "strip -o '" + stripped.string() + "' '" + app.path.string() + "'";
    if (std::system(strip.c_str()) != 0) {
        std::fprintf(stderr, "strip failed\n");
        return finish(1);
    }
    const double mib = double(fs::file_size(stripped)) / (1024.0 * 1024.0);

    const double start_app = median(app_runs.first), start_base = median(baseline_runs.first);
    const double load_app = median(app_runs.load), load_base = median(baseline_runs.load);
    const double page_app = median(app_runs.load_to_first), page_base = median(baseline_runs.load_to_first);
    const double paint_app = median(app_runs.paint), paint_base = median(baseline_runs.paint);
    const double call_app = median(app_calls), call_base = median(baseline_calls);
    std::printf(
        "start-up to the page's first message (median of %d): velmora %.1f ms, baseline %.1f ms, "
        "ratio velmora/baseline = %.2f (target <= 1.05)\n",
        starts, start_app, start_base, start_app / start_base);
    std::printf("  of it, start-up to the page's load start: velmora %.1f ms, baseline %.1f ms, ratio %.2f\n", load_app,
                load_base, load_app / load_base);
    std::printf("  of it, the page's load start to its first message: velmora %.1f ms, baseline %.1f ms\n", page_app, page_base);
    std::printf(
        "the page's first paint after its navigation start (median of %d): velmora %.1f ms, baseline %.1f ms, "
        "ratio %.2f (target <= 2.00)\n",
        starts, paint_app, paint_base, paint_app / paint_base);
    std::printf("  of it, the markup read to the end of the head's scripts: velmora %.1f ms, baseline %.1f ms\n",
                median(app_runs.interactive), median(baseline_runs.interactive));
    std::printf("  of it, DOMContentLoaded handled: velmora %.1f to %.1f ms, baseline %.1f to %.1f ms\n", median(app_runs.loaded),
                median(app_runs.handled), median(baseline_runs.loaded), median(baseline_runs.handled));
    std::printf(
        "the window at rest, proportional set size of the program and its web processes: velmora %.0f MiB, "
        "baseline %.0f MiB, ratio %.2f (target <= 1.40)\n",
        pss_app, pss_base, pss_app / pss_base);
    std::printf(
        "greet round trip from the page (median of %d): velmora %.3f ms, bare reply %.3f ms, "
        "ratio velmora/baseline = %.2f (target <= 1.50)\n",
        calls, call_app, call_base, call_app / call_base);
    std::printf("stripped velmora with its embedded assets: %.2f MiB (target <= 15 MiB)\n", mib);
    return finish(0);
}

}  // namespace

int main(int argc, char** argv) {
    int starts = 10, calls = 1000;
    bool inside = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--inside" && i + 2 < argc) {
            // Our own output, past the chatter of the session's services.
            inside = true;
            dup2(std::atoi(argv[++i]), 1);
            dup2(std::atoi(argv[++i]), 2);
        } else if ((arg == "--starts" || arg == "--calls") && i + 1 < argc) {
            int value = std::atoi(argv[++i]);
            if (value < 1) {
                std::fprintf(stderr, "%s wants a positive count\n", arg.c_str());
                return 2;
            }
            (arg == "--starts" ? starts : calls) = value;
        } else {
            std::fprintf(stderr, "usage: %s [--starts N] [--calls N]\n", argv[0]);
            return 2;
        }
    }
    if (!inside) {
        // A display and a session bus of our own: nothing of the user's
        // desktop (a running Velmora AI, its caches) takes part.
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GTK_A11Y", "none", 1);
        const std::string self = self_path().string();
        const std::string starts_text = std::to_string(starts), calls_text = std::to_string(calls);
        const std::string out_text = std::to_string(dup(1)), err_text = std::to_string(dup(2));
        const char* args[] = {"xvfb-run",
                              "-a",
                              "-s",
                              "-screen 0 1280x800x24 -nolisten tcp",
                              "dbus-run-session",
                              "--",
                              self.c_str(),
                              "--inside",
                              out_text.c_str(),
                              err_text.c_str(),
                              "--starts",
                              starts_text.c_str(),
                              "--calls",
                              calls_text.c_str(),
                              nullptr};
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execvp("xvfb-run", const_cast<char**>(args));
        dup2(std::atoi(err_text.c_str()), 2);
        std::fprintf(stderr, "cannot run xvfb-run: %s\n", std::strerror(errno));
        return 1;
    }
    return measure(starts, calls);
}
