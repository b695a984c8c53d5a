#include "native/mcreator/engine_slot.hpp"

#include "native/mcreator/engine_process.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/app/app.hpp"
#include "native/app/app_state.hpp"

namespace velmora {
namespace {

enum class Exchange { Plain, WithProgress };

// Why the stored engine cannot take a request, if it cannot.
std::optional<std::string> engine_unfit(McreatorBridge& engine) {
    auto exited = engine.child.try_wait();
    if (!exited) return display_bridge_error(BridgeError::io(exited.error()));
    if (*exited) return "the engine had ended, " + exit_status_text(**exited);
    if (auto clear = discard_unrequested(engine); !clear) return display_bridge_error(clear.error());
    return std::nullopt;
}

// One engine call: start an engine if needed, run the exchange, and empty the
// slot after a transport failure (the text is made before the slot is
// touched).
Result<json> engine_call(const App& app, BridgeSlot& slot, std::string_view cmd, std::optional<json> args, Exchange exchange) {
    auto engine = ensure_bridge(app, slot);
    if (!engine) return fail_text(std::move(engine).error());
    if (!slot) return fail_text("bridge unreachable");
    auto reply = exchange == Exchange::Plain ? call(*slot, cmd, args) : call_with_progress(*slot, cmd, args, app);
    if (reply) return std::move(*reply);
    std::string text = display_bridge_error(reply.error());
    if (resets_engine(reply.error())) slot.reset();
    return fail_text(std::move(text));
}

}  // namespace

Result<McreatorBridge*> ensure_bridge(const App& app, BridgeSlot& slot) {
    // An engine that ended, was restarted or fell out of step while no
    // command ran is replaced before anything is sent, so the user's command
    // runs on a fresh engine instead of failing for what happened before it.
    if (slot) {
        if (auto unfit = engine_unfit(*slot)) {
            bridge_log("ensure_bridge", "starting a fresh engine: " + *unfit);
            slot.reset();
        }
    }
    if (!slot) {
        auto started = spawn(app.config);
        if (!started) return fail_text(display_bridge_error(started.error()));
        if (app.state) app.state->engine_watch.watch(started->responses);
        auto ready = wait_ready(*started);
        if (!ready) return fail_text(display_bridge_error(ready.error()));  // the new engine is dropped here
        slot.emplace(std::move(*started));
    }
    if (!slot) return fail_text("bridge unreachable");
    return &*slot;
}

Result<json> bridge_command(const App& app, BridgeSlot& slot, std::string_view cmd, json args) {
    return engine_call(app, slot, cmd, std::move(args), Exchange::Plain);
}

Result<json> bridge_run_game(const App& app, BridgeSlot& slot, const std::string& modid, const std::filesystem::path& folder) {
    auto engine = ensure_bridge(app, slot);
    if (!engine) return fail_text(std::move(engine).error());
    std::string folder_text = folder.string();
    if (!is_valid_utf8(folder_text)) return fail_text("path contains invalid UTF-8 characters");
    json args = {{"modid", modid}, {"folder", folder_text}};
    return engine_call(app, slot, "run_game", std::move(args), Exchange::Plain);
}

Result<json> bridge_ensure_target(const App& app, BridgeSlot& slot, json args) {
    return engine_call(app, slot, "ensure_target", std::move(args), Exchange::WithProgress);
}

Result<json> bridge_list_projects(const App& app, BridgeSlot& slot) {
    return engine_call(app, slot, "list_projects", std::nullopt, Exchange::Plain);
}

Result<json> bridge_ping(const App& app, BridgeSlot& slot) {
    return engine_call(app, slot, "ping", std::nullopt, Exchange::Plain);
}

Result<json> bridge_create_element(const App& app, BridgeSlot& slot, json args) {
    return engine_call(app, slot, "create_element", std::move(args), Exchange::WithProgress);
}

Result<json> bridge_create_project(const App& app, BridgeSlot& slot, json args) {
    return engine_call(app, slot, "create_project", std::move(args), Exchange::WithProgress);
}

Result<json> bridge_list_generators(const App& app, BridgeSlot& slot) {
    return engine_call(app, slot, "list_generators", std::nullopt, Exchange::Plain);
}

Result<json> bridge_mark_targets_dirty(const App& app, BridgeSlot& slot, json args) {
    return engine_call(app, slot, "mark_targets_dirty", std::move(args), Exchange::Plain);
}

Result<json> bridge_stop_game(const App& app, BridgeSlot& slot) {
    return engine_call(app, slot, "stop_game", std::nullopt, Exchange::Plain);
}

}  // namespace velmora
