// Packing a workspace of 2,000 element files and 500 PNG textures into its
// backup archive, against `tar -c | zstd -3` of the same files measured in the
// same run, and the packing's peak memory against the size of what it packs.
// Then workspaces with real Ogg Vorbis sounds (a small mod with one 4-minute
// track; the workspace above with two 4-minute tracks, or with one 30-minute
// sound), each packed once in a child process of its own: its
// time against `tar -c | zstd -3` plus the re-encoding of its sounds alone,
// and its peak memory against its largest file; and a workspace of 500 MB of
// tracks that cannot fit, whose refusal must come before any sound is
// re-encoded.
//
//   velmora_bench_backup_pack [benchmark flags]
// prints the usual table, then "pack / tar|zstd ratio" (target: at most 1.5)
// and the peak memory line, then a block of lines per workspace with sounds,
// each figure with its target.
//
// The sounds are encoded by libvorbisenc at the start (several minutes of
// work), and kept in $TMPDIR/velmora-bench-sounds-v1 for the next run.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_peak.hpp"
#include "native/backup/backup_archive.hpp"
#include "native/backup/sound_transcode.hpp"
#include "tests/native/support/vorbis_writer.hpp"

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
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(w * 4);
    std::uniform_int_distribution<int> shade(0, 255), palette(0, 7);
    std::uint8_t colours[8][4];
    for (auto& c : colours)
        for (auto& ch : c) ch = static_cast<std::uint8_t>(shade(rng));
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

// A track of `seconds`: a melody of plucked notes over a bass line, a little
// noise, the two channels a little apart; encoded at quality 4 (about 128
// kbit/s, what a mod's music usually is) and written straight to `path`.
void encode_track(const fs::path& path, double seconds, unsigned seed) {
    fs::create_directories(path.parent_path());
    const fs::path part = path.string() + ".part";
    std::ofstream out(part, std::ios::binary);
    constexpr long kRate = 44100;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const double scale[] = {220.0, 246.9, 277.2, 329.6, 370.0, 440.0, 493.9, 554.4, 659.3};
    const long note_len = kRate / 4;
    double melody = scale[0], bass = scale[0] / 2;
    const velmora::testing::VorbisStream stream{2, kRate, static_cast<long>(seconds * kRate), 0.4f, "bench track"};
    velmora::testing::write_vorbis(
        stream, static_cast<int>(seed),
        [&](long at, long n, float** buf) {
            for (long i = 0; i < n; ++i) {
                const long t = at + i;
                if (t % note_len == 0) melody = scale[rng() % 9] * (rng() % 4 == 0 ? 2 : 1);
                if (t % (note_len * 4) == 0) bass = scale[rng() % 5] / 2;
                const double x = static_cast<double>(t) / kRate, in_note = static_cast<double>(t % note_len) / kRate;
                const double pluck = std::exp(-6.0 * in_note);
                const double tone = pluck * (std::sin(2 * M_PI * melody * x) + 0.3 * std::sin(4 * M_PI * melody * x) +
                                             0.15 * std::sin(6 * M_PI * melody * x));
                const double low = 0.5 * std::sin(2 * M_PI * bass * x);
                buf[0][i] = static_cast<float>(0.3 * tone + 0.25 * low + 0.02 * noise(rng));
                buf[1][i] = static_cast<float>(0.25 * tone + 0.3 * low + 0.02 * noise(rng));
            }
        },
        [&](const char* bytes, std::size_t n) { out.write(bytes, static_cast<std::streamsize>(n)); });
    out.close();
    fs::rename(part, path);
}

