#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "native/backup/sound_transcode.hpp"
#include "tests/native/backup/backup_fixture.hpp"

namespace velmora {
namespace {
using testing::inspect_ogg;
using testing::make_long_ogg;
using testing::make_ogg;

// The re-encoded stream, for a sound that must have one.
std::string reencoded(const std::string& input) {
    auto out = transcode_sounds_for_backup(input);
    EXPECT_TRUE(out.has_value()) << out.error();
    EXPECT_TRUE(out.has_value() && out->has_value());
    return out && *out ? **out : std::string();
}

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
    return -1;
}

// The peak resident size `work` adds, measured in a child process of its own
// so that nothing the test did before counts; -1 when `check`, run after the
// measure, finds the work's outcome wrong.
long peak_growth_kb(const std::function<void()>& work, const std::function<bool()>& check) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Start the high-water mark from what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kb("VmRSS:");
        work();
        long growth = status_kb("VmHWM:") - before;
        if (!check()) growth = -1;
        (void)!::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return growth;
}

TEST(SoundTranscode, KeepsChannelsAndRateAndDeclaresTheFixedHeader) {
    struct Case {
        int channels;
        long rate;
    };
    for (auto c : {Case{1, 22050}, Case{2, 44100}, Case{6, 48000}}) {
        std::string input = make_ogg(c.channels, c.rate, 3.0);
        std::string out = reencoded(input);
        ASSERT_FALSE(out.empty()) << c.channels;
        EXPECT_LT(out.size(), input.size());
        auto in_facts = inspect_ogg(input);
        auto facts = inspect_ogg(out);
        EXPECT_EQ(facts.channels, c.channels);
        EXPECT_EQ(facts.rate, c.rate);
        EXPECT_EQ(facts.frames, in_facts.frames);
        EXPECT_EQ(facts.bitrate_nominal, 128000);
        EXPECT_EQ(facts.bitrate_upper, 0);
        EXPECT_EQ(facts.bitrate_lower, 0);
        EXPECT_EQ(facts.user_comments, 0);
        EXPECT_TRUE(facts.first_bos);
        EXPECT_TRUE(facts.last_eos);
        ASSERT_FALSE(facts.serials.empty());
        for (auto s : facts.serials) EXPECT_EQ(s, facts.serials.front());
    }
}

TEST(SoundTranscode, EachSoundDrawsItsOwnSerial) {
    std::string input = make_ogg(2, 44100, 2.0);
    std::string a = reencoded(input), b = reencoded(input);
    ASSERT_FALSE(a.empty() || b.empty());
    EXPECT_NE(inspect_ogg(a).serials.front(), inspect_ogg(b).serials.front());
}

TEST(SoundTranscode, AnythingElseStaysAsItIs) {
    std::string noise(100000, 'x');
    EXPECT_EQ(transcode_sounds_for_backup(noise), std::nullopt);
    // A page damaged in the middle of the sound is a decoding failure.
    const std::string whole = make_ogg(2, 44100, 3.0);
    std::string damaged = whole;
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] = char(~damaged[i]);
    EXPECT_EQ(transcode_sounds_for_backup(damaged), std::nullopt) << "damaged page";
    // A stream that merely stops early is a shorter sound.
    std::string truncated = whole.substr(0, whole.size() * 2 / 3);
    std::string cut = reencoded(truncated);
    ASSERT_FALSE(cut.empty()) << "truncated tail";
    EXPECT_GT(inspect_ogg(cut).frames, 0);
    EXPECT_LT(inspect_ogg(cut).frames, inspect_ogg(whole).frames);
    EXPECT_EQ(transcode_sounds_for_backup(make_ogg(9, 44100, 1.0)), std::nullopt) << "nine channels";
    EXPECT_EQ(transcode_sounds_for_backup(make_ogg(2, 44100, 0.0)), std::nullopt) << "headers only";
    // Already smaller than quality 0 makes it: not replaced.
    EXPECT_EQ(transcode_sounds_for_backup(make_ogg(2, 44100, 3.0, -0.1f)), std::nullopt);
    EXPECT_EQ(transcode_sounds_for_backup({}), std::nullopt);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
constexpr bool kSanitizerAllocator = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitizerAllocator = false;
#endif

// A small file can hold hours of audio; what a sound takes in memory must not
// follow its length.
TEST(SoundTranscode, MemoryStaysBoundedWhateverTheLength) {
    if (kSanitizerAllocator) GTEST_SKIP() << "a sanitizer's allocator holds on to freed memory";
    struct Case {
        const char* what;
        std::string sound;
        bool shrinks;
    };
    const Case cases[] = {
        // The 30 minutes of silence that used to take a gigabyte: its
        // re-encoding cannot be smaller, which shows before the end.
        {"30 min of silence", make_long_ogg(2, 44100, 1800, true), false},
        {"8 min of noise", make_long_ogg(1, 8000, 480, false), true},
    };
    for (const auto& c : cases) {
        ASSERT_GT(inspect_ogg(c.sound).frames, 0) << c.what;
        Result<std::optional<std::string>> out;
        const long growth = peak_growth_kb([&] { out = transcode_sounds_for_backup(c.sound); },
                                           [&] {
                                               if (!out || out->has_value() != c.shrinks) return false;
                                               return !c.shrinks || inspect_ogg(**out).frames == inspect_ogg(c.sound).frames;
                                           });
        ASSERT_GE(growth, 0) << c.what << ": wrong outcome";
        // The new stream, never longer than the input, and a few MiB of
        // decoder and encoder state.
        EXPECT_LT(growth, static_cast<long>(c.sound.size() / 1024) + 4096) << c.what << " (" << c.sound.size() << " bytes)";
    }
}

// The cap follows the archive limit: with 2,000 bytes, at 8 kHz (a page per
// 256 frames at the least, 4 bytes each) 16 s fit.
TEST(SoundTranscode, RefusesASoundTooLongForAnyArchive) {
    constexpr std::uint64_t kLimit = 2000;
    struct Case {
        const char* what;
        std::string sound;
        bool refused;
    };
    const Case cases[] = {
        {"declares 40 s", make_long_ogg(1, 8000, 40, false), true},
        {"declares 5 s, holds 40 s", make_long_ogg(1, 8000, 40, false, 5.0), true},
        {"declares and holds 10 s", make_long_ogg(1, 8000, 10, false), false},
    };
    for (const auto& c : cases) {
        auto out = transcode_sounds_for_backup(c.sound, kLimit);
        if (c.refused) {
            ASSERT_FALSE(out.has_value()) << c.what;
            EXPECT_EQ(out.error(), "more than 16 s of audio") << c.what;
        } else {
            ASSERT_TRUE(out.has_value()) << c.what << ": " << out.error();
            EXPECT_TRUE(out->has_value()) << c.what;
        }
    }
    // The default limit takes hours.
    EXPECT_TRUE(transcode_sounds_for_backup(make_long_ogg(1, 8000, 40, false)).has_value());
}

}  // namespace
}  // namespace velmora
