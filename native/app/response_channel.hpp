#pragma once
// The unbounded first-in, first-out channel from an engine's standard-output
// reader (one producer) to whoever holds the engine (one consumer); a restart
// may abort it from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "native/common/json.hpp"
#include "native/app/bridge_config.hpp"
#include "native/app/bridge_error.hpp"
#include "native/platform/child_process.hpp"

namespace velmora {

// One parsed line and its length in bytes (for the log, which never shows a
// reply's body).
struct EngineLine {
    json value;
    std::size_t bytes = 0;
};

// A parsed line, or the reader's last word (Io, Json or Protocol) before it
// ended.
using ChannelItem = std::variant<EngineLine, BridgeError>;

class ResponseChannel {
public:
    enum class Wait { Item, Empty, Closed };

    explicit ResponseChannel(std::size_t max_line_bytes = kMaxEngineLineBytes) : max_line_bytes_(max_line_bytes) {}
    std::size_t max_line_bytes() const { return max_line_bytes_; }

    // The reader's source, watched so that a request is written only once
    // everything the engine wrote before it has been read and queued.
    void attach_source(int fd) {
        std::lock_guard lock(mutex_);
        source_fd_ = fd;
    }
    // Before the source is closed, so that its number is never asked about
    // once it may belong to another file.
    void detach_source() {
        std::lock_guard lock(mutex_);
        source_fd_ = -1;
    }
    // The reader is between taking bytes and having queued the lines in them.
    void set_reading(bool reading) { reading_.store(reading, std::memory_order_seq_cst); }
    // Whether everything written to the source so far, its end included, is
    // queued (or the reader has ended). The pipe is asked before the reader:
    // a reader that has taken bytes out of it was marked reading first.
    bool caught_up() {
        std::lock_guard lock(mutex_);
        if (source_fd_ < 0) return true;
        if (platform::input_waiting(source_fd_)) return false;
        return !reading_.load(std::memory_order_seq_cst);
    }
    // Whether the reader has ended (queued items may still be left).
    bool sender_closed() {
        std::lock_guard lock(mutex_);
        return !sender_alive_;
    }
    // Everything queued now, oldest first (an abort is not among them).
    std::deque<ChannelItem> take_queued() {
        std::lock_guard lock(mutex_);
        std::deque<ChannelItem> taken = std::move(items_);
        items_.clear();
        pending_.fetch_sub(taken.size(), std::memory_order_relaxed);
        return taken;
    }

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

    // From anyone: every later receive gets `error` at once, ahead of
    // whatever is queued, and wakes a receiver that waits now. The first
    // abort's error stands.
    void abort(BridgeError error) {
        {
            std::lock_guard lock(mutex_);
            if (!abort_) abort_ = std::move(error);
            pending_.fetch_add(1, std::memory_order_release);
        }
        ready_.notify_all();
    }
    bool aborted() {
        std::lock_guard lock(mutex_);
        return abort_.has_value();
    }

    // Consumer side: wait at most `bound` for an item. Queued items are still
    // delivered after the sender has closed; only then is it Closed.
    Wait receive_for(std::chrono::steady_clock::duration bound, ChannelItem& out) {
        // A reply usually follows its request within microseconds: watching
        // for it briefly saves the sleep and wake-up of a blocking wait, which
        // would otherwise double the hand-off cost of every exchange.
        if (bound > std::chrono::steady_clock::duration::zero()) {
            const auto spin_until =
                std::chrono::steady_clock::now() + std::min<std::chrono::steady_clock::duration>(bound, kSpin);
            while (pending_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < spin_until) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, bound, [this] { return !items_.empty() || !sender_alive_ || abort_; });
        if (abort_) {
            out = *abort_;
            return Wait::Item;
        }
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
    const std::size_t max_line_bytes_;
    std::mutex mutex_;
    int source_fd_ = -1;
    std::atomic<bool> reading_{false};
    // Items queued, plus one once the sender has closed and one per abort;
    // read without the lock while spinning.
    std::atomic<std::size_t> pending_{0};
    std::condition_variable ready_;
    std::deque<ChannelItem> items_;
    bool sender_alive_ = true;
    bool receiver_alive_ = true;
    std::optional<BridgeError> abort_;
};

}  // namespace velmora
