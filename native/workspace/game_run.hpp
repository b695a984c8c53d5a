#pragma once
// Launching and stopping the game, and following its log: the engine starts
// the game and writes its output into the workspace's "game-output.log"; one
// tail thread per run sends each line to the page as "game-log" and the end
// as "game-exited".
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "native/common/async.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/app.hpp"

namespace velmora {

class GameTailSlot;

// "Game launched for modid={}", or the failure's text.
Task<Result<std::string>> launch_game(const App& app, std::string modid, std::string project_folder);
// "Game stopped", "Game is not running", or the failure's text.
Task<Result<std::string>> stop_game(const App& app);
Result<bool> is_game_running(const App& app);

// The tail thread's body: polls the log every `poll` until the flag is found
// cleared at the start of a pass, the game's exit line is read, or a stop is
// requested.
void game_log_tail(std::shared_ptr<Host> host, std::atomic<bool>& running, GameTailSlot& slot, std::filesystem::path log,
                   std::chrono::milliseconds poll, std::stop_token stop);

}  // namespace velmora
