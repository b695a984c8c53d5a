#pragma once
// The one game-log tail of the run. A new launch ends the previous game's tail
// and waits for it before the log is emptied, so two tails never follow the
// same log and no line of one run is sent as part of another.
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "native/common/result.hpp"

namespace velmora {

class GameTailSlot {
public:
    GameTailSlot() = default;
    GameTailSlot(const GameTailSlot&) = delete;
    GameTailSlot& operator=(const GameTailSlot&) = delete;
    // Ends a tail that still runs (it finishes the pass under way) and joins it.
    ~GameTailSlot() { stop_previous(); }

    void stop_previous() {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }

    // Runs `body` on a thread of its own; the stop token is how a later launch
    // (or the end of the state) asks it to end.
    Result<void> start(std::function<void(std::stop_token)> body) {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
        try {
            thread_ = std::jthread(std::move(body));
        } catch (const std::system_error& e) {
            return fail_text(e.what());
        }
        return {};
    }

private:
    std::mutex mutex_;
    std::jthread thread_;
};

}  // namespace velmora
