// Stand-in engine: the game run. A launched game is a real child process of
// the engine (this program again, with "--standin-game"), in the engine's
// process group, as a real game is. It writes its scripted lines into the
// workspace's "game-output.log" the way the engine relays a real game's output
// ("[stdout] ", "[stderr] ", its own lines bare); the engine appends
// "EXIT_CODE:<n>" once the game process has ended. The script comes from
// "standin-game.json" in the project folder when there is one:
//   {"lines": [{"stream": "stdout"|"stderr"|"system", "text": "..."} | {"raw": "..."}],
//    "exit_code": 0, "pause_ms": 5, "hold": false}
// A line may carry its own "pause_ms" (the pause after it).
// "raw" bytes go in unchanged (partial lines, CRLF); "hold" keeps the game
// running after its lines until stop_game.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "testbed/engine/workspace_store.hpp"

namespace standin_engine {
namespace {

struct Game {
    std::mutex mutex;
    pid_t pid = -1;
    std::thread watcher;
    std::shared_ptr<std::atomic<bool>> running;
};

Game& game() {
    // Never destroyed: an engine that ends leaves its game to the group's end.
    static Game* g = new Game;
    return *g;
}

json default_script(const std::string& modid) {
    return {{"lines",
             {{{"stream", "system"}, {"text", "Launching Minecraft for " + modid}},
              {{"stream", "stdout"}, {"text", "Loading mod " + modid}},
              {{"stream", "stderr"}, {"text", "[WARN] running in the stand-in"}},
              {{"stream", "stdout"}, {"text", "Done"}}}},
            {"exit_code", 0}};
}

std::string script_line(const json& line) {
    if (line.contains("raw")) return line["raw"].get<std::string>();
    std::string stream = line.value("stream", "system");
    std::string text = line.value("text", "");
    if (stream == "stdout") return "[stdout] " + text + "\n";
    if (stream == "stderr") return "[stderr] " + text + "\n";
    return text + "\n";
}

// Waits for the game process and writes its exit line, as the engine does.
void watch(pid_t pid, fs::path log, std::shared_ptr<std::atomic<bool>> running) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A stopped game ends the way a terminated process does, with code 1.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << "EXIT_CODE:" << code << "\n" << std::flush;
    running->store(false);
}

json run_game(const json& args, EngineContext&) {
    fs::path project = project_folder(args);
    std::string modid = text_arg(args, "modid");
    json settings = read_json_file(*find_project_file(project)).value("workspaceSettings", json::object());
    if (settings.value("modid", "") != modid) refuse("the project's mod id is not " + modid);
    fs::path script_file = project / "standin-game.json";
    json script = fs::exists(script_file) ? read_json_file(script_file) : default_script(modid);

    Game& g = game();
    std::lock_guard lock(g.mutex);
    if (g.running && g.running->load()) refuse("the game is already running");
    if (g.watcher.joinable()) g.watcher.join();
    fs::path log = project / "game-output.log";
    std::string script_text = script.dump();
    std::string log_text = log.string();
    pid_t pid = ::fork();
    if (pid < 0) refuse("the game could not be started");
    if (pid == 0) {
        // The engine's standard streams carry its protocol: not the game's.
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/proc/self/exe", "velmora-standin-game", "--standin-game", script_text.c_str(), log_text.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    g.pid = pid;
    g.running = std::make_shared<std::atomic<bool>>(true);
    g.watcher = std::thread(watch, pid, log, g.running);
    return {{"started", true}, {"modid", modid}, {"game_pid", pid}};
}

json stop_game(const json&, EngineContext&) {
    Game& g = game();
    std::lock_guard lock(g.mutex);
    bool was_running = g.running && g.running->load();
    if (was_running) ::kill(g.pid, SIGTERM);
    if (g.watcher.joinable()) g.watcher.join();
    return {{"stopped", was_running}};
}

VELMORA_ENGINE_COMMAND("run_game", run_game);
VELMORA_ENGINE_COMMAND("stop_game", stop_game);

}  // namespace

int standin_game_main(const std::string& script_text, const std::string& log_path) {
    json script = json::parse(script_text, nullptr, false);
    if (!script.is_object()) return 2;
    const auto step = std::chrono::milliseconds(script.value("pause_ms", 5));
    std::ofstream out(log_path, std::ios::binary | std::ios::app);
    for (const auto& line : script.value("lines", json::array())) {
        out << script_line(line) << std::flush;
        std::this_thread::sleep_for(
            line.is_object() && line.contains("pause_ms") ? std::chrono::milliseconds(line["pause_ms"].get<int>()) : step);
    }
    if (script.value("hold", false)) ::pause();
    return script.value("exit_code", 0);
}

}  // namespace standin_engine
