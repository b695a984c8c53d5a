#pragma once
// The one shared state of the run. Each field has its own lock; nothing here
// is ever replaced or reset while the application runs.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "native/common/async.hpp"
#include "native/common/poisonable.hpp"
#include "native/common/semaphore.hpp"
#include "native/app/mcreator_bridge.hpp"
#include "native/app/game_tail.hpp"

namespace velmora {

struct UserProfile {
    std::string id;
    std::string display_name;
    std::optional<std::string> email;
    std::optional<std::string> image_url;
};

struct PendingLogin {
    std::string state;
    std::string code_verifier;
};

struct AuthState {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<UserProfile> user;
    std::optional<PendingLogin> pending_login;
    std::optional<std::string> initial_callback;
};

struct AiRequestRegistry {
    std::unordered_set<std::string> active;
    std::unordered_set<std::string> cancelled;
    // Per running id: ends whatever the turn waits for (the reply head, a
    // refresh, a retry pause, the next chunk), so that a cancel takes effect
    // at once.
    std::unordered_map<std::string, std::function<void()>> wakers;
    // Cancels that came before their turn registered, with when they came: a
    // Stop pressed while the turn's arguments are still being checked. A turn
    // that registers soon after with one of these ids ends at once.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> cancelled_early;
};

struct AppState {
    Poisonable<AuthState> auth;
    Poisonable<std::optional<McreatorBridge>> bridge;
    EngineWatch engine_watch;
    // Engine work waits here for the slot, in arrival order, holding no
    // thread; one job at a time has the slot, on a blocking thread.
    std::shared_ptr<SerialQueue> engine_queue = SerialQueue::make();
    Semaphore refresh_lock{1};
    Poisonable<AiRequestRegistry> ai_requests;
    std::atomic<bool> game_running{false};
    // Last, so that it is destroyed first: the tail thread reads game_running
    // until it has been joined.
    GameTailSlot game_tail;
};

}  // namespace velmora
