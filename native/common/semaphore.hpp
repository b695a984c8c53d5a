#pragma once
// A counting semaphore whose callers queue in arrival order; the permit is a
// scoped, movable guard. The session refresh holds the one permit for its
// whole renewal, and its waiters are queued here rather than each parked on
// a thread of its own: a waiter is a grant function that the releasing
// caller hands the permit to (`enqueue`), so a coroutine waits without a
// thread, and can leave the queue (`withdraw`) when it is cancelled.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora {

class Semaphore {
public:
    explicit Semaphore(int permits) : available_(permits) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    class Permit {
    public:
        Permit(Permit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Permit& operator=(Permit&& other) noexcept {
            if (this != &other) {
                if (owner_) owner_->release();
                owner_ = std::exchange(other.owner_, nullptr);
            }
            return *this;
        }
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        ~Permit() {
            if (owner_) owner_->release();
        }

    private:
        friend class Semaphore;
        explicit Permit(Semaphore* owner) : owner_(owner) {}
        Semaphore* owner_;
    };

    struct Waiter {
        std::function<void(Permit)> grant;
    };
    using Ticket = std::shared_ptr<Waiter>;

    // `grant` gets the permit when this caller's turn comes: right here when
    // a permit is free (the result is then empty), else later on the thread
    // that releases it. Grants must be short: they run on that thread.
    Ticket enqueue(std::function<void(Permit)> grant) {
        {
            std::lock_guard lock(mutex_);
            if (available_ == 0 || !queue_.empty()) {
                auto waiter = std::make_shared<Waiter>(Waiter{std::move(grant)});
                queue_.push_back(waiter);
                return waiter;
            }
            --available_;
        }
        grant(Permit(this));
        return nullptr;
    }

    // Leave the queue. False when the grant has already been handed out (it
    // runs, or ran, and its permit is the waiter's to drop).
    bool withdraw(const Ticket& ticket) {
        if (!ticket) return false;
        std::lock_guard lock(mutex_);
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (*it == ticket) {
                queue_.erase(it);
                return true;
            }
        return false;
    }

private:
    void release() {
        Ticket next;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                ++available_;
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        next->grant(Permit(this));
    }

    std::mutex mutex_;
    int available_;
    std::deque<Ticket> queue_;
};

}  // namespace velmora
