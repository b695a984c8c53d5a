// The chat relay against the least any relay does with the same stream, in one
// run. The relay takes the body in network chunks, splits it into lines, checks
// and parses each "data:" line and writes the event out again in the envelope
// the page receives. The baseline takes the same chunks into a buffer, as any
// reader must, and parses and writes out again each event's JSON text, found
// for it beforehand, with the same JSON library. Times are CPU time.
//   short lines (about 60 bytes each) in 16 KiB chunks,
//   one 250 KiB line in 16 KiB chunks,
//   the same 250 KiB line one byte at a time (must stay linear: a rescan of
//   the pending line per byte would make this case thousands of times slower).
// Prints the usual table, then each case's median times and "relay / parse and
// write" against the target.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/median_reporter.hpp"
#include "native/cloud/chat_stream.hpp"

namespace {

using velmora::ChatStreamDecoder;
using velmora::json;

constexpr double kTarget = 2.0;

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

struct Case {
    const char* name;
    std::string bytes;
    std::size_t chunk;
    std::vector<std::string_view> events;  // the JSON text of each data line
};

Case make_case(const char* name, std::string bytes, std::size_t chunk) {
    Case c{name, std::move(bytes), chunk, {}};
    std::string_view rest = c.bytes;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        c.events.push_back(line.substr(6));  // after "data: "
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return c;
}

std::vector<Case>& cases() {
    static std::vector<Case> all = [] {
        std::vector<Case> out;
        out.push_back(make_case("short lines, 16 KiB chunks", short_lines(), 16384));
        out.push_back(make_case("one 250 KiB line, 16 KiB chunks", long_line(), 16384));
        out.push_back(make_case("one 250 KiB line, 1-byte chunks", long_line(), 1));
        return out;
    }();
    return all;
}

void relay(benchmark::State& state, int which) {
    const Case& c = cases()[which];
    const std::string request_id = "bench-request-0001";
    std::size_t written = 0;
    for (auto _ : state) {
        ChatStreamDecoder decoder([&](json event) {
            // What the host writes for the page.
            written += json{{"event", std::move(event)}, {"request_id", request_id}}.dump().size();
        });
        for (std::size_t i = 0; i < c.bytes.size(); i += c.chunk)
            if (!decoder.feed(std::string_view(c.bytes).substr(i, c.chunk))) state.SkipWithError("refused");
        decoder.finish();
    }
    benchmark::DoNotOptimize(written);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
}

void parse_and_write(benchmark::State& state, int which) {
    const Case& c = cases()[which];
    std::size_t written = 0;
    for (auto _ : state) {
        std::string buffer;
        for (std::size_t i = 0; i < c.bytes.size(); i += c.chunk) buffer.append(std::string_view(c.bytes).substr(i, c.chunk));
        benchmark::DoNotOptimize(buffer.data());
        for (std::string_view text : c.events) written += json::parse(text).dump().size();
    }
    benchmark::DoNotOptimize(written);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
}

#define VELMORA_CHAT_CASE(func, n) \
    BENCHMARK_CAPTURE(func, n, n)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
VELMORA_CHAT_CASE(relay, 0);
VELMORA_CHAT_CASE(relay, 1);
VELMORA_CHAT_CASE(relay, 2);
VELMORA_CHAT_CASE(parse_and_write, 0);
VELMORA_CHAT_CASE(parse_and_write, 1);
VELMORA_CHAT_CASE(parse_and_write, 2);

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    velmora::bench::MedianReporter reporter;  // microseconds
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const auto& medians = reporter.cpu_medians;
    for (std::size_t i = 0; i < cases().size(); ++i) {
        auto r = medians.find("relay/" + std::to_string(i));
        auto b = medians.find("parse_and_write/" + std::to_string(i));
        if (r == medians.end() || b == medians.end() || b->second <= 0) continue;
        double mib = cases()[i].bytes.size() / 1048576.0;
        std::printf("%-34s relay %.2f ms CPU per MiB, parse and write %.2f ms, relay / parse and write %.2f (target <= %.1f)\n",
                    cases()[i].name, r->second / 1e3 / mib, b->second / 1e3 / mib, r->second / b->second, kTarget);
    }
    benchmark::Shutdown();
    return 0;
}
