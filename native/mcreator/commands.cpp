// Command rows of the engine bridge.
#include "native/mcreator/engine_slot.hpp"
#include "native/mcreator/init_bridge.hpp"
#include "native/shell/app_state.hpp"
#include "native/shell/command_table.hpp"
#include "native/workspace/engine_frame.hpp"

namespace velmora {
namespace {

Task<CommandReply> init_bridge_task(App& app, CommandArgs) { co_return to_reply(co_await init_bridge(app)); }

Task<CommandReply> install_runtime_task(App& app, CommandArgs) {
    co_return to_reply(co_await install_minecraft_runtime(app));
}

}  // namespace

// A request that changes nothing, answered by the engine; not used by the
// page. Its row stands with the workspace's project rows.
Task<Result<json>> ping_mcreator(App& app) {
    auto ping = [](const App& handle, BridgeSlot& slot) { return bridge_ping(handle, slot); };
    co_return co_await engine_job(app, kSpawnBlockingTexts, std::move(ping));
}

std::vector<CommandRow> mcreator_commands() {
    return {
        {"init_bridge", CommandKind::Async, {}, nullptr, init_bridge_task},
        {"install_minecraft_runtime", CommandKind::Async, {}, nullptr, install_runtime_task},
    };
}

}  // namespace velmora
