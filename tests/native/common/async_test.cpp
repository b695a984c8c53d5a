// The pieces every waiting command is built from: a lost completion or a
// job run out of turn would leave a page call pending for good, or two
// engine exchanges interleaved on one pipe.
#include <gmock/gmock.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "native/common/async.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Runs `task` on the worker pool and waits for its value here.
template <class T>
T run(Task<T> task) {
    std::promise<T> done;
    auto value = done.get_future();
    boost::asio::co_spawn(worker_pool(), std::move(task), [&](std::exception_ptr, T v) { done.set_value(std::move(v)); });
    return value.get();
}

TEST(SerialQueue, RunsJobsOneAtATimeInTheOrderTheyCame) {
    auto queue = SerialQueue::make();
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inside{0}, overlaps{0};
    std::promise<void> last;
    constexpr int kJobs = 100;
    for (int i = 0; i < kJobs; ++i)
        queue->submit([&, i] {
            if (inside++ != 0) ++overlaps;
            if (i % 10 == 0) std::this_thread::sleep_for(1ms);  // give a second runner the chance to cut in
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --inside;
            if (i == kJobs - 1) last.set_value();
        });
    last.get_future().wait();
    EXPECT_EQ(overlaps.load(), 0);
    std::vector<int> expected(kJobs);
    for (int i = 0; i < kJobs; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(OneShot, DeliversTheFirstOutcomeWhetherItCameBeforeOrAfterTheWait) {
    for (bool before : {true, false}) {
        auto shot = OneShot<int>::make();
        if (before) EXPECT_TRUE(shot->complete(1));
        auto waiting = [](std::shared_ptr<OneShot<int>> s) -> Task<int> {
            auto w = s->wait();
            co_return co_await std::move(w);
        };
        std::thread late;
        if (!before)
            late = std::thread([shot] {
                std::this_thread::sleep_for(20ms);  // the coroutine is suspended by now
                shot->complete(1);
            });
        EXPECT_EQ(run(waiting(shot)), 1) << before;
        if (late.joinable()) late.join();
        EXPECT_FALSE(shot->complete(2)) << "a second outcome is ignored";
    }
}

TEST(PauseFor, RunsItsLengthUnlessWokenEarly) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(run(pause_for(30ms)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    auto wake = OneShot<bool>::make();
    std::thread waker([wake] {
        std::this_thread::sleep_for(20ms);
        wake->complete(false);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(run(pause_for(60s, wake)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    waker.join();
}

}  // namespace
}  // namespace velmora
