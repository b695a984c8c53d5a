#pragma once
// The one game-log tail of the run. A new launch ends the previous game's tail
// and waits for it before the log is emptied, so two tails never follow the
// same log and no line of one run is sent as part of another.
#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#include "native/common/result.hpp"

namespace velmora {

class GameTailSlot {
public:
    GameTailSlot() = default;
    GameTailSlot(const GameTailSlot&) = delete;
    GameTailSlot& operator=(const GameTailSlot&) = delete;
    // A tail that still runs finishes the pass under way and is joined.
    ~GameTailSlot() { join_previous(); }

    // A launch claims the game-running flag (false to true). When it gets it,
    // the previous game's tail is asked to end; under the same lock as the
    // tail's own clearing of the flag, so an old tail cannot clear the flag of
    // the new run.
    bool claim(std::atomic<bool>& running) {
        std::lock_guard lock(mutex_);
        bool expected = false;
        if (!running.compare_exchange_strong(expected, true)) return false;
        if (thread_.joinable()) thread_.request_stop();
        return true;
    }

    // The tail's step at the game's exit line.
    void finish_run(std::atomic<bool>& running, const std::stop_token& stop) {
        std::lock_guard lock(mutex_);
        if (!stop.stop_requested()) running.store(false);
    }

    // Waits until the previous tail has ended.
    void join_previous() {
        std::jthread old;
        {
            std::lock_guard lock(mutex_);
            old = std::move(thread_);
        }
        if (old.joinable()) {
            old.request_stop();
            old.join();
        }
    }

    // Runs `body` on a thread of its own; its stop token is how a later launch
    // (or the end of the state) asks it to end.
    Result<void> start(std::function<void(std::stop_token)> body) {
        join_previous();
        std::lock_guard lock(mutex_);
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
