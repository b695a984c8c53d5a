#pragma once
// The stand-in engine answers each command with a handler registered under the
// command's name (VELMORA_ENGINE_COMMAND in any source file of this folder).
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace standin_engine {

using json = nlohmann::json;

// What a handler may do besides returning: send progress lines before its
// result.
struct EngineContext {
    std::function<void(const json& data)> progress;
};

// A handler returns the result's data, or throws EngineFailure to answer with
// an "error" line.
struct EngineFailure {
    std::string message;
};

using EngineHandler = std::function<json(const json& args, EngineContext& ctx)>;

std::map<std::string, EngineHandler>& engine_handlers();

// The stand-in game: a child process of the engine that plays its script into
// the game log and ends with the script's exit code.
int standin_game_main(const std::string& script_text, const std::string& log_path);

struct EngineCommand {
    EngineCommand(const std::string& name, EngineHandler handler) { engine_handlers()[name] = std::move(handler); }
};

}  // namespace standin_engine

#define VELMORA_ENGINE_CAT2(a, b) a##b
#define VELMORA_ENGINE_CAT(a, b) VELMORA_ENGINE_CAT2(a, b)
#define VELMORA_ENGINE_COMMAND(name, fn) \
    static ::standin_engine::EngineCommand VELMORA_ENGINE_CAT(engine_command_, __LINE__)(name, fn)