void BM_TarZstd3CommandLine(benchmark::State& state) {
    const std::string cmd =
        "tar -C '" + g_workspace.string() + "' -cf - bench.mcreator elements src ai-texture-records.json | zstd -3 -q -c";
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

// One packing in a fresh child process: its peak resident size above what it
// held before the packing began.
long packing_peak_kb() {
    return velmora::bench::peak_kb_in_child([] { return velmora::build_backup_archive(g_workspace).has_value(); });
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The sounds the workspaces below share, encoded once and kept for later runs.
struct BenchSounds {
    fs::path track_a, track_b, long_sound;
};

fs::path temp_root() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

BenchSounds bench_sounds() {
    const fs::path dir = temp_root() / "velmora-bench-sounds-v1";
    BenchSounds sounds{dir / "track-a.ogg", dir / "track-b.ogg", dir / "long.ogg"};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> encoders;
    auto need = [&](const fs::path& path, double seconds, unsigned seed) {
        if (!fs::exists(path)) encoders.emplace_back([=] { encode_track(path, seconds, seed); });
    };
    need(sounds.track_a, 240, 1);
    need(sounds.track_b, 240, 2);
    need(sounds.long_sound, 1800, 3);
    const bool made = !encoders.empty();
    for (auto& t : encoders) t.join();
    std::printf("sounds: two 4:00 tracks of %.1f and %.1f MiB, one 30:00 sound of %.1f MiB (%s)\n",
                fs::file_size(sounds.track_a) / 1048576.0, fs::file_size(sounds.track_b) / 1048576.0,
                fs::file_size(sounds.long_sound) / 1048576.0,
                made ? ("encoded in " + std::to_string(static_cast<int>(seconds_since(start))) + " s").c_str()
                     : ("kept from an earlier run in " + dir.string()).c_str());
    return sounds;
}

// The base workspace (or, when `small`, a project file and a few elements)
// with `sounds` added under the mod's sound folder; linked rather than copied
// when `link` (the 500 MB workspace).
void make_sound_workspace(const fs::path& root, const std::vector<std::pair<std::string, fs::path>>& sounds, bool link,
                          bool small = false) {
    const std::uint64_t kept = g_input_bytes;
    if (small) {
        write_file(root / "bench.mcreator", R"({"workspaceSettings":{"modid":"bench_mod","modName":"Bench"},"mod_elements":[]})");
        for (int i = 0; i < 5; ++i)
            write_file(root / "elements" / ("Element" + std::to_string(i) + ".mod.json"),
                       R"({"_fv":67,"_type":"music_disc","definition":{"name":"Disc )" + std::to_string(i) + R"("}})");
        write_file(root / "ai-texture-records.json", "[]");
    } else {
        make_workspace(root);
    }
    g_input_bytes = kept;
    const fs::path dir = root / "src/main/resources/assets/bench_mod/sounds";
    fs::create_directories(dir);
    for (const auto& [name, source] : sounds) {
        std::error_code ec;
        if (link) fs::create_hard_link(source, dir / name, ec);
        if (!link || ec) fs::copy_file(source, dir / name);
    }
}

std::uint64_t total_bytes(const fs::path& root, std::uint64_t* largest = nullptr) {
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) {
            total += e.file_size();
            if (largest) *largest = std::max<std::uint64_t>(*largest, e.file_size());
        }
    return total;
}

// On a shared machine the wall-clock times follow the load; the processor
// time each side spent is printed beside them.
struct Cost {
    double wall = 0, cpu = 0;
};

double cpu_seconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Cost tar_zstd_cost(const fs::path& root) {
    const std::string cmd =
        "tar -C '" + root.string() + "' -cf - bench.mcreator elements src ai-texture-records.json | zstd -3 -q -c >/dev/null";
    std::vector<Cost> runs;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
        if (std::system(cmd.c_str()) != 0) return {-1, -1};
        runs.push_back({seconds_since(start), cpu_seconds(RUSAGE_CHILDREN) - cpu_before});
    }
    std::sort(runs.begin(), runs.end(), [](const Cost& a, const Cost& b) { return a.wall < b.wall; });
    return runs[1];
}

// Every sound the packing re-encodes, re-encoded from memory: the work the
// packing cannot avoid.
Cost reencoding_alone_cost(const fs::path& root) {
    Cost total;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".ogg" || e.file_size() < velmora::kTranscodeMinBytes) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        const auto start = std::chrono::steady_clock::now();
        const double cpu_before = cpu_seconds(RUSAGE_SELF);
        auto out = velmora::transcode_sounds_for_backup(data);
        total.wall += seconds_since(start);
        total.cpu += cpu_seconds(RUSAGE_SELF) - cpu_before;
        benchmark::DoNotOptimize(out);
    }
    return total;
}

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
    return -1;
}

struct PackRun {
    double seconds = -1, cpu_seconds = -1;
    long peak_kb = -1;  // above what the child held before the packing
    bool ok = false;
    std::uint64_t archive_bytes = 0, sounds_reencoded = 0;
    char error[256] = {};
};

// One packing in a fresh child process, timed, with its peak resident size.
PackRun pack_in_child(const fs::path& root) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        PackRun run;
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kb("VmRSS:");
        velmora::BackupArchiveOptions options;
        options.transcode = [&](std::span<const char> data) {
            ++run.sounds_reencoded;
            return velmora::transcode_sounds_for_backup(data);
        };
        const auto start = std::chrono::steady_clock::now();
        const double cpu_before = cpu_seconds(RUSAGE_SELF);
        auto archive = velmora::build_backup_archive(root, options);
        run.seconds = seconds_since(start);
        run.cpu_seconds = cpu_seconds(RUSAGE_SELF) - cpu_before;
        run.peak_kb = status_kb("VmHWM:") - before;
        run.ok = archive.has_value();
        if (archive) run.archive_bytes = archive->bytes.size();
        else std::snprintf(run.error, sizeof run.error, "%s", archive.error().c_str());
        (void)!::write(fds[1], &run, sizeof run);
        ::_exit(0);
    }
    ::close(fds[1]);
    PackRun run;
    if (::read(fds[0], &run, sizeof run) != sizeof run) run = {};
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return run;
}

