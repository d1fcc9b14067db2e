// More radio songs. Two are closed formulas of the time since the bar, beat or note began,
// summed per sample; the others mix pre-rendered notes into a buffer already at its final
// length, so whatever rings past the end is cut there. Every product is single precision
// and written in the order the song was designed in: the checksums pin them bit for bit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "audio/blocks.h"
#include "audio/songs.h"

namespace audio {
namespace {

// The unit index of a time: truncated and saturating, like a sample count.
std::size_t index_of(float x) { return static_cast<std::size_t>(samples(x)); }

}  // namespace

std::vector<float> render_song_92() {
    constexpr float kBar = 2.6086957f;
    constexpr float kHalfBar = 1.3043479f;
    constexpr float kBeat = 0.65217394f;
    constexpr float kEighth = 0.32608697f;
    constexpr std::array<std::array<float, 4>, 4> kChords{
        {{60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 65}}};
    constexpr std::array<float, 4> kBass{36, 33, 29, 31};
    constexpr std::array<float, 16> kMelody{72, 74, 76, 79, 76, 74, 72, 71, 69, 71, 72, 67, 69, 72, 74, 71};

    // Angular frequencies: the pad's chord notes, the arpeggio an octave up, bass and melody.
    std::array<std::array<float, 4>, 4> pad{}, arp{};
    std::array<float, 4> bass{};
    std::array<float, 16> melody{};
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t j = 0; j < 4; ++j) {
            pad[c][j] = kTwoPi * note_hz(kChords[c][j]);
            arp[c][j] = kTwoPi * note_hz(kChords[c][j] + 12.0f);
        }
        bass[c] = kTwoPi * note_hz(kBass[c]);
    }
    for (std::size_t n = 0; n < melody.size(); ++n) melody[n] = kTwoPi * note_hz(kMelody[n]);

    std::vector<float> song(samples(8.0f * kBar * kSongRate));
    Rng32 noise{777};
    float hat_filter = 0.0f;
    for (std::size_t i = 0; i < song.size(); ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        const std::size_t bar = index_of(t / kBar);
        const float m = std::fmod(t, kBar);
        const std::size_t c = bar % 4;

        const float q = m / kBar;
        const float q2 = q * q;
        const float env = (1.0f - 0.5f * (q2 * q2)) * std::min(m / 0.6f, 1.0f);
        float pads = 0.0f;
        for (const float w : pad[c])
            pads += (std::sin(w * t) + 0.7f * std::sin(1.003f * w * t) + 0.15f * std::sin(2.0f * w * t)) * env * 0.05f;

        // The bass restarts every half bar.
        const float b = std::fmod(m, kHalfBar);
        const float wb = bass[c];
        const float low = (std::sin(wb * t) + 0.3f * std::sin(2.0f * wb * t)) * attack_decay(b, 0.01f, 0.5f) * 0.22f;

        // Bars 0-3 arpeggiate the chord; bars 4-7 play the melody over it, louder.
        const float e = std::fmod(m, kEighth);
        const std::size_t j = index_of(m / kEighth);
        const std::size_t s = bar % 8;
        const float w = s < 4 ? arp[c][j % 4] : melody[(j + 8 * s) % 16];
        const float gain = s < 4 ? 0.05f : 0.09f;
        const float lead = (std::sin(w * t) + 0.2f * std::sin(3.0f * w * t)) * attack_decay(e, 0.004f, 0.18f) * gain;

        // The kick falls on beats 0 and 2 only.
        const float k = std::fmod(m, kBeat);
        const std::size_t beat = index_of(m / kBeat);
        float kick = 0.0f;
        if (beat == 0 || beat == 2)
            kick =
                std::sin((90.0f * std::exp(-30.0f * k) + 50.0f) * kTwoPi * k) * attack_decay(k, 0.001f, 0.12f) * 0.35f;

        const float v = noise.noise();
        hat_filter = hat_filter + (v - hat_filter) * 0.5095242f;
        const float hat = (v - hat_filter) * attack_decay(e, 0.001f, 0.03f) * 0.12f;

        song[i] = pads + low + lead + kick + hat;
    }
    soft_clip(song);
    return song;
}

