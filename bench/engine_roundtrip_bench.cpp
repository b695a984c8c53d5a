// Round trip of one small engine call ("ping") against the stand-in engine,
// in one run: as a page command through the dispatcher (worker coroutine,
// engine slot queue, blocking thread, reply), as the same hops made the way
// a worker that blocks until the blocking pool is done would make them, as a
// bare bridge exchange, and over a bare pipe pair with the same stand-in;
// prints the ratios of the medians.
//
//   build/bin/velmora_bench_engine_roundtrip 2>/dev/null
//
// The bridge's cost over the bare pipes is its reader thread and channel
// hand-off, the JSON work on both sides and its diagnostic lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <boost/asio/post.hpp>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>

#include "bench/median_reporter.hpp"
#include "native/common/pools.hpp"

#include "native/mcreator/engine_slot.hpp"
#include "native/app/app_state.hpp"
#include "native/shell/dispatch.hpp"
#include "native/platform/child_process.hpp"
#include "native/app/app.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

fs::path bin_dir() { return platform::current_executable().value_or("velmora_bench").parent_path(); }

// A runtime root with the stand-in runtime package and Java home installed.
struct BenchHome {
    fs::path dir;
    BenchHome() {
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
    }
    ~BenchHome() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_BridgeRoundTrip(benchmark::State& state) {
    BenchHome home;
    App app;
    app.host = std::make_shared<NullHost>();
    BridgeSlot slot;
    if (auto first = bridge_ping(app, slot); !first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto reply = bridge_ping(app, slot);
        if (!reply) {
            state.SkipWithError(reply.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
}

// The whole command: what the page waits for.
void BM_CommandRoundTrip(benchmark::State& state) {
    BenchHome home;
    App app;
    app.host = std::make_shared<NullHost>();
    app.state = std::make_shared<AppState>();
    auto ping = [&]() -> CommandReply {
        std::promise<CommandReply> done;
        auto reply = done.get_future();
        invoke_dispatch(app, "ping_mcreator", json::object(), [&](CommandReply r) { done.set_value(std::move(r)); });
        return reply.get();
    };
    if (auto first = ping(); !first) {
        state.SkipWithError(first.error().dump().c_str());
        return;
    }
    for (auto _ : state) {
        auto reply = ping();
        if (!reply) {
            state.SkipWithError(reply.error().dump().c_str());
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
    shutdown_backend(app.state);
}

// The hops of a command whose worker waits for the blocking pool: post to a
// worker, which hands the exchange to the blocking pool and waits there.
void BM_BlockedWorkerRoundTrip(benchmark::State& state) {
    BenchHome home;
    App app;
    app.host = std::make_shared<NullHost>();
    app.state = std::make_shared<AppState>();
    auto ping = [&]() -> Result<json> {
        std::promise<Result<json>> done;
        auto reply = done.get_future();
        boost::asio::post(worker_pool(), [&] {
            auto work = run_blocking([&]() -> Result<json> {
                auto slot = app.state->bridge.lock();
                if (!slot) return fail_text(slot.error());
                return bridge_ping(app, **slot);
            });
            done.set_value(work ? std::move(*work) : fail_text(work.error()));
        });
        return reply.get();
    };
    if (auto first = ping(); !first) {  // starts the engine
        state.SkipWithError(first.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto reply = ping();
        if (!reply) {
            state.SkipWithError(reply.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
    shutdown_backend(app.state);
}

// The same request and reply lines, written and read directly.
void BM_BarePipes(benchmark::State& state) {
    platform::ChildSpec launch{bin_dir() / "velmora-engine-standin", {}, std::nullopt, {}};
    auto child = platform::ChildProcess::start(launch);
    if (!child) {
        state.SkipWithError(child.error().c_str());
        return;
    }
    auto in = *child->take_stdin();
    auto out = *child->take_stdout();
    std::string pending;
    char buffer[8192];
    auto read_line = [&]() -> bool {
        for (;;) {
            if (auto nl = pending.find('\n'); nl != std::string::npos) {
                pending.erase(0, nl + 1);
                return true;
            }
            auto got = out.read_some(buffer);
            if (!got || *got == 0) return false;
            pending.append(buffer, *got);
        }
    };
    if (!read_line()) {  // "ready"
        state.SkipWithError("no ready line");
        return;
    }
    const std::string request = "{\"cmd\":\"ping\"}\n";
    for (auto _ : state) {
        if (!in.write_all(request) || !read_line()) {
            state.SkipWithError("pipe closed");
            return;
        }
    }
    in.close();
    (void)child->wait();
}

BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BlockedWorkerRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BarePipes)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    velmora::bench::MedianReporter reporter;  // microseconds
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto bridge = reporter.medians.find("BM_BridgeRoundTrip");
    auto bare = reporter.medians.find("BM_BarePipes");
    auto command = reporter.medians.find("BM_CommandRoundTrip");
    auto blocked = reporter.medians.find("BM_BlockedWorkerRoundTrip");
    if (bridge != reporter.medians.end() && bare != reporter.medians.end() && bare->second > 0) {
        std::printf(
            "\nmedian round trip: bridge %.1f us, bare pipes %.1f us, ratio bridge/bare = %.2f (target <= 2.00, bridge < 1000 "
            "us)\n",
            bridge->second, bare->second, bridge->second / bare->second);
    }
    if (command != reporter.medians.end() && bare != reporter.medians.end() && bare->second > 0) {
        std::printf(
            "median round trip: command %.1f us, bare pipes %.1f us, ratio command/bare = %.2f (target: command < 1000 us)\n",
            command->second, bare->second, command->second / bare->second);
    }
    if (command != reporter.medians.end() && blocked != reporter.medians.end() && blocked->second > 0) {
        std::printf("median round trip: command %.1f us, worker blocked on the blocking pool %.1f us, ratio = %.2f\n",
                    command->second, blocked->second, command->second / blocked->second);
    }
    benchmark::Shutdown();
    return 0;
}
