// Heap held at the peak while one large engine reply (a resource read of a
// 48 MiB file: 64 MiB of base64 in one line) goes from the engine's pipe to
// the exchange that takes its data, in one run: through the bridge's reader,
// and through a plain reading as a baseline (the line copied out of the read
// buffer, parsed whole by the JSON library, shown in full in the log, then
// its data taken). Prints both peaks above the heap at the start, and their
// ratio.
//
//   build/bin/velmora_bench_engine_reply_memory
//
// The heap is counted by this program's own operator new and delete, so the
// figures are the program's allocations alone.
#include <malloc.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "native/mcreator/engine_protocol.hpp"
#include "native/app/response_channel.hpp"
#include "native/platform/child_process.hpp"

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void note(long long delta) {
    long long now = g_live.fetch_add(delta) + delta;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    note(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    note(-static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

using namespace velmora;

namespace {

constexpr std::size_t kData = 64u << 20;

std::string reply_line() {
    return std::string(R"({"data":{"data":")") + std::string(kData, 'Q') +
           R"(","mime":"audio/ogg","size":50331648},"type":"result"})" + "\n";
}

// Writes the line into a pipe from another thread; `read` takes the other
// end and returns the size of the data it ends up holding.
template <class Read>
long long peak_of(const std::string& line, Read read) {
    auto pipe = platform::make_pipe();
    if (!pipe) std::abort();
    std::thread writer([&, out = std::move(pipe->second)]() mutable {
        (void)out.write_all(line);
        out.close();
    });
    const long long start = g_live.load();
    g_peak.store(start);
    std::size_t held = read(std::move(pipe->first));
    writer.join();
    if (held != kData) std::abort();
    return g_peak.load() - start;
}

std::size_t through_the_bridge(platform::PipeEnd in) {
    auto channel = std::make_shared<ResponseChannel>();
    std::thread reader(stdout_reader, std::move(in), channel);
    ChannelItem item;
    std::size_t held = 0;
    if (channel->receive_for(std::chrono::seconds(60), item) == ResponseChannel::Wait::Item) {
        auto& line = std::get<EngineLine>(item);
        auto reply = parse_response(std::move(line.value), false);
        json data = std::move(reply->data);
        held = data["data"].get_ref<const std::string&>().size();
    }
    reader.join();
    return held;
}

std::size_t plain_reading(platform::PipeEnd in) {
    LineSplitter lines;
    char buffer[8192];
    std::optional<std::string> line;
    while (!line) {
        auto got = in.read_some(buffer);
        if (!got || *got == 0) break;
        lines.feed(std::string_view(buffer, *got));
        line = lines.next_line();
    }
    json value = json::parse(*line);
    std::string shown = value.dump();
    std::fprintf(stderr, "%zu bytes shown\n", shown.size());
    json data = value["data"];
    return data["data"].get_ref<const std::string&>().size();
}

}  // namespace

int main() {
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::string line = reply_line();
    const double mib = 1024.0 * 1024.0;
    long long plain = peak_of(line, plain_reading);
    long long bridge = peak_of(line, through_the_bridge);
    std::printf("reply line: %.1f MiB\n", static_cast<double>(line.size()) / mib);
    std::printf("plain reading (baseline): peak %.1f MiB above the start\n", static_cast<double>(plain) / mib);
    std::printf("bridge reader:            peak %.1f MiB above the start\n", static_cast<double>(bridge) / mib);
    std::printf("ratio bridge / baseline:  %.2f\n", static_cast<double>(bridge) / static_cast<double>(plain));
    return 0;
}
