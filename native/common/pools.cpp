#include "native/common/pools.hpp"

#include <algorithm>
#include <thread>

namespace velmora {

boost::asio::thread_pool& worker_pool() {
    // An async command keeps its worker while it waits on the network (a chat
    // stream for minutes): up to four streams plus the page's other calls
    // must not queue behind each other on a two-core machine. Engine calls
    // hold none while they wait (they queue on the engine slot).
    static auto* pool = new boost::asio::thread_pool(std::max(16u, std::thread::hardware_concurrency()));
    return *pool;
}

boost::asio::thread_pool& blocking_pool() {
    // One engine exchange at a time (the rest wait in the slot's queue, on
    // no thread), the engine's ready wait, installs, archives, image work and
    // a refresh that runs on for the callers behind it.
    static auto* pool = new boost::asio::thread_pool(16);
    return *pool;
}

void stop_pools() {
    worker_pool().stop();
    blocking_pool().stop();
}

std::string describe_exception(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("task panicked: ") + e.what();
    } catch (...) {
    }
    return "task panicked";
}

}  // namespace velmora
