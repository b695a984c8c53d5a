#pragma once
// A value behind a mutex that remembers when a holder failed while holding it.
// A guard dropped during stack unwinding (or marked with poison()) poisons the
// lock for good: every later lock() fails, and each user reports that with its
// own prefix ("auth lock: {}", "lock: {}", ...).
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <utility>

namespace velmora {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

template <class T>
class Poisonable {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }
        void poison() { owner_->poisoned_ = true; }

    private:
        friend class Poisonable;
        explicit Guard(Poisonable* owner) : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
        Poisonable* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Poisonable() = default;
    explicit Poisonable(T value) : value_(std::move(value)) {}

    std::expected<Guard, std::string> lock() {
        Guard guard(this);
        if (poisoned_) return std::unexpected(std::string(kPoisonedLockText));
        return guard;
    }

    bool is_poisoned() {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace velmora
