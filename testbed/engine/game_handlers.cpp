// Stand-in engine: the game run. A launched "game" writes its scripted lines
// into the workspace's "game-output.log" the way the engine relays a real
// game's output ("[stdout] ", "[stderr] ", its own lines bare) and ends with
// "EXIT_CODE:<n>". The script comes from "standin-game.json" in the project
// folder when there is one:
//   {"lines": [{"stream": "stdout"|"stderr"|"system", "text": "..."} | {"raw": "..."}],
//    "exit_code": 0, "pause_ms": 5, "hold": false}
// A line may carry its own "pause_ms" (the pause after it).
// "raw" bytes go in unchanged (partial lines, CRLF); "hold" keeps the game
// running after its lines until stop_game.
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <thread>

#include "testbed/engine/workspace_store.hpp"

namespace standin_engine {
namespace {

struct Game {
    std::mutex mutex;
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> running;
};

Game& game() {
    static Game g;
    return g;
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

void play(std::stop_token stop, json script, fs::path log, std::shared_ptr<std::atomic<bool>> running) {
    std::mutex m;
    std::condition_variable_any cv;
    auto pause = [&](std::chrono::milliseconds d) {
        std::unique_lock lock(m);
        cv.wait_for(lock, stop, d, [] { return false; });
    };
    const auto step = std::chrono::milliseconds(script.value("pause_ms", 5));
    std::ofstream out(log, std::ios::binary | std::ios::app);
    for (const auto& line : script.value("lines", json::array())) {
        if (stop.stop_requested()) break;
        out << script_line(line) << std::flush;
        pause(line.is_object() && line.contains("pause_ms") ? std::chrono::milliseconds(line["pause_ms"].get<int>()) : step);
    }
    if (script.value("hold", false)) {
        std::unique_lock lock(m);
        cv.wait(lock, stop, [] { return false; });
    }
    // A stopped game ends the way a terminated process does, with code 1.
    int code = stop.stop_requested() ? 1 : script.value("exit_code", 0);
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
    if (g.thread.joinable()) g.thread.join();
    g.running = std::make_shared<std::atomic<bool>>(true);
    g.thread = std::jthread(play, std::move(script), project / "game-output.log", g.running);
    return {{"started", true}, {"modid", modid}};
}

json stop_game(const json&, EngineContext&) {
    Game& g = game();
    std::lock_guard lock(g.mutex);
    bool was_running = g.running && g.running->load();
    if (g.thread.joinable()) {
        g.thread.request_stop();
        g.thread.join();
    }
    return {{"stopped", was_running}};
}

VELMORA_ENGINE_COMMAND("run_game", run_game);
VELMORA_ENGINE_COMMAND("stop_game", stop_game);

}  // namespace
}  // namespace standin_engine
