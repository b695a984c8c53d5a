// Texture tools against baselines measured in the same run:
//   palette read (decode + palette + token)   vs  decode alone    target: palette work <= 1x decode
//   recolour job (decode .. encode)            vs  decode + encode target: <= 1.5x
//   our PNG decode                             vs  libspng         (same files, RGBA8 out)
// The images are 1024 x 1024 textures made here: "shaded" (five hue families
// and greys in 43 lighting steps, a few hundred colours) and "noisy" (the
// same with per-pixel grain, photo-like: hundreds of thousands of colours).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "native/texture/palette_extract.hpp"
#include "native/texture/palette_token.hpp"
#include "native/texture/png_codec.hpp"
#include "native/texture/recolor.hpp"

#ifdef VELMORA_HAVE_SPNG
#include <spng.h>
#endif

namespace velmora {
namespace {

// Builds the image row by row from constants and a fixed seed, so repeated runs of one build
// measure the same pixels. With noisy false the generator is never drawn from, and only the six
// bases times the shading steps decide the colours.
RgbaImage make_texture(bool noisy) {
    constexpr std::uint32_t side = 1024;
    RgbaImage image;
    image.width = image.height = side;
    image.pixels.resize(std::size_t(side) * side * 4);
    const Rgb bases[] = {{200, 40, 40}, {40, 160, 60}, {50, 70, 200}, {220, 190, 40}, {150, 60, 170}, {128, 128, 128}};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // Pixels are row-major with four bytes each: x = 2, y = 1 starts at byte (1024 + 2) *
            // 4 = 4104.
            std::uint8_t* p = &image.pixels[(std::size_t(y) * side + x) * 4];
            // Blocks of 128 px of one family, a transparent border, shading
            // by a slow gradient in 48 steps.
            std::uint32_t family = ((x / 128) + (y / 128) * 3) % 6;
            // The first six columns and rows of each block are the border. They still get shaded
            // colour below and only their alpha is 0, so the image holds transparent pixels with
            // non-black colour.
            bool border = (x % 128) < 6 || (y % 128) < 6;
            // The division by 6 is on integers and makes the steps: the offsets add up to at most
            // 127 + 127 = 254, and 254 / 6 = 42, so shade runs from 0.55 to 1.0. Dividing as
            // floats would give a smooth gradient with many more colours.
            float shade = 0.55f + 0.45f * float(((x % 128) + (y % 128)) / 6) / 42.0f;
            const Rgb& base = bases[family];
            int channels[3] = {base.red, base.green, base.blue};
            for (int k = 0; k < 3; ++k) {
                // Grain is drawn per channel, not per pixel, so it shifts hue as well as
                // brightness; that is what multiplies the number of distinct colours.
                int v = int(float(channels[k]) * shade) + (noisy ? grain(rng) : 0);
                // With these bases the clamp changes nothing: channels run from about 40 * 0.55 =
                // 22 to 220, and grain adds at most 6 either way. It keeps the narrowing to a byte
                // from wrapping if brighter bases or stronger grain are put in.
                p[k] = std::uint8_t(std::clamp(v, 0, 255));
            }
            p[3] = border ? 0 : 255;
        }
    }
    return image;
}

// Inputs prepared once per texture, so that the timed loops pay neither for making the image nor
// for the first encoding.
struct Sample {
    RgbaImage image;
    std::vector<std::uint8_t> png;
    std::string palette_token;
    std::vector<RecolorRequest> requests;
};

// Builds a texture's inputs on first use and returns the kept ones afterwards. The reference stays
// valid while the other texture is added, because std::map does not move its elements. The map has
// no lock, so call this from one thread; the benchmarks call it before their loops, outside the
// timing.
const Sample& sample(bool noisy) {
    static std::map<bool, Sample> samples;
    auto it = samples.find(noisy);
    if (it != samples.end()) return it->second;
    Sample s;
    s.image = make_texture(noisy);
    s.png = *encode_png_rgba(s.image);
    auto palette = *extract_palette(s.image);
    // The name is part of the token's input: the recolour benchmarks must pass the same
    // "sample.png" for their comparison to hold.
    s.palette_token = compute_palette_token("sample.png", palette);
    // The targets are the first two palette groups, so the texture has to yield at least two.
    s.requests = {{palette.groups[0].id, "#1e90ff"}, {palette.groups[1].id, "#ffa500"}};
    return samples.emplace(noisy, std::move(s)).first->second;
}

