#pragma once
// A one-way signal that ends waits early: a cancelled chat turn fires it, and
// whatever the turn waits on at that moment (a transfer, the refresh lock, a
// pause) has hooked itself to it and gives up at once.
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace velmora {

class CancelSignal {
public:
    static std::shared_ptr<CancelSignal> make() { return std::make_shared<CancelSignal>(); }

    // Idempotent; runs each hook once. Hooks run under the signal's lock, so
    // an unhook never races a running hook: hooks must be short and must not
    // touch the signal. Nor may a hook be where the last reference to
    // anything that holds a Hook of this signal is dropped (its unhook would
    // wait for this very lock): it hands such a reference on, to a queue.
    // What the hooks captured is released after the lock.
    void fire() {
        std::list<std::function<void()>> ran;
        std::lock_guard lock(mutex_);
        if (fired_) return;
        fired_ = true;
        for (auto& hook : hooks_) hook();
        ran.swap(hooks_);
    }

    bool fired() const {
        std::lock_guard lock(mutex_);
        return fired_;
    }

    // Unhooks when dropped.
    class Hook {
    public:
        Hook() = default;
        Hook(Hook&& other) noexcept : owner_(std::move(other.owner_)), it_(other.it_) { other.owner_.reset(); }
        Hook& operator=(Hook&& other) noexcept {
            if (this != &other) {
                reset();
                owner_ = std::move(other.owner_);
                it_ = other.it_;
                other.owner_.reset();
            }
            return *this;
        }
        ~Hook() { reset(); }
        void reset() {
            // The lock lives in the signal, and this may be its last owner:
            // the signal must outlive the unlock.
            std::shared_ptr<CancelSignal> owner = std::move(owner_);
            if (!owner) return;
            std::lock_guard lock(owner->mutex_);
            if (!owner->fired_) owner->hooks_.erase(it_);
        }

    private:
        friend class CancelSignal;
        std::shared_ptr<CancelSignal> owner_;
        std::list<std::function<void()>>::iterator it_;
    };

    // `hook` runs when the signal fires, or right here when it has already.
    [[nodiscard]] static Hook on_fire(const std::shared_ptr<CancelSignal>& signal, std::function<void()> hook) {
        Hook h;
        if (!signal) return h;
        std::lock_guard lock(signal->mutex_);
        if (signal->fired_) {
            hook();
            return h;
        }
        h.owner_ = signal;
        h.it_ = signal->hooks_.insert(signal->hooks_.end(), std::move(hook));
        return h;
    }

private:
    mutable std::mutex mutex_;
    bool fired_ = false;
    std::list<std::function<void()>> hooks_;
};

using Cancel = std::shared_ptr<CancelSignal>;

}  // namespace velmora
