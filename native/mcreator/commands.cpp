// Command rows of the engine bridge.
#include "native/mcreator/engine_slot.hpp"
#include "native/mcreator/init_bridge.hpp"
#include "native/app/app_state.hpp"
#include "native/app/command_table.hpp"
#include "native/mcreator/engine_frame.hpp"

namespace velmora {
namespace {

Task<CommandReply> init_bridge_task(App& app, Args<>) { co_return to_reply(co_await init_bridge(app)); }

Task<CommandReply> install_runtime_task(App& app, Args<>) { co_return to_reply(co_await install_minecraft_runtime(app)); }

// Fails the exchange waiting on the engine at once (its holder ends the
// engine as it lets the slot go), then ends an engine left idle in the slot.
// The next engine command starts a fresh one.
Task<CommandReply> restart_mcreator_task(App& app, Args<>) {
    if (!app.state) co_return to_reply(Result<json>(fail_text("state not found")));
    app.state->engine_watch.restart();
    auto end = [](const App&, BridgeSlot& slot) -> Result<json> {
        if (slot && slot->responses && slot->responses->aborted()) slot.reset();
        return json(nullptr);
    };
    co_return to_reply(co_await engine_job(app, kSpawnBlockingTexts, std::move(end)));
}

// A request that changes nothing, answered by the engine; not used by the
// page.
Task<CommandReply> ping_mcreator_task(App& app, Args<>) {
    auto ping = [](const App& handle, BridgeSlot& slot) { return bridge_ping(handle, slot); };
    co_return to_reply(co_await engine_job(app, kSpawnBlockingTexts, std::move(ping)));
}

}  // namespace

std::vector<CommandRow> mcreator_commands() {
    return {
        command("init_bridge", CommandKind::Async, init_bridge_task),
        command("install_minecraft_runtime", CommandKind::Async, install_runtime_task),
        command("restart_mcreator", CommandKind::Async, restart_mcreator_task),
        command("ping_mcreator", CommandKind::Async, ping_mcreator_task),
    };
}

}  // namespace velmora