void decode_only(benchmark::State& state) {
    // The argument picks the texture: 0 converts to false (shaded), 1 to true (noisy).
    const Sample& s = sample(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(decode_png_rgba(s.png));
}

// What texture_palette's blocking job does.
void palette_read(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    for (auto _ : state) {
        auto image = decode_png_rgba(s.png);
        auto palette = extract_palette(*image);
        benchmark::DoNotOptimize(compute_palette_token("sample.png", *palette));
    }
}

void decode_encode(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    for (auto _ : state) {
        auto image = decode_png_rgba(s.png);
        benchmark::DoNotOptimize(encode_png_rgba(*image));
    }
}

// What texture_recolor's blocking job does.
void recolor_job(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    for (auto _ : state) {
        auto image = decode_png_rgba(s.png);
        auto palette = extract_palette(*image);
        // The palette is extracted again from the decoded PNG, while the expected token came from
        // the image before encoding. They agree only if the PNG round trip keeps what the palette
        // depends on.
        if (compute_palette_token("sample.png", *palette) != s.palette_token) state.SkipWithError("token changed");
        auto targets = parse_recolor_targets(s.requests);
        benchmark::DoNotOptimize(apply_recolor(*image, palette->groups, *targets));
    }
}

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The ratios come from these: the work and its baseline alternate within one
// loop, so load from other programs on the machine falls on both alike.
void palette_vs_decode(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    double decode = 0, palette = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        auto image = decode_png_rgba(s.png);
        auto b = Clock::now();
        auto read = extract_palette(*image);
        benchmark::DoNotOptimize(compute_palette_token("sample.png", *read));
        auto c = Clock::now();
        // Times are summed over the whole repetition and divided once at the end, so a single odd
        // iteration weighs little: 200 ms of palette work over 400 ms of decoding gives 0.50.
        decode += seconds_between(a, b);
        palette += seconds_between(b, c);
    }
    state.counters["ratio"] = palette / decode;
}

void recolor_vs_decode_encode(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    double baseline = 0, job = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        {
            // The inner scopes free each side's images before the next clock reading, so both
            // sides are charged for releasing memory and the job does not run with the baseline's
            // buffers still held.
            auto image = decode_png_rgba(s.png);
            benchmark::DoNotOptimize(encode_png_rgba(*image));
        }
        auto b = Clock::now();
        {
            auto image = decode_png_rgba(s.png);
            auto palette = extract_palette(*image);
            if (compute_palette_token("sample.png", *palette) != s.palette_token) state.SkipWithError("token changed");
            auto targets = parse_recolor_targets(s.requests);
            benchmark::DoNotOptimize(apply_recolor(*image, palette->groups, *targets));
        }
        auto c = Clock::now();
        baseline += seconds_between(a, b);
        job += seconds_between(b, c);
    }
    state.counters["ratio"] = job / baseline;
}

#ifdef VELMORA_HAVE_SPNG
void ours_vs_spng(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        benchmark::DoNotOptimize(decode_png_rgba(s.png));
        auto b = Clock::now();
        // The libspng side is charged for a complete decode: making the context, asking for the
        // output size, allocating a zero-filled buffer, decoding and freeing the context.
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, s.png.data(), s.png.size());
        std::size_t size = 0;
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        std::vector<std::uint8_t> out(size);
        spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        benchmark::DoNotOptimize(out.data());
        spng_ctx_free(ctx);
        auto c = Clock::now();
        ours += seconds_between(a, b);
        theirs += seconds_between(b, c);
    }
    state.counters["ratio"] = ours / theirs;
}
#endif

// The machine is shared: each case runs in five repetitions; the absolute
// times show the fastest, the ratios their median.
void each_sample(benchmark::internal::Benchmark* b) {
    b->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

#ifdef VELMORA_HAVE_SPNG
void spng_decode(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    for (auto _ : state) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, s.png.data(), s.png.size());
        std::size_t size = 0;
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        std::vector<std::uint8_t> out(size);
        spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        benchmark::DoNotOptimize(out.data());
        spng_ctx_free(ctx);
    }
}
BENCHMARK(spng_decode)->Apply(each_sample);
#endif

BENCHMARK(decode_only)->Apply(each_sample);
BENCHMARK(palette_read)->Apply(each_sample);
BENCHMARK(decode_encode)->Apply(each_sample);
BENCHMARK(recolor_job)->Apply(each_sample);
BENCHMARK(palette_vs_decode)->Apply(each_sample);
BENCHMARK(recolor_vs_decode_encode)->Apply(each_sample);
#ifdef VELMORA_HAVE_SPNG
BENCHMARK(ours_vs_spng)->Apply(each_sample);
#endif

// Keeps each run's time per iteration so the ratios can be printed last.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores the "ratio" counter of median rows that did not fail, then hands all runs on so the
    // usual table is still printed. Benchmarks without that counter leave no entry.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.error_occurred) continue;
            auto ratio = run.counters.find("ratio");
            // The key joins function and argument, as in "palette_vs_decode/0"; print_ratios
            // builds the same string, so renaming a benchmark means changing its lookup there.
            if (ratio != run.counters.end()) ratios_[run.run_name.function_name + "/" + run.run_name.args] = ratio->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        std::printf("\nratios (work and baseline alternating in one loop; median of 5 repetitions):\n");
        for (const char* arg : {"0", "1"}) {
            const char* label = std::string(arg) == "0" ? "shaded" : "noisy";
            auto r = [&](const char* name) {
                auto it = ratios_.find(std::string(name) + "/" + arg);
                // A benchmark left out by a filter or ended by an error has no entry and prints as
                // nan, which cannot be mistaken for a measured ratio.
                return it == ratios_.end() ? NAN : double(it->second);
            };
            std::printf("  %-6s palette work / decode            = %.2fx  (target <= 1.00x)\n", label, r("palette_vs_decode"));
            std::printf("  %-6s recolour job / (decode + encode) = %.2fx  (target <= 1.50x)\n", label,
                        r("recolor_vs_decode_encode"));
#ifdef VELMORA_HAVE_SPNG
            std::printf("  %-6s our decode / libspng decode      = %.2fx\n", label, r("ours_vs_spng"));
#endif
        }
    }

private:
    std::map<std::string, double> ratios_;
};

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever is left is a mistyped option
    // and ends the program before the long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    velmora::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
