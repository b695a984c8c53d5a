#pragma once
// A wait that a deadlock cannot hold up: `work` runs on a thread of its own.
// A thread caught in a deadlock cannot be freed again, so when `work` has not
// ended in time the program says so and ends at once (the run fails).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace velmora::testing {

inline void finishes_within(std::chrono::milliseconds limit, std::function<void()> work, const char* what) {
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    if (ended.wait_for(limit) == std::future_status::ready) return;
    std::fprintf(stderr, "FAILED: %s did not end within %lld ms: a deadlock; the program ends here\n", what,
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace velmora::testing
