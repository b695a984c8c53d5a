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
// Prints the usual table, then for each case "relay / parse and write" against
// the target: the median over rounds that time the two back to back, taking
// turns at going first. The speed of a shared machine drifts within a run by
// more than the margin under the target (by a third between two runs of the
// baseline alone), and that drift falls on both halves of a round alike.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/median.hpp"
#include "native/cloud/chat_stream.hpp"

namespace {

using velmora::ChatStreamDecoder;
using velmora::json;
using velmora::bench::median;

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

// One pass of the relay over the case's stream; the bytes it wrote, or
// nothing if it refused the stream.
std::optional<std::size_t> relay_once(const Case& c) {
    static const std::string request_id = "bench-request-0001";
    std::size_t written = 0;
    bool refused = false;
    ChatStreamDecoder decoder([&](json event) {
        // What the host writes for the page.
        written += json{{"event", std::move(event)}, {"request_id", request_id}}.dump().size();
    });
    for (std::size_t i = 0; i < c.bytes.size(); i += c.chunk)
        if (!decoder.feed(std::string_view(c.bytes).substr(i, c.chunk))) refused = true;
    decoder.finish();
    if (refused) return std::nullopt;
    return written;
}

// One pass of the baseline: the chunks into a buffer, each event's JSON text
// parsed and written out again.
std::size_t parse_and_write_once(const Case& c) {
    std::string buffer;
    for (std::size_t i = 0; i < c.bytes.size(); i += c.chunk) buffer.append(std::string_view(c.bytes).substr(i, c.chunk));
    benchmark::DoNotOptimize(buffer.data());
    std::size_t written = 0;
    for (std::string_view text : c.events) written += json::parse(text).dump().size();
    return written;
}

void relay(benchmark::State& state, int which) {
    const Case& c = cases()[which];
    for (auto _ : state)
        if (auto written = relay_once(c)) benchmark::DoNotOptimize(*written);
        else state.SkipWithError("refused");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
}

void parse_and_write(benchmark::State& state, int which) {
    const Case& c = cases()[which];
    for (auto _ : state) benchmark::DoNotOptimize(parse_and_write_once(c));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Paired {
    double relay_ms, baseline_ms, ratio;  // per pass; the median of the rounds' ratios
};

// Rounds of about 10 ms of each, back to back.
Paired paired_rounds(const Case& c, int rounds) {
    auto pass_ms = [&c](auto once, int passes) {
        const double start = thread_cpu_ms();
        for (int i = 0; i < passes; ++i) benchmark::DoNotOptimize(once(c));
        return (thread_cpu_ms() - start) / passes;
    };
    const double probe = pass_ms(parse_and_write_once, 1);
    const int passes = std::max(1, int(10.0 / std::max(probe, 0.01)));
    std::vector<double> relay_ms, baseline_ms, ratios;
    for (int round = 0; round < rounds; ++round) {
        double r, b;
        if (round % 2 == 0) {
            r = pass_ms(relay_once, passes);
            b = pass_ms(parse_and_write_once, passes);
        } else {
            b = pass_ms(parse_and_write_once, passes);
            r = pass_ms(relay_once, passes);
        }
        relay_ms.push_back(r);
        baseline_ms.push_back(b);
        ratios.push_back(r / b);
    }
    return {median(relay_ms), median(baseline_ms), median(ratios)};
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
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    constexpr int kRounds = 41;
    for (const Case& c : cases()) {
        const Paired p = paired_rounds(c, kRounds);
        const double mib = c.bytes.size() / 1048576.0;
        std::printf(
            "%-34s relay %.2f ms CPU per MiB, parse and write %.2f ms, relay / parse and write %.2f "
            "(median of %d rounds; target <= %.1f)\n",
            c.name, p.relay_ms / mib, p.baseline_ms / mib, p.ratio, kRounds, kTarget);
    }
    benchmark::Shutdown();
    return 0;
}
