// The sound generators' telling samples: where they are silent, where their notes begin,
// how long their seeded plans make them, and what they do with degenerate arguments.
#include "audio/recipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// First index whose sample is not exactly 0, or the length.
std::size_t first_sound(const std::vector<float>& v, std::size_t from = 0) {
    std::size_t i = from;
    while (i < v.size() && v[i] == 0.0f) ++i;
    return i;
}

bool silent(const std::vector<float>& v, std::size_t from, std::size_t to) {
    return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to),
                       [](float x) { return x == 0.0f; });
}

TEST(AudioRecipes, ClownHornIsSilentBetweenAndAfterItsToots) {
    const std::vector<float> horn = audio::render_clown_horn();
    ASSERT_EQ(horn.size(), 33075u);
    EXPECT_EQ(horn[0], 0.0f);
    // 0.30 s to 0.36 s, and 0.70 s to the end.
    EXPECT_TRUE(silent(horn, 13231, 15876));
    EXPECT_TRUE(silent(horn, 30871, horn.size()));
    // 14553 / 44100 is 0.33 in single precision: the second toot's note, not begun yet.
    EXPECT_EQ(horn[14553], 0.0f);
    EXPECT_NE(horn[13000], 0.0f);
    EXPECT_NE(horn[16500], 0.0f);
}

TEST(AudioRecipes, PhoneRingSoundsInTwoBurstsOnly) {
    const std::vector<float> ring = audio::render_phone_ring();
    ASSERT_EQ(ring.size(), 57329u);
    struct Case {
        std::size_t index;
        bool sounds;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{18521, true}, Case{18522, false}, Case{26459, false},
                          Case{26460, true}, Case{44981, true}, Case{44982, false}, Case{57328, false}}) {
        EXPECT_EQ(ring[c.index] != 0.0f, c.sounds) << "sample " << c.index;
    }
    EXPECT_TRUE(silent(ring, 18522, 26460));
    EXPECT_TRUE(silent(ring, 44982, ring.size()));
}

TEST(AudioRecipes, RotorSeamLiesInSilence) {
    const std::vector<float> rotor = audio::render_rotor_loop();
    ASSERT_EQ(rotor.size(), 16036u);
    EXPECT_EQ(rotor[0], 0.0f);
    EXPECT_TRUE(silent(rotor, 14032, rotor.size()));
    // Each beat is a burst in the first half of its 90.9 ms cycle.
    EXPECT_NE(rotor[1000], 0.0f);
    EXPECT_TRUE(silent(rotor, 2100, 3900));
}

TEST(AudioRecipes, FountainPlacesItsSixtyTwoDroplets) {
    // The droplets draw from where the water bed left the state: three draws a sample.
    audio::Rng32 rng{0xF00Du};
    for (int i = 0; i < 3 * 97020; ++i) rng.next();
    const std::vector<audio::Droplet> drops = audio::fountain_droplets(rng, 97020);
    ASSERT_EQ(drops.size(), 62u);
    EXPECT_EQ(drops.front().start, 2324u);
    EXPECT_NEAR(drops.front().freq, 752.7f, 0.05f);
    EXPECT_EQ(drops.back().start, 95752u);
    EXPECT_NEAR(drops.back().freq, 701.3f, 0.05f);
    for (std::size_t k = 1; k < drops.size(); ++k) EXPECT_GE(drops[k].start - drops[k - 1].start, 529u) << k;

    const std::vector<float> loop = audio::render_fountain_loop();
    EXPECT_EQ(loop.size(), 94020u);
}

TEST(AudioRecipes, BuskersLastChordWrapsRoundTheLoop) {
    struct Case {
        int chord, step;
        std::size_t start;
    };
    // Odd steps are swung late by 0.06 of a beat.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 1, 14817}, Case{0, 7, 94197}, Case{1, 0, 105840},
                          Case{3, 2, 343980}, Case{3, 3, 358797}, Case{3, 7, 411717}}) {
        EXPECT_EQ(audio::busker_pluck_start(c.chord, c.step), c.start) << c.chord << "/" << c.step;
    }
    // Every pluck rings for 79380 samples: the G chord's step 2 ends on the last sample,
    // and from step 3 on its tails land at the start of the loop.
    EXPECT_EQ(audio::busker_pluck_start(3, 2) + 79380, 423360u);
    EXPECT_GT(audio::busker_pluck_start(3, 3) + 79380, 423360u);
    const std::vector<float> loop = audio::render_busker_loop();
    ASSERT_EQ(loop.size(), 423360u);
    EXPECT_NE(loop[0], 0.0f);
}

