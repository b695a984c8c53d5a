#pragma once
// The two thread pools: asynchronous commands run on the worker pool; long
// blocking work (engine exchanges, archives, image maths, runtime installs) is
// handed to the blocking pool and awaited.
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <type_traits>

#include "native/common/result.hpp"

namespace velmora {

// Never destroyed: threads of their own (the I/O thread, engine readers,
// timers) complete work into them until the process ends, so no destructor
// at exit may pull them away, or wait for what they hold.
boost::asio::thread_pool& worker_pool();
boost::asio::thread_pool& blocking_pool();

// For the end of the process: no queued job starts any more; jobs running
// are not waited for.
void stop_pools();

// Text of the exception a task died with; used for "join error: {}" texts.
std::string describe_exception(std::exception_ptr error);

// Run `work` on the blocking pool and wait for it, holding the calling
// thread. A command that runs as a coroutine awaits co_blocking (async.hpp)
// instead. The error is the reason the task did not complete (it threw);
// callers wrap it in their own "spawn_blocking join error: {}" text.
template <class F>
auto run_blocking(F&& work) -> Result<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    std::packaged_task<R()> task(std::forward<F>(work));
    auto done = task.get_future();
    boost::asio::post(blocking_pool(), std::move(task));
    try {
        if constexpr (std::is_void_v<R>) {
            done.get();
            return {};
        } else {
            return done.get();
        }
    } catch (...) {
        return std::unexpected(describe_exception(std::current_exception()));
    }
}

}  // namespace velmora