std::vector<float> render_song_124() {
    constexpr float kBar = 1.9354838f;
    constexpr float kHalfBar = 0.9677419f;
    constexpr float kBeat = 0.48387095f;
    constexpr float kSixteenth = 0.12096774f;
    constexpr std::array<std::array<float, 3>, 4> kChords{{{55, 59, 62}, {60, 64, 67}, {62, 66, 69}, {55, 59, 62}}};
    constexpr std::array<float, 4> kRoots{43, 48, 50, 43};
    constexpr std::array<bool, 8> kKicks{true, false, true, true, false, true, true, false};
    struct Bell {
        float beat;
        float midi;
    };
    // Beats 16-23 rest: the bells sit out bars 4 and 5.
    constexpr std::array<Bell, 24> kMelody{
        {{0, 74},     {0.75f, 76}, {1.5f, 79}, {2.5f, 78},  {3, 76},     {4, 76},     {4.75f, 79}, {5.5f, 81},
         {6.5f, 79},  {7, 76},     {8, 78},    {8.75f, 79}, {9.5f, 81},  {10.5f, 83}, {11, 81},    {12, 79},
         {13.5f, 78}, {14, 76},    {15, 74},   {24, 74},    {25.5f, 79}, {26.5f, 83}, {28, 81},    {30, 79}}};
    // Where the bass plucks in the bar, and whether it plays the fifth.
    constexpr std::array<std::pair<float, float>, 3> kPlucks{{{0.0f, 0.0f}, {kHalfBar, 0.0f}, {1.6935483f, 7.0f}}};
    constexpr std::array<float, 2> kStabs{0.7258064f, 1.6935483f};

    std::array<std::array<float, 3>, 4> plucks{}, stabs{};
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t p = 0; p < 3; ++p) plucks[c][p] = kTwoPi * note_hz(kRoots[c] + kPlucks[p].second);
        for (std::size_t j = 0; j < 3; ++j) stabs[c][j] = note_hz(kChords[c][j]);
    }
    std::array<float, 24> bells{};
    for (std::size_t n = 0; n < bells.size(); ++n) bells[n] = kTwoPi * note_hz(kMelody[n].midi);

    std::vector<float> song(samples(8.0f * kBar * kSongRate));
    Rng32 noise{28852};
    float hat_filter = 0.0f;
    for (std::size_t i = 0; i < song.size(); ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        const std::size_t section = (index_of(t / kBar) / 2) % 4;
        const float T = std::fmod(t, kBar);

        float bass = 0.0f;
        for (std::size_t p = 0; p < 3; ++p) {
            const float u = T - kPlucks[p].first;
            if (u < 0.0f || u >= 0.45f) continue;
            const float w = plucks[section][p];
            bass += (std::sin(w * u) + 0.3f * std::sin(2.0f * w * u)) * attack_decay(u, 0.005f, 0.22f) * 0.34f;
        }

        const float h = std::fmod(T, kHalfBar);
        const std::size_t step = index_of(h / kSixteenth);
        const float s = std::fmod(h, kSixteenth);
        float kick = 0.0f;
        if (step < 8 && s < 0.2f && kKicks[step])
            kick = std::sin((60.0f * std::exp(-30.0f * s) + 95.0f) * kTwoPi * s) * attack_decay(s, 0.002f, 0.09f) *
                   (step == 0 ? 0.4f : 0.26f);

        // On the beat the hat is louder and rings longer.
        const float e = std::fmod(t, kSixteenth);
        const std::size_t q = index_of(t / kSixteenth);
        const float v = noise.noise();
        hat_filter = hat_filter + (v - hat_filter) * 0.3478154f;
        const float hat = q % 4 == 0 ? (v - hat_filter) * attack_decay(e, 0.004f, 0.07f) * 0.1f
                                     : (v - hat_filter) * attack_decay(e, 0.004f, 0.03f) * 0.06f;

        float chords = 0.0f;
        for (const float at : kStabs) {
            const float u = T - at;
            if (u < 0.0f || u >= 0.2f) continue;
            const float env = attack_decay(u, 0.01f, 0.07f);
            float saws = 0.0f;
            for (const float f : stabs[section]) saws += 2.0f * (f * u - std::trunc(f * u)) - 1.0f;
            chords += saws * env * 0.035f;
        }

        const float p = std::fmod(t / kBeat, 32.0f);
        float melody = 0.0f;
        for (std::size_t n = 0; n < kMelody.size(); ++n) {
            const float L = p - kMelody[n].beat;
            if (L < 0.0f || L >= 1.2f) continue;
            const float sec = L * kBeat;
            const float a = bells[n] * sec;
            melody += (std::sin(a) * std::exp(-2.0f * sec) + 0.4f * std::sin(2.0f * a) * std::exp(-sec / 0.22f) +
                       0.2f * std::sin(3.0f * a) * std::exp(-sec / 0.1f)) *
                      std::min(sec / 0.003f, 1.0f) * 0.17f;
        }
        song[i] = bass + kick + hat + chords + melody;
    }
    soft_clip(song);
    return song;
}

}  // namespace audio
