#pragma once
// The unbounded first-in, first-out channel from an engine's standard-output
// reader (one producer) to whoever holds the engine (one consumer).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

#include "native/common/json.hpp"
#include "native/mcreator/bridge_error.hpp"

namespace velmora {

// A parsed line, or the reader's last word (Io or Json) before it ended.
using ChannelItem = std::variant<json, BridgeError>;

class ResponseChannel {
public:
    enum class Wait { Item, Empty, Closed };

    // Producer side. False once the receiving end is gone.
    bool send(ChannelItem item) {
        {
            std::lock_guard lock(mutex_);
            if (!receiver_alive_) return false;
            items_.push_back(std::move(item));
            pending_.fetch_add(1, std::memory_order_release);
        }
        ready_.notify_one();
        return true;
    }
    void close_sender() {
        {
            std::lock_guard lock(mutex_);
            sender_alive_ = false;
            pending_.fetch_add(1, std::memory_order_release);
        }
        ready_.notify_all();
    }

    // Consumer side: wait at most `bound` for an item. Queued items are still
    // delivered after the sender has closed; only then is it Closed.
    Wait receive_for(std::chrono::steady_clock::duration bound, ChannelItem& out) {
        // A reply usually follows its request within microseconds: watching
        // for it briefly saves the sleep and wake-up of a blocking wait, which
        // would otherwise double the hand-off cost of every exchange.
        if (bound > std::chrono::steady_clock::duration::zero()) {
            const auto spin_until = std::chrono::steady_clock::now() + std::min<std::chrono::steady_clock::duration>(bound, kSpin);
            while (pending_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < spin_until) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, bound, [this] { return !items_.empty() || !sender_alive_; });
        if (!items_.empty()) {
            out = std::move(items_.front());
            items_.pop_front();
            pending_.fetch_sub(1, std::memory_order_relaxed);
            return Wait::Item;
        }
        return sender_alive_ ? Wait::Empty : Wait::Closed;
    }
    void close_receiver() {
        std::lock_guard lock(mutex_);
        receiver_alive_ = false;
        items_.clear();
    }

private:
    static constexpr std::chrono::microseconds kSpin{100};
    std::mutex mutex_;
    // Items queued plus one once the sender has closed; read without the lock
    // while spinning.
    std::atomic<std::size_t> pending_{0};
    std::condition_variable ready_;
    std::deque<ChannelItem> items_;
    bool sender_alive_ = true;
    bool receiver_alive_ = true;
};

}  // namespace velmora
