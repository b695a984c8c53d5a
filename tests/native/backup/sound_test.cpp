#include <gmock/gmock.h>

#include "native/backup/sound_transcode.hpp"
#include "tests/native/backup/backup_fixture.hpp"

namespace velmora {
namespace {
using testing::inspect_ogg;
using testing::make_ogg;

TEST(SoundTranscode, KeepsChannelsAndRateAndDeclaresTheFixedHeader) {
    struct Case {
        int channels;
        long rate;
    };
    for (auto c : {Case{1, 22050}, Case{2, 44100}, Case{6, 48000}}) {
        std::string input = make_ogg(c.channels, c.rate, 3.0);
        auto out = transcode_sounds_for_backup(input);
        ASSERT_TRUE(out) << c.channels;
        EXPECT_LT(out->size(), input.size());
        auto in_facts = inspect_ogg(input);
        auto facts = inspect_ogg(*out);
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
    auto a = transcode_sounds_for_backup(input);
    auto b = transcode_sounds_for_backup(input);
    ASSERT_TRUE(a && b);
    EXPECT_NE(inspect_ogg(*a).serials.front(), inspect_ogg(*b).serials.front());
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
    auto cut = transcode_sounds_for_backup(truncated);
    ASSERT_TRUE(cut) << "truncated tail";
    EXPECT_GT(inspect_ogg(*cut).frames, 0);
    EXPECT_LT(inspect_ogg(*cut).frames, inspect_ogg(whole).frames);
    EXPECT_EQ(transcode_sounds_for_backup(make_ogg(9, 44100, 1.0)), std::nullopt) << "nine channels";
    EXPECT_EQ(transcode_sounds_for_backup(make_ogg(2, 44100, 0.0)), std::nullopt) << "headers only";
    // Already smaller than quality 0 makes it: not replaced.
    EXPECT_EQ(transcode_sounds_for_backup(make_ogg(2, 44100, 3.0, -0.1f)), std::nullopt);
    EXPECT_EQ(transcode_sounds_for_backup({}), std::nullopt);
}

}  // namespace
}  // namespace velmora