void report_sound_workspace(const char* name, const fs::path& root) {
    std::uint64_t largest = 0;
    const std::uint64_t total = total_bytes(root, &largest);
    const Cost tar_zstd = tar_zstd_cost(root);
    const Cost alone = reencoding_alone_cost(root);
    const PackRun run = pack_in_child(root);
    std::printf("%s (%.1f MiB, largest file %.1f MiB):\n", name, total / 1048576.0, largest / 1048576.0);
    if (run.ok)
        std::printf("  packed into %.2f MiB, %llu sounds re-encoded\n", run.archive_bytes / 1048576.0,
                    static_cast<unsigned long long>(run.sounds_reencoded));
    else
        std::printf("  refused after %llu sounds re-encoded: %s\n", static_cast<unsigned long long>(run.sounds_reencoded),
                    run.error);
    std::printf("  time: pack %.2f s, tar|zstd %.2f s + re-encoding alone %.2f s: ratio %.2f (target: at most 1.50)\n",
                run.seconds, tar_zstd.wall, alone.wall, run.seconds / (tar_zstd.wall + alone.wall));
    std::printf("  processor time: pack %.2f s, tar|zstd %.2f s + re-encoding alone %.2f s: ratio %.2f (target: at most 1.50)\n",
                run.cpu_seconds, tar_zstd.cpu, alone.cpu, run.cpu_seconds / (tar_zstd.cpu + alone.cpu));
    std::printf("  peak memory: %.1f MiB above start, %.1f MiB above the largest file (target: at most 64.0)\n",
                run.peak_kb / 1024.0, (run.peak_kb * 1024.0 - static_cast<double>(largest)) / 1048576.0);
}

void report_sounds(const fs::path& scratch) {
    const BenchSounds sounds = bench_sounds();
    const fs::path one = scratch / "one", tracks = scratch / "tracks", long_one = scratch / "long", huge = scratch / "huge";
    make_sound_workspace(one, {{"track_a.ogg", sounds.track_a}}, false, true);
    make_sound_workspace(tracks, {{"track_a.ogg", sounds.track_a}, {"track_b.ogg", sounds.track_b}}, false);
    make_sound_workspace(long_one, {{"long.ogg", sounds.long_sound}}, false);
    std::vector<std::pair<std::string, fs::path>> many;
    for (std::uint64_t bytes = 0; bytes < 500'000'000; bytes += fs::file_size(many.back().second))
        many.emplace_back("track" + std::to_string(many.size()) + ".ogg", many.size() % 2 ? sounds.track_b : sounds.track_a);
    make_sound_workspace(huge, many, true);

    report_sound_workspace("a small mod with one 4-minute track", one);
    report_sound_workspace("the workspace above with two 4-minute tracks", tracks);
    report_sound_workspace("one 30-minute sound", long_one);
    const PackRun run = pack_in_child(huge);
    std::printf(
        "%zu tracks, %.0f MB, that cannot fit: %s in %.2f s (%.2f s of processor time; target: at most 2.00) "
        "after %llu sounds re-encoded (target: 0)%s%s\n",
        many.size(), total_bytes(huge) / 1e6, run.ok ? "PACKED" : "refused", run.seconds, run.cpu_seconds,
        static_cast<unsigned long long>(run.sounds_reencoded), run.ok ? "" : ": ", run.error);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // The sound figures come over many minutes: show each as it is known.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char tmpl[] = "/tmp/velmora-bench-pack-XXXXXX";
    g_workspace = ::mkdtemp(tmpl);
    make_workspace(g_workspace);

    benchmark::Initialize(&argc, argv);
    velmora::bench::IterationReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto cli = reporter.times.find("BM_TarZstd3CommandLine/min_time:1.000/real_time");
    auto ours = reporter.times.find("BM_BuildBackupArchive/min_time:1.000/real_time");
    if (cli != reporter.times.end() && ours != reporter.times.end())
        std::printf("pack / tar|zstd ratio: %.2f (target: at most 1.50)\n", ours->second / cli->second);
    long peak = packing_peak_kb();
    std::printf("packing peak memory above start: %.1f MiB for %.1f MiB of files (%.2fx)\n", peak / 1024.0,
                g_input_bytes / 1048576.0, peak * 1024.0 / g_input_bytes);
    // Beside the kept sounds, so that the 500 MB workspace can link to them.
    std::string sound_tmpl = (temp_root() / "velmora-bench-sound-ws-XXXXXX").string();
    const fs::path scratch = ::mkdtemp(sound_tmpl.data());
    report_sounds(scratch);
    fs::remove_all(scratch);
    fs::remove_all(g_workspace);
    benchmark::Shutdown();
    return 0;
}
