// Packing a workspace of 2,000 element files and 500 PNG textures into its
// backup archive, against `tar -c | zstd -3` of the same files measured in the
// same run, and the packing's peak memory against the size of what it packs.
//
//   velmora_bench_backup_pack [benchmark flags]
// prints the usual table, then "pack / tar|zstd ratio" (target: at most 1.5)
// and the peak memory line.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "native/backup/backup_archive.hpp"

namespace fs = std::filesystem;

namespace {

fs::path g_workspace;
std::uint64_t g_input_bytes = 0;

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    g_input_bytes += content.size();
}

std::string encode_png(int w, int h, std::mt19937& rng) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, [](png_structp p, png_bytep d, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
    }, nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(w * 4);
    std::uniform_int_distribution<int> shade(0, 255), palette(0, 7);
    std::uint8_t colours[8][4];
    for (auto& c : colours) for (auto& ch : c) ch = static_cast<std::uint8_t>(shade(rng));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto& c = colours[palette(rng)];
            std::copy(c, c + 4, &row[x * 4]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A workspace shaped like a large mod: element definitions of a few KB each
// and textures of 16 to 64 pixels a side.
void make_workspace(const fs::path& root) {
    std::mt19937 rng(42);
    write_file(root / "bench.mcreator", R"({"workspaceSettings":{"modid":"bench_mod","modName":"Bench"},"mod_elements":[]})");
    std::uniform_int_distribution<int> fields(20, 80), number(0, 100000);
    for (int i = 0; i < 2000; ++i) {
        std::string json = "{\"_fv\":67,\"_type\":\"item\",\"definition\":{\"name\":\"Element" + std::to_string(i) + "\"";
        for (int f = 0, n = fields(rng); f < n; ++f)
            json += ",\"field" + std::to_string(f) + "\":{\"value\":" + std::to_string(number(rng)) +
                    ",\"texture\":\"bench_mod:item/element" + std::to_string(number(rng) % 500) + "\"}";
        json += "}}";
        write_file(root / "elements" / ("group" + std::to_string(i % 20)) / ("Element" + std::to_string(i) + ".mod.json"), json);
    }
    const int sides[] = {16, 16, 32, 64};
    for (int i = 0; i < 500; ++i) {
        int side = sides[i % 4];
        write_file(root / "src/main/resources/assets/bench_mod/textures/item" / ("element" + std::to_string(i) + ".png"),
                   encode_png(side, side, rng));
    }
    write_file(root / "ai-texture-records.json", "[]");
}

void BM_TarZstd3CommandLine(benchmark::State& state) {
    const std::string cmd = "tar -C '" + g_workspace.string() +
                            "' -cf - bench.mcreator elements src ai-texture-records.json | zstd -3 -q -c";
    std::size_t size = 0;
    for (auto _ : state) {
        std::FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (::pclose(p) != 0) state.SkipWithError("tar | zstd failed");
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["archive_bytes"] = static_cast<double>(size);
}

void BM_BuildBackupArchive(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state) {
        auto archive = velmora::build_backup_archive(g_workspace);
        if (!archive) {
            state.SkipWithError(archive.error().c_str());
            break;
        }
        size = archive->bytes.size();
        benchmark::DoNotOptimize(archive);
    }
    state.counters["archive_bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_TarZstd3CommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BuildBackupArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

long current_rss_kb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// One packing in a fresh child process: its peak resident size above what it
// held before the packing began.
long packing_peak_kb() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long before = current_rss_kb();
        auto archive = velmora::build_backup_archive(g_workspace);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        long peak = archive ? usage.ru_maxrss - before : -1;
        (void)!::write(fds[1], &peak, sizeof peak);
        ::_exit(0);
    }
    ::close(fds[1]);
    long peak = -1;
    (void)!::read(fds[0], &peak, sizeof peak);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    char tmpl[] = "/tmp/velmora-bench-pack-XXXXXX";
    g_workspace = ::mkdtemp(tmpl);
    make_workspace(g_workspace);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto cli = reporter.times.find("BM_TarZstd3CommandLine/min_time:1.000/real_time");
    auto ours = reporter.times.find("BM_BuildBackupArchive/min_time:1.000/real_time");
    if (cli != reporter.times.end() && ours != reporter.times.end())
        std::printf("pack / tar|zstd ratio: %.2f (target: at most 1.50)\n", ours->second / cli->second);
    long peak = packing_peak_kb();
    std::printf("packing peak memory above start: %.1f MiB for %.1f MiB of files (%.2fx)\n", peak / 1024.0,
                g_input_bytes / 1048576.0, peak * 1024.0 / g_input_bytes);
    fs::remove_all(g_workspace);
    benchmark::Shutdown();
    return 0;
}
