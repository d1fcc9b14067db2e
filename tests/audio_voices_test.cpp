#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "audio/blocks.h"
#include "audio/voices.h"
#include "support/tone.h"

namespace {

using test::tone_level;

constexpr audio::PianoPartials kPartials{1.0f, 0.55f, 0.32f, 0.2f, 0.12f, 0.07f};

// Every voice, rendered fresh from a duration, for the rules they all keep.
struct Voice {
    std::string name;
    std::function<std::vector<float>(float duration)> render;
};

std::vector<Voice> every_note_voice() {
    const auto stateful = [](auto voice) {
        return [voice](float d) {
            audio::Rng32 noise{7};
            float phase = 0.0f;
            float filter = 0.0f;
            return voice(d, noise, phase, filter);
        };
    };
    return {
        {"brass", [](float d) { return audio::voice_brass(d, 233.0f, 0.7f, 0.5f); }},
        {"organ",
         stateful([](float d, audio::Rng32& n, float&, float&) { return audio::voice_organ(d, 349.0f, n, 0.3f); })},
        {"piano", stateful([](float d, audio::Rng32& n, float&, float& z) {
             return audio::voice_piano(22050.0f, kPartials, 196.0f, n, z, d);
         })},
        {"pulse", stateful([](float d, audio::Rng32&, float& p, float&) {
             return audio::voice_pulse(22050.0f, true, p, 587.0f, 0.25f, d);
         })},
        {"sax", stateful([](float d, audio::Rng32& n, float& p, float& z) {
             return audio::voice_sax(22050.0f, p, 311.0f, n, z, d);
         })},
        {"tremolo_piano", [](float d) { return audio::voice_tremolo_piano(22050.0f, 261.6f, d); }},
        {"fm_piano", [](float d) { return audio::voice_fm_piano(22050.0f, 261.6f, 0.8f, d); }},
        {"mallet", [](float d) { return audio::voice_mallet(22050.0f, 523.0f, 0.4f, d); }},
        {"soft_lead", stateful([](float d, audio::Rng32& n, float& p, float& z) {
             return audio::voice_soft_lead(22050.0f, p, 440.0f, n, z, d);
         })},
        {"bass_pluck", [](float d) { return audio::voice_bass_pluck(22050.0f, 55.0f, d); }},
    };
}

TEST(AudioVoices, NotesLastTheTruncatedDurationAndStartSilent) {
    struct Case {
        float duration;
        std::size_t want;
    };
    // 0.29166666 s and 0.08035714 s are the songs' own chord and arpeggio lengths.
    const Case cases[] = {{0.0f, 0}, {-1.0f, 0}, {0.5f, 11025}, {0.29166666f, 6431}, {0.08035714f, 1771}};
    for (const Voice& v : every_note_voice()) {
        for (const Case& c : cases) {
            const std::vector<float> note = v.render(c.duration);
            ASSERT_EQ(note.size(), c.want) << v.name << " " << c.duration;
            for (float x : note) ASSERT_TRUE(std::isfinite(x)) << v.name;
        }
        // The piano's hammer alone starts at full strength; every other voice rises from 0.
        const std::vector<float> note = v.render(0.5f);
        if (v.name != "piano") {
            EXPECT_EQ(note[0], 0.0f) << v.name;
        }
    }
}

TEST(AudioVoices, NoisyVoicesDrawOncePerSampleAndKeepTheirState) {
    struct Case {
        std::string name;
        std::function<std::size_t(audio::Rng32&, float& filter)> render;
        bool filters = true;  // the organ breathes raw noise
    };
    float phase = 0.0f;
    const Case cases[] = {
        {"organ", [](audio::Rng32& n, float&) { return audio::voice_organ(0.1f, 220.0f, n, 0.3f).size(); }, false},
        {"piano",
         [](audio::Rng32& n, float& z) { return audio::voice_piano(22050.0f, kPartials, 220.0f, n, z, 0.1f).size(); }},
        {"sax",
         [&](audio::Rng32& n, float& z) { return audio::voice_sax(22050.0f, phase, 220.0f, n, z, 0.1f).size(); }},
        {"soft_lead",
         [&](audio::Rng32& n, float& z) { return audio::voice_soft_lead(22050.0f, phase, 220.0f, n, z, 0.1f).size(); }},
        {"snare", [](audio::Rng32& n, float& z) { return audio::voice_snare(n, z, 1.0f, 0, 5512).size(); }},
        {"hihat", [](audio::Rng32& n, float& z) { return audio::hihat(n, z, true, 100, 1423).size(); }},
    };
    for (const Case& c : cases) {
        audio::Rng32 noise{81};
        float filter = 0.0f;
        const std::size_t n = c.render(noise, filter);
        audio::Rng32 counted{81};
        for (std::size_t i = 0; i < n; ++i) counted.next();
        EXPECT_EQ(noise.state, counted.state) << c.name;
        EXPECT_EQ(filter != 0.0f, c.filters) << c.name;
    }
}

TEST(AudioVoices, HammerSoundsAtOnceAndOnlyItAboveNineKilohertz) {
    // No attack on the thud: sample 0 is half of the first filtered draw, 0.3 n.
    audio::Rng32 noise{1};
    float filter = 0.0f;
    const std::vector<float> note = audio::voice_piano(22050.0f, kPartials, 440.0f, noise, filter, 0.5f);
    audio::Rng32 first{1};
    EXPECT_NEAR(note[0], 0.5f * 0.3f * first.noise(), 1e-7f);

    // From 9000 Hz up every partial is left out, so any two such notes are the same thud.
    const auto piano = [](float hz) {
        audio::Rng32 n{99};
        float z = 0.0f;
        return audio::voice_piano(22050.0f, kPartials, hz, n, z, 0.2f);
    };
    EXPECT_EQ(piano(9000.0f), piano(15000.0f));
    EXPECT_NE(piano(8990.0f), piano(15000.0f));
}

TEST(AudioVoices, PartialsStopAtTheirCutoffs) {
    struct Case {
        std::string name;
        std::vector<float> note;
        double partial_hz;
        bool heard;
    };
    const auto piano = [](float hz) {
        audio::Rng32 n{5};
        float z = 0.0f;
        return audio::voice_piano(22050.0f, kPartials, hz, n, z, 0.5f);
    };
    const Case cases[] = {
        // The fourth partial sits at 8051.2 Hz, the fifth would at 10100 Hz.
        {"piano 2000, 4th", piano(2000.0f), 8051.2, true},
        {"piano 2000, 5th", piano(2000.0f), 10100.0, false},
        // 3.93 x 2500 = 9825 Hz stays; 3.93 x 2600 = 10218 Hz would pass 10 kHz.
        {"mallet 2500, 3.93", audio::voice_mallet(22050.0f, 2500.0f, 0.5f, 0.5f), 9825.0, true},
        {"mallet 2600, 3.93", audio::voice_mallet(22050.0f, 2600.0f, 0.5f, 0.5f), 10218.0, false},
    };
    for (const Case& c : cases) {
        // From 90 ms on, past the hammer, over 23 ms.
        const double level = tone_level(c.note, 2000, 512, c.partial_hz);
        if (c.heard) {
            EXPECT_GT(level, 0.02) << c.name;
        } else {
            EXPECT_LT(level, 0.002) << c.name;
        }
    }
}

TEST(AudioVoices, PulseVibratoOnlyWhenAskedAndAfterItsDelay) {
    const auto pulse = [](bool vibrato) {
        float phase = 0.0f;
        return audio::voice_pulse(22050.0f, vibrato, phase, 440.0f, 0.5f, 0.5f);
    };
    const std::vector<float> plain = pulse(false);
    const std::vector<float> wobbly = pulse(true);
    // 0.15 s is sample 3307.5: the first 3308 samples cannot tell the two apart.
    const std::size_t delay = 3308;
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + delay, wobbly.begin()));
    EXPECT_FALSE(std::equal(plain.begin() + delay, plain.end(), wobbly.begin() + delay));

    // A duty of 1/4 is high a quarter of the time.
    float phase = 0.0f;
    const std::vector<float> quarter = audio::voice_pulse(22050.0f, false, phase, 441.0f, 0.25f, 0.2f);
    const auto high = std::count_if(quarter.begin() + 100, quarter.end() - 300, [](float x) { return x > 0.0f; });
    EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(quarter.size() - 400), 0.25, 0.01);
}

