#pragma once
// The engine slot's calls. Each is given the slot by exclusive access: the
// caller has locked AppState::bridge and holds the lock until the call
// returns. Each returns the reply's "data" or the one error text the page
// sees; a transport failure empties the slot (the next call starts a fresh
// engine), an "error" reply keeps the engine.
#include <filesystem>
#include <string>
#include <string_view>

#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/mcreator_bridge.hpp"

namespace velmora {

struct App;

// The engine in the slot, starting one (spawn + ready handshake) when the
// slot is empty.
Result<McreatorBridge*> ensure_bridge(const App& app, BridgeSlot& slot);

// Any engine command through `call` (no progress relay).
Result<json> bridge_command(const App& app, BridgeSlot& slot, std::string_view cmd, json args);

// The nine fixed calls. The application handle also carries the progress
// relay for the calls that report progress.
Result<json> bridge_run_game(const App& app, BridgeSlot& slot, const std::string& modid, const std::filesystem::path& folder);
Result<json> bridge_ensure_target(const App& app, BridgeSlot& slot, json args);
Result<json> bridge_list_projects(const App& app, BridgeSlot& slot);
Result<json> bridge_ping(const App& app, BridgeSlot& slot);
Result<json> bridge_create_element(const App& app, BridgeSlot& slot, json args);
Result<json> bridge_create_project(const App& app, BridgeSlot& slot, json args);
Result<json> bridge_list_generators(const App& app, BridgeSlot& slot);
Result<json> bridge_mark_targets_dirty(const App& app, BridgeSlot& slot, json args);
Result<json> bridge_stop_game(const App& app, BridgeSlot& slot);

}  // namespace velmora
