// A burst of 200 engine calls queued at once on the engine slot, against the
// same 200 calls made one after another, in one run; prints the ratio of the
// medians. Queued calls hold no thread, so the burst should cost what the
// calls themselves cost.
//
//   build/bin/velmora_bench_engine_burst 2>/dev/null
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include "bench/median_reporter.hpp"
#include "native/mcreator/engine_slot.hpp"
#include "native/platform/child_process.hpp"
#include "native/app/app_state.hpp"
#include "native/shell/dispatch.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// Both benchmarks make this many calls per iteration, and the closing line prints it, so the two
// medians stay comparable when it changes.
constexpr int kCalls = 200;

fs::path bin_dir() { return platform::current_executable().value_or("velmora_bench").parent_path(); }

// A runtime root with the stand-in runtime package and Java home installed,
// and an application whose engine is up.
struct BenchApp {
    fs::path dir;
    App app;
    BenchApp() {
        // mkdtemp writes the unique name over the X's, so the template must be a writable array.
        char tmpl[] = "/tmp/velmora-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::path root = dir / "appdata/.velMoraAI/minecraft";
        fs::create_directories(root / "backend/lib");
        std::FILE* jar = std::fopen((root / "backend/lib/mcreator.jar").c_str(), "w");
        std::fputs("stand-in\n", jar);
        std::fclose(jar);
        fs::create_directories(root / "jdk");
        fs::copy(bin_dir() / "standin/java-home", root / "jdk/jbr25_managed", fs::copy_options::recursive);
        fs::copy_file(root / "jdk/jbr25_managed/bin/java", root / "jdk/jbr25_managed/bin/velMoraMC");
        ::setenv("APPDATA", (dir / "appdata").c_str(), 1);
        ::setenv("PATH", (dir / "nothing").c_str(), 1);
        app.host = std::make_shared<NullHost>();
        app.state = std::make_shared<AppState>();
    }
    ~BenchApp() {
        shutdown_backend(app.state);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Turns the asynchronous dispatch into a blocking call. The callback holds the promise by
    // reference, and waiting on the future keeps this frame alive until the reply is in.
    bool ping() {
        std::promise<bool> done;
        auto ok = done.get_future();
        invoke_dispatch(app, "ping_mcreator", json::object(), [&](CommandReply r) { done.set_value(r.has_value()); });
        return ok.get();
    }
};

// The first caller builds the application and makes one ping before its timed loop, so engine
// start-up stays out of both measurements.
BenchApp& bench_app() {
    static BenchApp* app = [] {
        auto* a = new BenchApp();
        a->ping();
        return a;
    }();
    return *app;
}

void BM_SequentialCalls(benchmark::State& state) {
    BenchApp& b = bench_app();
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            if (!b.ping()) {
                state.SkipWithError("ping failed");
                return;
            }
    }
}

void BM_QueuedBurst(benchmark::State& state) {
    BenchApp& b = bench_app();
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable all_done;
        // Set to the full count before the first dispatch: counting up per call could reach zero
        // early, when the first reply beats the second call.
        int left = kCalls;
        std::atomic<bool> failed{false};
        for (int i = 0; i < kCalls; ++i)
            invoke_dispatch(b.app, "ping_mcreator", json::object(), [&](CommandReply r) {
                // A failed call is noted and still counted down; otherwise the wait below would
                // never end.
                if (!r) failed = true;
                std::lock_guard lock(mutex);
                // Notified with the mutex held, so the waiter cannot return and destroy the
                // condition variable during the call.
                if (--left == 0) all_done.notify_one();
            });
        std::unique_lock lock(mutex);
        // The callbacks refer to this iteration's locals, so it must not end before the last
        // reply. The predicate also covers replies that all came before the wait.
        all_done.wait(lock, [&] { return left == 0; });
        if (failed) {
            state.SkipWithError("ping failed");
            return;
        }
    }
}

BENCHMARK(BM_SequentialCalls)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_QueuedBurst)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    velmora::bench::MedianReporter reporter;  // milliseconds
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto seq = reporter.medians.find("BM_SequentialCalls");
    auto burst = reporter.medians.find("BM_QueuedBurst");
    // A benchmark filter can leave either median out, and a zero divisor is refused. With medians
    // of 110 and 100 ms the ratio prints as 1.10.
    if (seq != reporter.medians.end() && burst != reporter.medians.end() && seq->second > 0) {
        std::printf(
            "\nmedian for %d engine calls: queued burst %.1f ms, sequential %.1f ms, ratio burst/sequential = %.2f (target <= "
            "1.20)\n",
            kCalls, burst->second, seq->second, burst->second / seq->second);
    }
    benchmark::Shutdown();
    return 0;
}
