#pragma once
// Waits that hold no thread. A command that waits (for the engine slot, the
// engine, a pause, a refresh another caller runs, the network) is a coroutine
// on the worker pool: it suspends on a OneShot, and whoever has the outcome (a
// blocking job, the I/O thread, a timer, a cancel) completes it; the
// coroutine then resumes on a worker. A worker runs only work that computes.
//
// GCC 12 destroys a temporary that stands in an expression containing
// co_await twice: a lambda written there (its captures are released twice:
// shared_ptr counts drop below zero, JSON values are freed twice), and just
// the same a brace-initialised value (`Request{...}`, `json{{"a", 1}}`,
// `std::vector<T>{...}`) passed along in it. Name each such value first and
// move it in; the awaited expression holds only names:
//
//     auto work = [state] { ... };
//     auto done = co_await co_blocking(std::move(work));
//
//     http::Request revoke{"POST", url, {}, std::nullopt};
//     auto sending = client.send_async(std::move(revoke));
//     auto sent = co_await std::move(sending);
//
// never `co_await co_blocking([state] { ... })` nor
// `co_await client.send_async(http::Request{...})`.
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "native/common/pools.hpp"
#include "native/common/result.hpp"

namespace velmora {

template <class T>
using Task = boost::asio::awaitable<T>;

// One outcome, delivered once, awaited by at most one coroutine. The first
// complete() wins; later ones are ignored (a timer that fires after a cancel
// already ended the wait, say). Whoever completes it never runs the waiting
// coroutine on its own thread: the coroutine resumes on its executor (a
// worker). Every OneShot that is awaited must be completed by someone, or its
// coroutine never resumes and its command never replies.
template <class T>
class OneShot : public std::enable_shared_from_this<OneShot<T>> {
public:
    static std::shared_ptr<OneShot> make() { return std::make_shared<OneShot>(); }

    bool complete(T value) {
        std::move_only_function<void(T)> waiter;
        {
            std::lock_guard lock(mutex_);
            if (done_) return false;
            done_ = true;
            if (waiter_) waiter = std::move(waiter_);
            else value_.emplace(std::move(value));
        }
        if (waiter) waiter(std::move(value));
        return true;
    }

    bool done() {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // Not a coroutine itself, so that nothing of ours lives in a frame
    // between the awaiting coroutine and the outcome.
    Task<T> wait() {
        return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(T)>(Attach{this->shared_from_this()},
                                                                                          boost::asio::use_awaitable);
    }

private:
    struct Attach {
        std::shared_ptr<OneShot> self;
        template <class Handler>
        void operator()(Handler handler) const {
            self->attach(std::move(handler));
        }
    };

    template <class Handler>
    void attach(Handler handler) {
        auto executor = boost::asio::get_associated_executor(handler, worker_pool().get_executor());
        auto resume = [executor](Handler h, T v) {
            boost::asio::post(executor, [h = std::move(h), v = std::move(v)]() mutable { std::move(h)(std::move(v)); });
        };
        std::unique_lock lock(mutex_);
        if (value_) {
            T v = std::move(*value_);
            value_.reset();
            lock.unlock();
            resume(std::move(handler), std::move(v));
            return;
        }
        waiter_ = [resume, h = std::move(handler)](T v) mutable { resume(std::move(h), std::move(v)); };
    }

    std::mutex mutex_;
    bool done_ = false;
    std::optional<T> value_;
    std::move_only_function<void(T)> waiter_;
};

// Jobs that need exclusive use of one thing (the engine slot), run one at a
// time in the order they were submitted, each on a thread of the blocking
// pool. Jobs waiting their turn hold no thread. A job reports its outcome
// itself (through a OneShot); it must not throw.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    using Job = std::move_only_function<void()>;
    static std::shared_ptr<SerialQueue> make() { return std::make_shared<SerialQueue>(); }

    void submit(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            if (running_) {
                waiting_.push_back(std::move(job));
                return;
            }
            running_ = true;
        }
        boost::asio::post(blocking_pool(),
                          [self = shared_from_this(), job = std::move(job)]() mutable { self->drain(std::move(job)); });
    }

    // Jobs submitted and not yet started.
    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return waiting_.size();
    }

    // For the end of the process: the jobs waiting are dropped (nobody is
    // left to hear their outcome) and later ones are refused; a running job
    // runs on.
    void close() {
        std::deque<Job> dropped;
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(waiting_);
    }

private:
    void drain(Job job) {
        for (;;) {
            try {
                job();
            } catch (...) {
                // A bug in one job must not stop the ones behind it.
            }
            job = nullptr;  // what it captured goes before the next one starts
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) {
                running_ = false;
                return;
            }
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
    }

    std::mutex mutex_;
    bool running_ = false;
    bool closed_ = false;
    std::deque<Job> waiting_;
};

// Run `work` on the blocking pool and await it without holding a worker. The
// error is why the work did not complete (it threw); callers wrap it in
// their own join texts ("spawn: {}", "join error: {}", ...).
template <class F>
Task<Result<std::invoke_result_t<F&>>> co_blocking(F work) {
    using R = std::invoke_result_t<F&>;
    auto done = OneShot<Result<R>>::make();
    boost::asio::post(blocking_pool(), [done, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                done->complete(Result<R>{});
            } else {
                done->complete(Result<R>(work()));
            }
        } catch (...) {
            done->complete(std::unexpected(describe_exception(std::current_exception())));
        }
    });
    co_return co_await done->wait();
}

// A pause that holds no thread. Returns true when it ran its full length,
// false when `wake` (completed by a cancel, say) ended it early.
inline Task<bool> pause_for(std::chrono::steady_clock::duration duration, std::shared_ptr<OneShot<bool>> wake = nullptr) {
    if (!wake) wake = OneShot<bool>::make();
    auto timer = std::make_shared<boost::asio::steady_timer>(worker_pool().get_executor(), duration);
    timer->async_wait([wake, timer](const boost::system::error_code& error) {
        if (!error) wake->complete(true);
    });
    auto waiting = wake->wait();
    const bool elapsed = co_await std::move(waiting);
    timer->cancel();  // woken early: the timer lets go of `wake` now
    co_return elapsed;
}

}  // namespace velmora