TEST(AudioVoices, DrumEdges) {
    // A hat over no indices is empty and draws nothing.
    audio::Rng32 noise{119};
    float filter = 0.0f;
    for (std::size_t end : {std::size_t{40}, std::size_t{39}, std::size_t{0}})
        EXPECT_TRUE(audio::hihat(noise, filter, false, 40, end).empty()) << end;
    EXPECT_EQ(noise.state, 119u);
    EXPECT_EQ(filter, 0.0f);

    // The kick starts on 0 and is cut, not faded, at 0.3 s; the longer kick is the same drum.
    const std::vector<float> kick = audio::kick();
    ASSERT_EQ(kick.size(), 6615u);
    EXPECT_EQ(kick[0], 0.0f);
    EXPECT_NEAR(kick[6612], 0.1137f, 5e-4f);
    EXPECT_NEAR(kick[6613], 0.1141f, 5e-4f);
    EXPECT_NEAR(kick[6614], 0.1145f, 5e-4f);
    const std::vector<float> longer = audio::kick(7717);
    EXPECT_TRUE(std::equal(kick.begin(), kick.end(), longer.begin()));
}

TEST(AudioVoices, SnareLengthStretchesOnlyTheNoiseTail) {
    const auto snare = [](float length) {
        audio::Rng32 noise{81};
        float filter = 0.0f;
        return audio::voice_snare(noise, filter, length, 0, 5512);
    };
    const std::vector<float> none = snare(0.0f), one = snare(1.0f), long_tail = snare(2.0f);
    // Inside the first millisecond both envelopes are the same ramp: samples 0 to 22.
    EXPECT_TRUE(std::equal(one.begin(), one.begin() + 23, long_tail.begin()));
    // A factor of 0 still decays: past 5 ms only the 185 Hz tone is left.
    for (std::size_t i = 111; i < none.size(); ++i) {
        const float t = static_cast<float>(i) / 22050.0f;
        ASSERT_LE(std::fabs(none[i]), 0.5f * std::exp(-(t - 0.001f) / 0.04f) + 1e-6f) << i;
    }
    // A longer factor leaves more noise in the tail.
    const auto energy = [](const std::vector<float>& v) {
        double e = 0.0;
        for (std::size_t i = 2205; i < v.size(); ++i) e += static_cast<double>(v[i]) * v[i];
        return e;
    };
    EXPECT_GT(energy(long_tail), 2.0 * energy(one));
}

}  // namespace
