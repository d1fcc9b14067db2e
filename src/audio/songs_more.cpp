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
#include "audio/voices.h"

namespace audio {
namespace {

// The unit index of a time: truncated and saturating, like a sample count.
std::size_t index_of(float x) { return static_cast<std::size_t>(samples(x)); }

// A round bass note of `length` seconds with a soft octave, damped over its last 30 ms.
std::vector<float> moo_bass(float freq, float length) {
    std::vector<float> out(samples(length * kSongRate));
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float t = static_cast<float>(k) / kSongRate;
        out[k] = std::min(std::max((length - t) / 0.03f, 0.0f), 1.0f) *
                 (std::sin(kTwoPi * freq * t) + 0.15f * std::sin(2.0f * kTwoPi * freq * t)) *
                 attack_decay(t, 0.008f, 0.6f);
    }
    return out;
}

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

std::vector<float> render_song_132() {
    constexpr float kBeat = 0.45454547f;
    constexpr float kEighth = 0.22727273f;
    constexpr int kBars = 16;
    constexpr std::array<std::array<float, 4>, 8> kChords{{{57, 60, 64, 67},
                                                           {54, 57, 60, 64},
                                                           {55, 59, 62, 66},
                                                           {55, 59, 60, 64},
                                                           {54, 57, 60, 64},
                                                           {54, 57, 59, 63},
                                                           {55, 59, 62, 64},
                                                           {56, 59, 62, 64}}};
    constexpr std::array<float, 8> kRoots{45, 38, 43, 48, 42, 47, 40, 40};
    struct Riff {
        float beat;
        float interval;
        float beats;
    };
    constexpr std::array<Riff, 4> kRiff{{{0, 0, 1.4f}, {1.5f, 7, 0.45f}, {2, 7, 1.4f}, {3.5f, 0, 0.45f}}};
    // The bar's parity in bit 3, the eighth below it: even bars on 0, 3 and 6, odd on 2 and 5.
    constexpr std::array<std::uint32_t, 5> kStabs{0, 3, 6, 10, 13};
    constexpr std::array<float, 8> kHats{0.04f, 0.07f, 0.04f, 0.07f, 0.04f, 0.07f, 0.04f, 0.07f};
    struct Note {
        float beat;
        float midi;
        float beats;
    };
    constexpr std::array<Note, 20> kLead{
        {{0, 76, 3},  {3, 72, 1},  {4, 74, 2},  {6, 76, 1},     {7, 78, 1},         {8, 79, 3},         {11, 78, 1},
         {12, 76, 4}, {16, 81, 2}, {18, 79, 1}, {19, 78, 1},    {20, 78, 2},        {22, 75, 1},        {23, 71, 1},
         {24, 76, 3}, {27, 79, 1}, {28, 80, 2}, {30, 76, 1.5f}, {31.5f, 71, 0.25f}, {31.75f, 72, 0.25f}}};

    std::vector<float> song(samples(static_cast<float>(kBars) * 4.0f * kBeat * kSongRate));
    Rng32 snare_noise{33};
    float snare_filter = 0.0f;
    const std::vector<float> snare = voice_snare(snare_noise, snare_filter, 0.3f, 0, 5512);
    Rng32 hat_noise{51};
    float hat_filter = 0.0f;
    const std::vector<float> hat = hihat(hat_noise, hat_filter, false, 0, 1323);
    const std::vector<float> kick_hit = kick();

    for (int b = 0; b < kBars; ++b) {
        const float B = static_cast<float>(b) * 4.0f * kBeat;
        const auto& chord = kChords[b % 8];
        const float root = kRoots[b % 8];
        for (const Riff& r : kRiff) {
            const float at = B + r.beat * kBeat;
            mix_at(song, moo_bass(note_hz(root + r.interval), r.beats * kBeat), at, 0.42f);
            // The kick doubles the riff on beats 0, 2 and 3.5.
            if (r.beat == 2.0f || r.interval == 0.0f) mix_at(song, kick_hit, at, 0.2f);
        }
        const auto bu = static_cast<std::uint32_t>(b);
        for (const std::uint32_t e : kStabs) {
            if (e >> 3 != bu % 2) continue;
            const float S = static_cast<float>(e % 8) * 0.5f * kBeat + B;
            // A strum, 8 ms a string.
            for (std::uint32_t n = 0; n < 4; ++n)
                mix_at(song, pluck(note_hz(chord[n]), 0.9f, 0.3f, n + 5 * e + 17 * bu + 101),
                       S + static_cast<float>(n) * 0.008f, 0.15f);
            mix_at(song, snare, S, 0.1f);
        }
        for (std::size_t j = 0; j < kHats.size(); ++j) mix_at(song, hat, B + static_cast<float>(j) * kEighth, kHats[j]);
    }

    // The lead enters at bar 8 and plays once.
    for (std::size_t n = 0; n < kLead.size(); ++n) {
        const Note& note = kLead[n];
        const float d = note.beats * kBeat * 0.92f;
        float phase = 0.0f;
        Rng32 breath{(static_cast<std::uint32_t>(n) | 1u) + 300u};
        float filter = 0.0f;
        mix_at(song, voice_sax(kSongRate, phase, note_hz(note.midi), breath, filter, d), note.beat * kBeat + 14.545455f,
               0.14f);
    }
    return song;
}

}  // namespace audio
