#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "audio/loops.h"
#include "support/hash.h"

namespace {

float peak_of(std::span<const float> v) {
    float p = 0.0f;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

std::uint64_t checksum(std::span<const float> v) {
    test::Fnv h;
    for (float x : v) h.f(x);
    return h.h;
}

struct Loop {
    std::string name;
    std::vector<float> (*render)();
    std::size_t length;
    float peak;  // the peak it is scaled to; 0 where levelling decides it
    std::uint64_t checksum;  // FNV-1a of the samples' bits, for this toolchain
};

void PrintTo(const Loop& l, std::ostream* os) { *os << l.name; }

class AudioLoops : public testing::TestWithParam<Loop> {};

TEST_P(AudioLoops, RendersItsLengthPinnedAndAtItsPeak) {
    const Loop& l = GetParam();
    const std::vector<float> out = l.render();
    ASSERT_EQ(out.size(), l.length);
    EXPECT_EQ(checksum(out), l.checksum) << std::hex << checksum(out);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
    if (l.peak > 0.0f) {
        EXPECT_EQ(peak_of(out), l.peak);
    }
}

INSTANTIATE_TEST_SUITE_P(Bank, AudioLoops,
                         testing::Values(Loop{"engine", audio::render_engine_loop, 44100, 0.7f, 0x94a0abb84b513386},
                                         Loop{"hum", audio::render_hum_loop, 88200, 0.6f, 0xdfe21517a207b0f3},
                                         Loop{"waltz", audio::render_waltz, 804384, 0.6f, 0x672c16f8b953d0bd},
                                         Loop{"piano_song", audio::render_piano_song, 776160, 0.6f, 0x448b18a2353216a0},
                                         Loop{"brass_band", audio::render_brass_band, 3256614, 0.0f, 0xd79f651b0f61b7c5}),
                         [](const auto& info) { return info.param.name; });

// Whole cycles of every partial: the step from the last sample back to the first is no
// bigger than a step anywhere inside the loop.
TEST(AudioAmbientLoops, RepeatWithoutAJumpAtTheSeam) {
    const struct {
        const char* name;
        std::vector<float> (*render)();
    } cases[] = {{"engine", audio::render_engine_loop}, {"hum", audio::render_hum_loop}};
    for (const auto& [name, render] : cases) {
        const std::vector<float> out = render();
        float largest = 0.0f;
        for (std::size_t i = 1; i < out.size(); ++i) largest = std::max(largest, std::fabs(out[i] - out[i - 1]));
        EXPECT_LE(std::fabs(out.front() - out.back()), largest) << name;
    }
}

class AudioStems : public testing::Test {
protected:
    static void SetUpTestSuite() { stems_ = new audio::MusicStems(audio::render_music_stems()); }
    static void TearDownTestSuite() { delete stems_; }
    static const audio::MusicStems& stems() { return *stems_; }

private:
    static inline audio::MusicStems* stems_ = nullptr;
};

TEST_F(AudioStems, FiveEqualStemsPinned) {
    constexpr std::array<std::uint64_t, 5> kChecksums{0x64266b12e52b0560, 0x31d54db771278584, 0x5e9f9f95e98e211d,
                                                     0xa46fcdd43551bdde, 0xdf6830427c760df7};
    for (std::size_t s = 0; s < audio::kStemCount; ++s) {
        ASSERT_EQ(stems()[s].size(), audio::kStemSamples) << s;
        EXPECT_EQ(checksum(stems()[s]), kChecksums[s]) << s << std::hex << " " << checksum(stems()[s]);
        for (float x : stems()[s]) ASSERT_TRUE(std::isfinite(x)) << s;
    }
}

// One gain for all five: A + B peaks at 0.8 at most, the full mix at 0.95 at most, and the
// tighter of the two limits is met exactly.
TEST_F(AudioStems, OneGainMeetsTheTighterOfTheTwoLimits) {
    const auto& [a, b, c, d, e] = stems();
    float ab = 0.0f, all = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab = std::max(ab, std::fabs(a[i] + b[i]));
        all = std::max(all, std::fabs(a[i] + b[i] + c[i] + d[i] + e[i]));
    }
    EXPECT_LE(ab, 0.8f + 1e-6f);
    EXPECT_LE(all, 0.95f + 1e-6f);
    EXPECT_NEAR(std::max(ab / 0.8f, all / 0.95f), 1.0f, 1e-6f);
}

TEST_F(AudioStems, LowLeadPlaysOnlyInTheFirstHalf) {
    const auto& [a, b, c, d, e] = stems();
    EXPECT_EQ(a[0], 0.0f);  // every envelope of the bass and drums starts at 0
    constexpr std::size_t kHalf = 4 * 35280;  // four bars of 1.6 s
    for (std::size_t i = 0; i < kHalf; ++i) ASSERT_NE(c[i], 0.0f) << i;
    for (std::size_t i = kHalf; i < c.size(); ++i) ASSERT_EQ(c[i], 0.0f) << i;
}

TEST(AudioSongLoops, StepsStartWhereTheGridPutsThem) {
    EXPECT_EQ(audio::waltz_step_start(0), 0u);
    EXPECT_EQ(audio::waltz_step_start(1), 16758u);
    EXPECT_EQ(audio::piano_step_start(1), 12127u);
    EXPECT_EQ(audio::piano_step_start(60), 727650u);
}

// The waltz ends before its buffer does; the piano song's last chords ring on into its start.
TEST(AudioSongLoops, TailsWrapOnlyWhereTheyRunPastTheEnd) {
    const std::vector<float> waltz = audio::render_waltz();
    constexpr std::size_t kWaltzLast = 795166;  // the last chord note of step 47
    EXPECT_NE(waltz[kWaltzLast], 0.0f);
    for (std::size_t i = kWaltzLast + 1; i < waltz.size(); ++i) ASSERT_EQ(waltz[i], 0.0f) << i;

    // Every voice starting on step 0 opens at 0, so only a wrapped tail sounds there.
    const std::vector<float> piano = audio::render_piano_song();
    EXPECT_NE(piano[0], 0.0f);
    EXPECT_NE(piano.back(), 0.0f);
}

class AudioBrassBand : public testing::Test {
protected:
    std::vector<audio::BandNote> score = audio::brass_band_score();

