// The restore's decoding of a backup body: its peak memory against the least
// it can hold (the decoded bytes, written once into one block), measured in
// the same run, for a real-sized archive and for a bomb refused at the limit;
// and its time against libzstd decoding into a fresh block of the size that
// it is told beforehand.
//
//   velmora_bench_restore_decode [benchmark flags]
// prints the usual table, then one "peak / least" line per body (target: at
// most 1.10) and the "decode / plain zstd" time ratio (target: at most 1.20).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/child_peak.hpp"
#include "native/backup/backup_restore.hpp"
#include "native/backup/zstd_codec.hpp"

namespace {

// A body as the packer writes it (one frame, no declared size) decoding to
// `decoded` bytes of tar-like text: headers, zeros and compressible data.
std::string body_of(std::size_t decoded) {
    velmora::ZstdFrameWriter writer;
    std::mt19937 rng(5);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); i += 512)
        std::snprintf(block.data() + i, 100, "elements/e%zu.mod.json", static_cast<std::size_t>(rng() % 100000));
    for (std::size_t done = 0; done < decoded; done += block.size()) {
        std::size_t n = std::min(block.size(), decoded - done);
        if (!writer.write({block.data(), n})) std::abort();
    }
    auto bytes = writer.finish();
    if (!bytes) std::abort();
    return *bytes;
}

std::string g_real;  // 96 MiB decoded
std::string g_bomb;  // 256 MiB decoded, refused at 128 MiB
constexpr std::size_t kRealDecoded = 96u << 20;

// The decoded size known beforehand, in a fresh block of exactly that size.
void BM_PlainZstdIntoReadyBlock(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<char[]> out(new char[kRealDecoded + 1]);
        std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> s(ZSTD_createDStream(), ZSTD_freeDStream);
        ZSTD_inBuffer in{g_real.data(), g_real.size(), 0};
        ZSTD_outBuffer o{out.get(), kRealDecoded + 1, 0};
        while (in.pos < in.size)
            if (ZSTD_isError(ZSTD_decompressStream(s.get(), &o, &in))) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(o.pos);
    }
}

void BM_RestoreDecode(benchmark::State& state) {
    for (auto _ : state) {
        auto decoded = velmora::zstd_decompress_limited(g_real, velmora::kBackupDecodedLimit);
        if (!decoded) state.SkipWithError(decoded.error().c_str());
        benchmark::DoNotOptimize(decoded);
    }
}

BENCHMARK(BM_PlainZstdIntoReadyBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RestoreDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

long peak_kb(const std::function<void()>& work) {
    return velmora::bench::peak_kb_in_child([&] {
        work();
        return true;
    });
}

// The least a decoder holds for `bytes` of output: one block, each page
// written once.
void touch_block(std::size_t bytes) {
    char* p = static_cast<char*>(std::malloc(bytes));
    std::memset(p, 1, bytes);
    benchmark::DoNotOptimize(p);
    std::free(p);
}

void report_peak(const char* label, const std::string& body, std::size_t least_bytes) {
    long least = peak_kb([&] { touch_block(least_bytes); });
    long ours = peak_kb([&] {
        auto decoded = velmora::zstd_decompress_limited(body, velmora::kBackupDecodedLimit);
        benchmark::DoNotOptimize(decoded);
    });
    std::printf("%s: decoding peak %.1f MiB, least %.1f MiB: peak / least %.2f (target: at most 1.10)\n", label, ours / 1024.0,
                least / 1024.0, static_cast<double>(ours) / least);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    g_real = body_of(kRealDecoded);
    g_bomb = body_of(256u << 20);

    benchmark::Initialize(&argc, argv);
    velmora::bench::IterationReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto plain = reporter.times.find("BM_PlainZstdIntoReadyBlock/min_time:1.000/real_time");
    auto ours = reporter.times.find("BM_RestoreDecode/min_time:1.000/real_time");
    if (plain != reporter.times.end() && ours != reporter.times.end())
        std::printf("decode / plain zstd: %.2f (target: at most 1.20)\n", ours->second / plain->second);

    report_peak("96 MiB archive", g_real, kRealDecoded);
    report_peak("bomb refused at 128 MiB", g_bomb, velmora::kBackupDecodedLimit + 1);
    benchmark::Shutdown();
    return 0;
}
