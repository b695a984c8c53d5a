/*
 * Launches, follows and stops a single game run, with the game_running flag shared between the
 * commands and the log tail. A launch claims the flag, empties the log, has the engine run the
 * game and then starts the tail. The tail sends log lines to the page until it meets the exit
 * line, the flag drops or a stop is requested. A stop drops the flag first, then asks the engine
 * and reports the exit itself.
 */
#include "native/workspace/game_run.hpp"

#include <condition_variable>
#include <mutex>

#include "native/common/co_try.hpp"
#include "native/platform/workspace_files.hpp"
#include "native/mcreator/engine_frame.hpp"
#include "native/workspace/game_log.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace velmora {
namespace fs = std::filesystem;

// `running` and `slot` are borrowed, so their owner must outlive this loop.
void game_log_tail(std::shared_ptr<Host> host, std::atomic<bool>& running, GameTailSlot& slot, fs::path log,
                   std::chrono::milliseconds poll, std::stop_token stop) {
    GameLogReader reader(std::move(log));
    std::mutex pause_mutex;
    std::condition_variable_any pause;
    while (!stop.stop_requested() && running.load()) {
        for (const auto& item : reader.pass()) {
            if (const auto* line = std::get_if<GameLogEvent>(&item)) {
                host->emit("game-log", line->to_json());
            } else {
                // Cleared before the event, so a page that relaunches on
                // "game-exited" finds the game no longer running.
                slot.finish_run(running, stop);
                host->emit("game-exited", std::get<GameExitedEvent>(item).to_json());
                return;
            }
        }
        std::unique_lock lock(pause_mutex);
        // The predicate is never true, so the wait lasts one poll interval unless a stop request
        // cuts it short. The mutex guards no data; the wait merely needs one.
        pause.wait_for(lock, stop, poll, [] { return false; });
    }
}

Task<Result<std::string>> launch_game(const App& app, std::string modid, std::string project_folder) {
    if (modid.empty()) co_return fail_text("modid is required");
    VELMORA_CO_TRY_NOW(folder, is_mod_workspace(project_folder));
    if (!app.state) co_return fail_text("state not found");
    // Keeps the state alive across the await below, after which `state` is used again.
    std::shared_ptr<AppState> shared = app.state;
    AppState& state = *shared;
    // Once the claim succeeds, each failure return below has to clear game_running, or the page
    // would be told that a game is running.
    if (!state.game_tail.claim(state.game_running)) co_return fail_text("A game is already running");
    // The previous run's tail must be gone before its log is emptied.
    state.game_tail.join_previous();

    const fs::path log = ModWorkspace{folder}.game_log_file();
    auto workspace = platform::WorkspaceFolder::open(folder, "");
    // Must come before the engine starts the game: the reader begins at offset 0, and an old exit
    // line would end the new run at once.
    Result<void> emptied = workspace ? workspace->empty(ModWorkspace::kGameLogFile) : fail_text(workspace.error());
    if (!emptied) {
        state.game_running.store(false);
        co_return fail_text("Failed to reset game log: " + emptied.error());
    }
    auto run = [modid, folder](const App& handle, BridgeSlot& slot) { return bridge_run_game(handle, slot, modid, folder); };
    auto ran = co_await engine_job(app, kSpawnTexts, std::move(run));
    if (!ran) {
        state.game_running.store(false);
        co_return fail_text(std::move(ran).error());
    }
    // Lines written before the tail starts are not lost, as it reads the log from the beginning.
    auto started = state.game_tail.start([host = app.host, &state, log, poll = app.config.game_log_poll](std::stop_token stop) {
        game_log_tail(host, state.game_running, state.game_tail, log, poll, std::move(stop));
    });
    if (!started) {
        // The game runs, but nothing would ever report its end: do not leave
        // the page believing a game is running.
        state.game_running.store(false);
        co_return fail_text("Failed to follow the game log: " + started.error());
    }
    co_return "Game launched for modid=" + modid;
}

Task<Result<std::string>> stop_game(const App& app) {
    if (!app.state) co_return fail_text("state not found");
    // The exchange lets just one of two simultaneous stops go on; the other gets the "not running"
    // reply.
    if (!app.state->game_running.exchange(false)) co_return std::string("Game is not running");
    std::shared_ptr<Host> host = app.host;
    auto stop = [](const App& handle, BridgeSlot& slot) { return bridge_stop_game(handle, slot); };
    VELMORA_CO_TRY(stopped, engine_job(app, kSpawnTexts, std::move(stop)));
    // The tail leaves its loop without an event when the flag drops, so the exit is announced
    // here. `killed` tells it from a log exit whose status could not be parsed, which is also -1.
    host->emit("game-exited", json{{"killed", true}, {"status", -1}});
    co_return std::string("Game stopped");
}

// Reads the flag alone, so it need not wait for the engine slot.
Result<bool> is_game_running(const App& app) {
    if (!app.state) return fail_text("state not found");
    return app.state->game_running.load();
}

}  // namespace velmora