    std::vector<audio::BandNote> part(audio::BandPart p, int pass) const {
        std::vector<audio::BandNote> out;
        for (const auto& n : score)
            if (n.part == p && n.pass == pass) out.push_back(n);
        return out;
    }
};

TEST_F(AudioBrassBand, OpensOnAPickupAndRepeatsFromThePassStart) {
    using audio::BandPart;
    for (const auto& n : part(BandPart::Melody, 0)) EXPECT_GT(n.start, 0u);
    const auto bass0 = part(BandPart::Bass, 0);
    ASSERT_FALSE(bass0.empty());
    EXPECT_EQ(bass0.front().start, 0u);
    EXPECT_EQ(bass0.front().midi, 36.0f);
    EXPECT_EQ(part(BandPart::Kick, 0).front().start, 0u);
    EXPECT_EQ(part(BandPart::Bass, 1).front().start, audio::kMarchPassStart);
    EXPECT_TRUE(part(BandPart::Harmony, 0).empty());

    // The repeat plays the same notes and drums, shifted by the pass's start.
    for (const BandPart p : {BandPart::Melody, BandPart::Bass, BandPart::Chord, BandPart::Kick, BandPart::Snare}) {
        const auto first = part(p, 0), second = part(p, 1);
        ASSERT_EQ(first.size(), second.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].midi, second[i].midi);
            EXPECT_NEAR(static_cast<double>(second[i].start - first[i].start), 814153.0, 1.0);
        }
    }
}

TEST_F(AudioBrassBand, HarmonyFollowsEachTuneNoteATenthBelow) {
    const auto melody = part(audio::BandPart::Melody, 1);
    const auto harmony = part(audio::BandPart::Harmony, 1);
    ASSERT_EQ(harmony.size(), 32u);
    ASSERT_EQ(melody.size(), harmony.size());
    for (std::size_t i = 0; i < melody.size(); ++i) {
        EXPECT_EQ(harmony[i].midi, melody[i].midi - 16.0f) << i;
        EXPECT_EQ(harmony[i].seconds, melody[i].seconds) << i;
        const std::size_t lag = harmony[i].start - melody[i].start;
        EXPECT_TRUE(lag == 264 || lag == 265) << i << ": " << lag;
    }
}

TEST_F(AudioBrassBand, BassAlternatesRootAndFifth) {
    const struct {
        int bar;
        float root, fifth;
    } cases[] = {{0, 36, 43}, {7, 43, 50}, {10, 41, 48}, {11, 41, 48}, {14, 43, 50}, {15, 36, 43}};
    const auto bass = part(audio::BandPart::Bass, 0);
    ASSERT_EQ(bass.size(), 32u);
    for (const auto& c : cases) {
        EXPECT_EQ(bass[2 * c.bar].midi, c.root) << c.bar;
        EXPECT_EQ(bass[2 * c.bar + 1].midi, c.fifth) << c.bar;
    }
}

// The march breathes before it restarts: its last 3807 samples at 22050 Hz stay silent, and
// its level lands on the RMS of 0.15 unless the 0.95 ceiling stops it first.
TEST_F(AudioBrassBand, EndsOnABreathAtItsLoudness) {
    const std::vector<float> out = audio::render_brass_band();
    ASSERT_EQ(out.size(), 2 * audio::kMarchSamples);
    const std::size_t quiet = 2 * (audio::kMarchSamples - 3807);
    for (std::size_t i = quiet; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_NE(out[quiet - 2], 0.0f);

    // The even samples are the 22050 Hz march itself.
    double sum = 0.0;
    float p = 0.0f;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        sum += static_cast<double>(out[i]) * out[i];
        p = std::max(p, std::fabs(out[i]));
    }
    const double rms = std::sqrt(sum / static_cast<double>(audio::kMarchSamples));
    EXPECT_LE(p, 0.95f + 1e-6f);
    EXPECT_TRUE(std::fabs(rms - 0.15) < 1e-4 || std::fabs(p - 0.95f) < 1e-6f) << rms << " " << p;
}

}  // namespace
