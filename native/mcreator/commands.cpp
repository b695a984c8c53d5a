// Command rows of the engine bridge.
#include "native/common/pools.hpp"
#include "native/mcreator/engine_slot.hpp"
#include "native/mcreator/init_bridge.hpp"
#include "native/shell/app_state.hpp"
#include "native/shell/command_table.hpp"

namespace velmora {
// A request that changes nothing, answered by the engine; not used by the
// page. Its row stands with the workspace's project rows.
Result<json> ping_mcreator(App& app) {
    if (!app.state) return fail_text("state not found");
    auto work = run_blocking([app]() -> Result<json> {
        auto slot = app.state->bridge.lock();
        if (!slot) return fail_text("lock error: " + slot.error());
        return bridge_ping(app, **slot);
    });
    if (!work) return fail_text("spawn_blocking join error: " + work.error());
    return std::move(*work);
}

std::vector<CommandRow> mcreator_commands() {
    return {
        {"init_bridge", CommandKind::Async, {},
         [](App& app, const CommandArgs&) { return to_reply(init_bridge(app)); }},
        {"install_minecraft_runtime", CommandKind::Async, {},
         [](App& app, const CommandArgs&) { return to_reply(install_minecraft_runtime(app)); }},
    };
}

}  // namespace velmora