TEST(AudioRecipes, BabblePlansSetEachPhrasesLength) {
    struct Case {
        std::uint32_t seed;
        std::size_t length;
    };
    for (const Case& c : {Case{1500, 27016}, Case{1501, 28478}, Case{1502, 36959}, Case{1503, 41228}, Case{1504, 29089},
                          Case{1505, 34038}, Case{1506, 36411}, Case{1507, 39269}, Case{1508, 25989},
                          Case{1509, 27752}}) {
        const std::vector<float> phrase = audio::synth_babble(c.seed);
        EXPECT_EQ(phrase.size(), c.length) << c.seed;
        // The first syllable starts at 0.01 s; at least 62 ms of silence close the phrase.
        EXPECT_GE(first_sound(phrase), 441u) << c.seed;
        EXPECT_LE(first_sound(phrase), 442u) << c.seed;
        EXPECT_TRUE(silent(phrase, phrase.size() - 2734, phrase.size())) << c.seed;
    }
}

TEST(AudioRecipes, SirenEndsUnfadedOneStepBeforeItsStart) {
    const std::vector<float> siren = audio::render_siren();
    ASSERT_EQ(siren.size(), 57329u);
    EXPECT_EQ(siren[0], 0.0f);
    // The raw wave ends at about −0.1268, one 700 Hz step short of the start's phase, so the
    // seam steps as far as the first sample to the second; scaling divides by the wave's peak.
    float wave_peak = 0.0f;
    for (int k = 0; k < 100000; ++k) {
        const double x = 6.283185307179586 * k / 100000.0;
        wave_peak = std::max(wave_peak, static_cast<float>(0.7 * std::sin(x) + 0.2 * std::sin(2 * x) + 0.06 * std::sin(3 * x)));
    }
    EXPECT_NEAR(siren.back(), -0.1268f * 0.55f / wave_peak, 0.002f);
    EXPECT_NEAR(std::abs(siren.back() - siren.front()), std::abs(siren[1] - siren[0]), 0.002f);
}

TEST(AudioRecipes, StruckTonesBeginAtTheirOnsets) {
    // The bell's second strike at 0.32 s and the chord's voices 14 ms apart.
    constexpr audio::Partial kSine[] = {{1.0f, 1.0f, 1.0f}};
    struct Case {
        float onset;
        std::size_t first;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{0.014f, 618}, Case{2.0f * 0.014f, 1235}, Case{3.0f * 0.014f, 1853},
                          Case{0.32f, 14113}}) {
        std::vector<float> buffer(20000, 0.0f);
        audio::add_struck_tone(buffer, 300.0f, c.onset, 0.004f, kSine);
        EXPECT_EQ(first_sound(buffer), c.first) << c.onset;
    }
    const std::vector<float> bell = audio::render_bell();
    const std::vector<float> chord = audio::render_piano_chord();
    EXPECT_EQ(bell.size(), 74970u);
    EXPECT_EQ(chord.size(), 70560u);
    EXPECT_EQ(bell[0], 0.0f);
    EXPECT_EQ(chord[0], 0.0f);
}

TEST(AudioRecipes, NoteTablesRingOnlyForThreeDecays) {
    // The click: 36 ms of sine in a 60 ms buffer, both ends faded to 0.
    const audio::Note click[] = {{0.0f, 1300.0f, 0.012f}};
    const std::vector<float> tick = audio::synth_notes(click, 0.06f, 0.0f);
    ASSERT_EQ(tick.size(), 2646u);
    EXPECT_EQ(tick.front(), 0.0f);
    EXPECT_EQ(tick.back(), 0.0f);
    EXPECT_TRUE(silent(tick, 1588, tick.size()));
    EXPECT_NE(tick[1587], 0.0f);

    const audio::Note none[] = {{0.0f, 0.0f, 0.0f}};
    EXPECT_TRUE(audio::synth_notes(std::span<const audio::Note>(), 0.1f, 0.5f) == std::vector<float>(4410, 0.0f));
    EXPECT_TRUE(audio::synth_notes(none, 0.0f, 0.5f).empty());
}

TEST(AudioRecipes, ZeroOrNegativeDurationsGiveEmptyBuffers) {
    for (float seconds : {0.0f, -0.3f, std::nanf("")}) {
        EXPECT_TRUE(audio::synth_dyad(415.0f, 523.0f, seconds).empty()) << seconds;
        EXPECT_TRUE(audio::synth_thump(95.0f, seconds, 0.7f, 600).empty()) << seconds;
        EXPECT_TRUE(audio::render_chirp(seconds, 260.0f, 260.0f, 0.0f).empty()) << seconds;
    }
}

TEST(AudioRecipes, ChirpsAndAlarmStartOnZeroAndPeakWhereTheySay) {
    const std::vector<float> leap = audio::render_chirp(0.16f, 220.0f, 200.0f, 0.0f);
    ASSERT_EQ(leap.size(), 7056u);
    EXPECT_EQ(leap[0], 0.0f);
    // The loudest sample comes at the end of the 5 ms attack.
    const auto loudest = std::max_element(leap.begin(), leap.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_NEAR(static_cast<double>(loudest - leap.begin()), 225.0, 15.0);
    const std::vector<float> alarm = audio::render_two_tone();
    EXPECT_EQ(alarm[0], 0.0f);
    EXPECT_EQ(alarm.size(), 44100u);
}

}  // namespace
