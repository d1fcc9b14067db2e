#include "audio/blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::array<std::int32_t, 7> kCMajor{0, 2, 4, 5, 7, 9, 11};

float peak(const std::vector<float>& v) {
    float p = 0.0f;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

TEST(AudioBlocks, Rng32FollowsThePublishedXorshiftFromOne) {
    // Marsaglia's 32-bit xorshift (13, 17, 5) started from 1.
    constexpr std::array<std::uint32_t, 8> kPublished{270369u,     67634689u,  2647435461u, 307599695u,
                                                      2398689233u, 745495504u, 632435482u,  435756210u};
    audio::Rng32 rng{1};
    for (std::uint32_t want : kPublished) EXPECT_EQ(rng.next(), want);
    EXPECT_EQ(rng.state, kPublished.back());
}

TEST(AudioBlocks, NoiseAndUnitValuesReachBothEnds) {
    struct Case {
        std::uint32_t draw;
        float unit, noise;
    };
    for (const Case& c : {Case{0u, 0.0f, -1.0f}, Case{0x80000000u, 0.5f, 0.0f},
                          // Rounds to 2^32 as a float: exactly 1, which some generators rely on.
                          Case{4294967295u, 1.0f, 1.0f}, Case{0xFFFFFF80u, 1.0f, 1.0f}}) {
        EXPECT_EQ(audio::unit_value(c.draw), c.unit) << c.draw;
        EXPECT_EQ(audio::white_noise(c.draw), c.noise) << c.draw;
    }
}

TEST(AudioBlocks, SampleCountsTruncateTheF32ProductAndSaturate) {
    struct Case {
        float x;
        std::uint64_t want;
    };
    for (const Case& c : {Case{0.45f * 44100.0f, 19845},  // a double product would give 19844
                          Case{1.3f * 44100.0f, 57329},   // a double 1.3 would give 57330
                          Case{2.6f * 44100.0f, 114659}, Case{0.0f, 0}, Case{-3.0f, 0}, Case{kNan, 0},
                          Case{kInf, std::numeric_limits<std::uint64_t>::max()},
                          Case{1e30f, std::numeric_limits<std::uint64_t>::max()}})
        EXPECT_EQ(audio::samples(c.x), c.want) << c.x;
}

TEST(AudioBlocks, FiltersUseTheTabledCoefficients) {
    struct Case {
        float hz, coeff;
    };
    for (const Case& c : {Case{260, 0.036365986f}, Case{1100, 0.14505953f}, Case{1500, 0.19242054f},
                          Case{2400, 0.28961062f}, Case{4000, 0.43441993f}, Case{2500, 0.2996602f}})
        EXPECT_NEAR(audio::one_pole_coeff(c.hz), c.coeff, 2e-7f) << c.hz;
    EXPECT_NEAR(audio::svf_coeff(1150.0f), 0.163664028f, 2e-7f);

    // The band output first, the low output from the new band.
    audio::Svf svf;
    EXPECT_FLOAT_EQ(svf(1.0f, 0.5f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(svf.low, 0.25f);
    EXPECT_FLOAT_EQ(svf(0.0f, 0.5f, 0.25f), 0.5f + 0.5f * (0.0f - 0.25f - 0.25f * 0.5f));
}

TEST(AudioBlocks, SawtoothAdvancesBeforeItIsRead) {
    audio::Saw saw;
    for (float want : {-0.5f, 0.0f, 0.5f, -1.0f, -0.5f}) EXPECT_FLOAT_EQ(saw(11025.0f), want);
}

TEST(AudioBlocks, Envelopes) {
    struct Case {
        float t, ad, g;
    };
    // AD(t; 0.1, 0.5) and G(t; 0.1, 1.0, 0.2).
    for (const Case& c : {Case{0.0f, 0.0f, 0.0f}, Case{0.05f, 0.5f, 0.5f}, Case{0.1f, 1.0f, 1.0f},
                          Case{0.6f, std::exp(-1.0f), 1.0f}, Case{0.9f, std::exp(-1.6f), 0.5f},
                          Case{1.0f, std::exp(-1.8f), 0.0f}, Case{1.5f, std::exp(-2.8f), 0.0f}}) {
        EXPECT_NEAR(audio::attack_decay(c.t, 0.1f, 0.5f), c.ad, 1e-6f) << c.t;
        EXPECT_NEAR(audio::gate(c.t, 0.1f, 1.0f, 0.2f), c.g, 1e-6f) << c.t;
    }
    // No attack and no release: open from the first sample, shut from the end on.
    EXPECT_EQ(audio::gate(0.0f, 0.0f, 1.0f, 0.2f), 1.0f);
    EXPECT_EQ(audio::gate(1.0f, 0.1f, 1.0f, 0.0f), 0.0f);
}

TEST(AudioBlocks, NoteHz) {
    EXPECT_EQ(audio::note_hz(69.0f), 440.0f);
    EXPECT_EQ(audio::note_hz(81.0f), 880.0f);
    EXPECT_EQ(audio::note_hz(57.0f), 220.0f);
    EXPECT_NEAR(audio::note_hz(60.0f), 261.63f, 0.01f);
}

// Every level stage in one table, so zeros and NaN are held to all three alike.
TEST(AudioBlocks, LevelStagesKeepZerosAndNan) {
    struct Stage {
        const char* name;
        void (*run)(std::span<float>);
    };
    const std::array<Stage, 3> stages{Stage{"scale_to_peak", [](std::span<float> b) { audio::scale_to_peak(b, 0.7f); }},
                                      Stage{"soft_clip", audio::soft_clip}, Stage{"fit_loudness", audio::fit_loudness}};
    for (const Stage& s : stages) {
        std::vector<float> zeros(64, 0.0f);
        s.run(zeros);
        EXPECT_EQ(zeros, std::vector<float>(64, 0.0f)) << s.name;

        std::vector<float> nan{kNan};
        s.run(nan);
        EXPECT_TRUE(std::isnan(nan[0])) << s.name;

        std::vector<float> empty;
        s.run(empty);
        EXPECT_TRUE(empty.empty()) << s.name;
    }
}

TEST(AudioBlocks, LevelStagesFindThePeakPastNan) {
    std::vector<float> buf{kNan, 0.5f, -0.25f};
    audio::scale_to_peak(buf, 0.7f);
    EXPECT_TRUE(std::isnan(buf[0]));
    EXPECT_EQ(buf[1], 0.7f);
    EXPECT_FLOAT_EQ(buf[2], -0.35f);

    std::vector<float> clip{-4.0f, 2.0f, 0.0f};
    audio::soft_clip(clip);
    EXPECT_FLOAT_EQ(clip[0], -std::tanh(0.8f));
    EXPECT_FLOAT_EQ(clip[1], std::tanh(0.4f));
    EXPECT_EQ(clip[2], 0.0f);
}

TEST(AudioBlocks, FitLoudnessTakesTheSmallerGain) {
    // Steady: the RMS rules and lands on 0.15.
    std::vector<float> steady(1000, -0.05f);
    audio::fit_loudness(steady);
    EXPECT_NEAR(steady[0], -0.15f, 1e-6f);
    // One spike in silence: lifting its RMS to 0.15 would pass 0.95, so the peak rules.
    std::vector<float> spike(1000, 0.0f);
    spike[500] = 0.1f;
    audio::fit_loudness(spike);
    EXPECT_FLOAT_EQ(spike[500], 0.95f);
}

TEST(AudioBlocks, EdgeFadesEndOnZero) {
    std::vector<float> buf(10, 1.0f);
    audio::edge_fades(buf, 4);
    const std::vector<float> want{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    EXPECT_EQ(buf, want);
}

TEST(AudioBlocks, LoopCrossfadeSeamAndShortBuffers) {
    struct Case {
        std::size_t n, kept;
    };
    for (const Case& c : {Case{5000, 3000}, Case{4001, 2001}, Case{2001, 1}, Case{2000, 0}, Case{10, 0}, Case{0, 0}}) {
        std::vector<float> orig(c.n);
        for (std::size_t i = 0; i < c.n; ++i) orig[i] = std::sin(static_cast<float>(i) * 0.01f) + 0.001f * i;
        std::vector<float> buf = orig;
        audio::loop_crossfade(buf);
        ASSERT_EQ(buf.size(), c.kept) << c.n;
        if (c.kept == 0) continue;
        // Played as a loop, the kept part's end runs on into what followed it.
        EXPECT_EQ(buf[0], orig[c.n - 2000]) << c.n;
        if (c.kept > 2000) {
            EXPECT_NEAR(buf[1999], orig[c.n - 1] / 2000.0f + orig[1999] * 1999.0f / 2000.0f, 1e-5f);
            EXPECT_EQ(buf[2000], orig[2000]);
            EXPECT_EQ(buf.back(), orig[c.kept - 1]);
        }
    }
}

TEST(AudioBlocks, PluckTuningLengthAndEnds) {
    struct Tuning {
        float hz, delay;
        std::size_t length;
    };
    for (const Tuning& c : {Tuning{440.0f, 49.6136f, 49}, Tuning{20000.0f, 2.2f, 2}, Tuning{110.0f, 199.9545f, 199}}) {
        const audio::PluckTuning t = audio::pluck_tuning(c.hz);
        EXPECT_NEAR(t.delay, c.delay, 1e-4f) << c.hz;
        EXPECT_EQ(t.length, c.length) << c.hz;
    }

    struct Length {
        float seconds;
        std::size_t n;
    };
    for (const Length& c : {Length{0.5f, 11025}, Length{0.0f, 0}, Length{-1.0f, 0}, Length{0.002f, 44}}) {
        const std::vector<float> s = audio::pluck(440.0f, c.seconds, 0.5f, 7);
        ASSERT_EQ(s.size(), c.n) << c.seconds;
        if (s.empty()) continue;
        EXPECT_EQ(s.front(), 0.0f);
        EXPECT_EQ(s.back(), 0.0f);
    }

    // The string rings and dies: louder near the start than a second in.
    const std::vector<float> s = audio::pluck(220.0f, 1.5f, 0.8f, 9);
    auto energy = [&](std::size_t from) {
        float e = 0.0f;
        for (std::size_t i = from; i < from + 2205; ++i) e += s[i] * s[i];
        return e;
    };
    EXPECT_GT(energy(200), 4.0f * energy(22050));
    // The seed is OR-ed with 1, so seeds differing only in bit 0 pluck alike.
    EXPECT_EQ(audio::pluck(330.0f, 0.1f, 0.3f, 4), audio::pluck(330.0f, 0.1f, 0.3f, 5));
    EXPECT_NE(audio::pluck(330.0f, 0.1f, 0.3f, 4), audio::pluck(330.0f, 0.1f, 0.3f, 6));
}

TEST(AudioBlocks, FinishOneshotLandsOnTheGainAndFadesOverlapOnShortBuffers) {
    std::vector<float> empty;
    audio::finish_oneshot(empty, 3000.0f, 0.8f);
    EXPECT_TRUE(empty.empty());

    std::vector<float> one{0.7f};
    audio::finish_oneshot(one, 3000.0f, 0.8f);
    EXPECT_EQ(one, std::vector<float>{0.0f});

    // A peak away from the fades maps onto exactly ±gain.
    std::vector<float> tone(44100);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::sin(static_cast<float>(i) * 0.05f) * (i >= 20000 && i < 20200 ? 1.0f : 0.5f);
    audio::finish_oneshot(tone, 2000.0f, 0.6f);
    EXPECT_EQ(peak(tone), 0.6f);
    EXPECT_EQ(tone.front(), 0.0f);
    EXPECT_EQ(tone.back(), 0.0f);

    // With a cut-off far above the rate the low-passes pass a constant through unchanged, so
    // only the two fades shape it: 132 samples in and 529 out, both over all 100 samples.
    std::vector<float> flat(100, 0.3f);
    audio::finish_oneshot(flat, 1e9f, 1.0f);
    for (std::size_t k = 0; k < flat.size(); ++k)
        EXPECT_FLOAT_EQ(flat[k], static_cast<float>(k) / 132.0f * (static_cast<float>(99 - k) / 529.0f)) << k;
}

TEST(AudioBlocks, Upsample2TreatsTheBufferAsALoop) {
    const std::vector<float> a{0.0f, 1.0f};
    EXPECT_EQ(audio::upsample2(a), (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f}));
    const std::vector<float> b{0.25f};
    EXPECT_EQ(audio::upsample2(b), (std::vector<float>{0.25f, 0.25f}));
    EXPECT_TRUE(audio::upsample2(std::vector<float>{}).empty());
}

TEST(AudioBlocks, MixAtDropsWhatFallsPastTheEnd) {
    struct Case {
        const char* what;
        float t0;
        std::size_t first, count;  // where the voice lands and how much of it
    };
    for (const Case& c : {Case{"at the start", 0.0f, 0, 20}, Case{"before the start", -2.0f, 0, 20},
                          Case{"across the end", 1.0f, 22050, 10}, Case{"past the end", 3.0f, 0, 0}, Case{"far past the end", 1e30f, 0, 0}}) {
        std::vector<float> song(22060, 1.0f);
        const std::vector<float> voice(20, 0.5f);
        audio::mix_at(song, voice, c.t0, 2.0f);
        ASSERT_EQ(song.size(), 22060u) << c.what;
        for (std::size_t i = 0; i < song.size(); ++i) {
            const bool hit = c.count > 0 && i >= c.first && i < c.first + c.count;
            ASSERT_EQ(song[i], hit ? 2.0f : 1.0f) << c.what << " at " << i;
        }
    }
}

TEST(AudioBlocks, ThirdBelowStaysInTheScale) {
    struct Case {
        float note;
        std::vector<std::int32_t> scale;
        float want;
    };
    const std::vector<std::int32_t> major(kCMajor.begin(), kCMajor.end());
    for (const Case& c : {Case{62.0f, major, 59.0f},  // D to B: a minor third
                          Case{64.0f, major, 60.0f},  // E to C: a major third
                          Case{60.0f, major, 57.0f}, Case{65.0f, major, 62.0f}, Case{67.0f, {}, 63.0f},
                          // Below note 0 the pitch class still wraps into 0 … 11: -2 is B flat.
                          Case{1.0f, major, -3.0f}, Case{1.0f, {10}, -2.0f},
                          // 3.5 - 3 rounds away from zero to 1 (C sharp); the unrounded note comes back.
                          Case{3.5f, {1}, 0.5f}, Case{3.5f, major, -0.5f}})
        EXPECT_EQ(audio::third_below(c.note, c.scale), c.want) << c.note;
}

TEST(AudioBlocks, NoiseLoopLengthPeakAndSeam) {
    struct Case {
        float cutoff;
        bool band;
        float seconds, wobble;
        std::uint32_t seed;
        std::size_t n;
    };
    for (const Case& c : {Case{700, false, 2.0f, 0.5f, 55, 86200}, Case{0, true, 1.0f, 30.0f, 66, 42100},
                          Case{2200, false, 2.0f, 0.0f, 88, 86200}}) {
        const std::vector<float> s = audio::render_noise_loop(c.cutoff, c.band, c.seconds, c.wobble, c.seed);
        ASSERT_EQ(s.size(), c.n);
        EXPECT_EQ(peak(s), 0.7f);
        // No click where the loop wraps: the seam's step is no bigger than the loop's own steps.
        float largest_step = 0.0f;
        for (std::size_t i = 1; i < s.size(); ++i) largest_step = std::max(largest_step, std::fabs(s[i] - s[i - 1]));
        EXPECT_LE(std::fabs(s.front() - s.back()), largest_step) << c.seed;
    }
    EXPECT_EQ(audio::render_noise_loop(0, true, 1.0f, 30.0f, 66), audio::render_noise_loop(5000, true, 1.0f, 30.0f, 66));
    EXPECT_EQ(audio::render_noise_loop(700, false, 1.0f, 0.0f, 5), audio::render_noise_loop(700, false, 1.0f, -2.0f, 5));
    EXPECT_NE(audio::render_noise_loop(700, false, 1.0f, 0.0f, 5), audio::render_noise_loop(700, false, 1.0f, 0.5f, 5));
    EXPECT_TRUE(audio::render_noise_loop(700, false, 2000.0f / 44100.0f, 0.0f, 5).empty());
}

TEST(AudioBlocks, CrackThudAndSweep) {
    const std::vector<float> crack = audio::render_crack_thud(1000);
    ASSERT_EQ(crack.size(), 52920u);
    EXPECT_EQ(peak(crack), 0.8f);
    // Both seeds carry the bits of 0x13 already.
    EXPECT_EQ(crack, audio::render_crack_thud(1001));
    EXPECT_NE(crack, audio::render_crack_thud(1004));

    const std::vector<float> sweep = audio::render_noise_sweep(400, 2200, 0.5f, 2.0f, 800);
    ASSERT_EQ(sweep.size(), 22050u);
    EXPECT_EQ(peak(sweep), 0.7f);
    EXPECT_EQ(sweep.front(), 0.0f);
    EXPECT_EQ(sweep, audio::render_noise_sweep(400, 2200, 0.5f, 2.0f, 801));
    // A half sine over the duration: the middle is far louder than the edges.
    auto energy = [&](std::size_t from) {
        float e = 0.0f;
        for (std::size_t i = from; i < from + 2205; ++i) e += sweep[i] * sweep[i];
        return e;
    };
    EXPECT_GT(energy(9922), 10.0f * energy(0));
    EXPECT_GT(energy(9922), 10.0f * energy(sweep.size() - 2205));
}

}  // namespace
