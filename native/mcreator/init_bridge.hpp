#pragma once
// init_bridge: bring the engine up with "mcreator-init-progress" events, and
// the installer command install_minecraft_runtime with "installer-progress".
#include <chrono>
#include <cstdint>
#include <string>

#include "native/common/async.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

struct App;

// {"status":"ready"} or {"status":"already_initialized"}.
Task<Result<json>> init_bridge(App& app);
Task<Result<json>> install_minecraft_runtime(App& app);

void emit_init_progress(const App& app, std::uint32_t percent, const std::string& message);
// The ticker's percent after `elapsed` of a `span` (60 s): 45 to 90.
std::uint32_t ticker_percent(std::chrono::steady_clock::duration elapsed, std::chrono::steady_clock::duration span);

}  // namespace velmora
