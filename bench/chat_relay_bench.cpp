// The chat relay's CPU per MiB of stream, against reading the same bytes in
// the same chunks without parsing, in one run:
//   short lines (about 60 bytes each) in 16 KiB chunks,
//   one 250 KiB line in 16 KiB chunks,
//   the same 250 KiB line one byte at a time (must stay linear: a rescan of
//   the pending line per byte would make this case thousands of times slower).
// Prints the usual table, then "relay / read" ratios per case.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "native/cloud/chat_stream.hpp"

namespace {

using velmora::ChatStreamDecoder;
using velmora::json;

std::string short_lines() {
    std::string out;
    const std::string line = "data: {\"type\":\"text\",\"text\":\"a few words of the reply \\u00fc\"}\n";
    while (out.size() + line.size() < 1000000) out += line;
    return out;
}

std::string long_line() {
    std::string out = "data: {\"type\":\"text\",\"text\":\"";
    while (out.size() < 250 * 1024) out += "lorem ipsum dolor sit amet ";
    return out + "\"}\n";
}

const std::string& input(int which) {
    static const std::string a = short_lines(), b = long_line();
    return which == 0 ? a : b;
}

std::size_t chunk_of(int which) { return which == 2 ? 1 : 16384; }

void relay(benchmark::State& state) {
    int which = static_cast<int>(state.range(0));
    const std::string& bytes = input(which);
    std::size_t step = chunk_of(which);
    std::size_t events = 0;
    for (auto _ : state) {
        ChatStreamDecoder decoder([&](json) { ++events; });
        for (std::size_t i = 0; i < bytes.size(); i += step)
            if (!decoder.feed(std::string_view(bytes).substr(i, step))) state.SkipWithError("refused");
        decoder.finish();
    }
    benchmark::DoNotOptimize(events);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The baseline: take each chunk into a buffer, as any reader must.
void read_only(benchmark::State& state) {
    int which = static_cast<int>(state.range(0));
    const std::string& bytes = input(which);
    std::size_t step = chunk_of(which);
    for (auto _ : state) {
        std::string buffer;
        for (std::size_t i = 0; i < bytes.size(); i += step) buffer.append(std::string_view(bytes).substr(i, step));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(relay)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_only)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                double seconds_per_iteration = run.GetAdjustedCPUTime() / 1e6;  // microseconds
                times[run.benchmark_name()] = seconds_per_iteration;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* names[] = {"short lines, 16 KiB chunks", "one 250 KiB line, 16 KiB chunks", "one 250 KiB line, 1-byte chunks"};
    for (int i = 0; i < 3; ++i) {
        auto r = reporter.times.find("relay/" + std::to_string(i));
        auto b = reporter.times.find("read_only/" + std::to_string(i));
        if (r == reporter.times.end() || b == reporter.times.end()) continue;
        double mib = input(i).size() / 1048576.0;
        std::printf("%-34s relay %.2f ms CPU per MiB, read %.2f ms per MiB, relay / read %.1f\n", names[i],
                    r->second * 1e3 / mib, b->second * 1e3 / mib, r->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
