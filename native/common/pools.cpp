#include "native/common/pools.hpp"

#include <algorithm>
#include <thread>

namespace velmora {

boost::asio::thread_pool& worker_pool() {
    // Commands that wait hold no worker while they wait (engine calls queue
    // on the engine slot); the few that still wait on a worker for the
    // network must not queue behind each other on a small machine.
    static boost::asio::thread_pool pool(std::max(8u, std::thread::hardware_concurrency()));
    return pool;
}

boost::asio::thread_pool& blocking_pool() {
    // One engine exchange at a time, the engine's ready wait, installs,
    // archives and image work.
    static boost::asio::thread_pool pool(16);
    return pool;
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
