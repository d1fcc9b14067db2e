// The radio songs. Most mix pre-rendered notes into a buffer reserved at the song's final
// length (notes ringing past its end are cut there); two compute every sample in one loop.
// Tables are written as heard, note numbers MIDI-style; every product is single precision.
#include "audio/songs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "audio/blocks.h"
#include "audio/sequencer.h"
#include "audio/voices.h"

namespace audio {
namespace {

// A melody note: where it starts and how long it lasts, in beats.
struct SongsNote {
    float beat;
    float midi;
    float beats;
};

using Chord4 = std::array<float, 4>;
using Chord3 = std::array<float, 3>;

float songs_frac(float x) { return x - std::trunc(x); }
float songs_square(float x) { return songs_frac(x) < 0.5f ? 1.0f : -1.0f; }

std::vector<float> song_buffer(float seconds) { return std::vector<float>(samples(seconds * kSongRate)); }

// --- Sunday Drive ---------------------------------------------------------------------

// A round bass: the fundamental and a soft octave, damped at the end of its length.
std::vector<float> sunday_bass(float freq, float length) {
    const float omega = kTwoPi * freq;
    std::vector<float> out(samples(kSongRate * length));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float tau = static_cast<float>(i) / kSongRate;
        const float w = omega * tau;
        out[i] = std::min(1.0f, std::max(0.0f, (length - tau) / 0.02f)) * (std::sin(w) + 0.25f * std::sin(2.0f * w)) *
                 attack_decay(tau, 0.005f, 0.35f);
    }
    return out;
}

// A glockenspiel tap: half a second with an inharmonic ping at the start.
std::vector<float> sunday_bell(float midi) {
    const float omega = kTwoPi * note_hz(midi);
    std::vector<float> out(11025);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        const float w = omega * t;
        out[i] = (std::sin(w) + 0.25f * std::exp(-20.0f * t) * std::sin(2.76f * w)) * attack_decay(t, 0.001f, 0.25f);
    }
    return out;
}

// --- Any% Speedrun --------------------------------------------------------------------

// A chip kick: a square wave diving from 235 Hz toward 55 Hz.
std::vector<float> speedrun_kick() {
    std::vector<float> out(2646);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        out[i] = songs_square((55.0f + 180.0f * std::exp(-40.0f * t)) * t) * attack_decay(t, 0.001f, 0.05f);
    }
    return out;
}

// A triangle bass note with a clean stop at 0.164 s.
std::vector<float> speedrun_bass(float freq) {
    std::vector<float> out(3622);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float tau = static_cast<float>(i) / kSongRate;
        const float x = freq * tau;
        const float tri = std::abs(x - std::trunc(x) - 0.5f) * 4.0f - 1.0f;
        out[i] = tri * std::min(tau / 0.002f, 1.0f) * std::min(1.0f, std::max(0.0f, (0.16428572f - tau) / 0.01f));
    }
    return out;
}

}  // namespace

std::vector<float> song_sunday_drive() {
    constexpr float b = 60.0f / 104.0f;
    constexpr float bar = 4.0f * b;
    constexpr int kBars = 16;
    constexpr std::array<Chord4, 8> kChords{{{55, 59, 62, 67},
                                             {54, 57, 62, 66},
                                             {55, 59, 64, 67},
                                             {55, 60, 64, 67},
                                             {55, 59, 62, 67},
                                             {54, 57, 62, 66},
                                             {55, 60, 64, 67},
                                             {54, 57, 62, 66}}};
    constexpr std::array<float, 8> kRoots{43, 38, 40, 36, 43, 38, 36, 38};
    std::vector<float> song = song_buffer(static_cast<float>(kBars) * bar);

    const std::vector<float> kick_hit = kick(7717);
    Rng32 snare_noise{81};
    float snare_filter = 0.0f;
    const std::vector<float> snare = voice_snare(snare_noise, snare_filter, 1.3f, 0, 5512);
    Rng32 closed_noise{119};
    float closed_filter = 0.0f;
    const std::vector<float> closed_hat = hihat(closed_noise, closed_filter, false, 0, 1323);
    Rng32 open_noise{121};
    float open_filter = 0.0f;
    const std::vector<float> open_hat = hihat(open_noise, open_filter, true, 0, 6615);

    for (int k = 0; k < kBars; ++k) {
        const float t0 = static_cast<float>(k) * bar;
        mix_at(song, kick_hit, t0, 0.55f);
        mix_at(song, kick_hit, t0 + 2.0f * b, 0.5f);
        if (k % 2 == 1) mix_at(song, kick_hit, t0 + 2.5f * b, 0.35f);
        mix_at(song, snare, t0 + b, 0.22f);
        mix_at(song, snare, t0 + 3.0f * b, 0.22f);
        for (int h = 0; h < 7; ++h)
            mix_at(song, closed_hat, t0 + 0.5f * static_cast<float>(h) * b, h % 2 ? 0.07f : 0.1f);
        mix_at(song, open_hat, t0 + 3.5f * b, 0.07f);
    }

    // (beat, semitones above the root, beats): root, octave and fifth bouncing on the eighths.
    constexpr std::array<SongsNote, 6> kBassLine{
        {{0, 0, 0.9f}, {1.5f, 0, 0.4f}, {2, 12, 0.4f}, {2.5f, 0, 0.4f}, {3, 7, 0.4f}, {3.5f, 0, 0.4f}}};
    for (int k = 0; k < kBars; ++k) {
        const float t0 = static_cast<float>(k) * bar;
        for (const SongsNote& n : kBassLine)
            mix_at(song, sunday_bass(note_hz(kRoots[k % 8] + n.midi), n.beats * b), t0 + n.beat * b, 0.4f);
    }

    constexpr std::array<float, 3> kStrums{0, 1.5f, 2.5f};
    for (int k = 0; k < kBars; ++k) {
        const float t0 = static_cast<float>(k) * bar;
        const Chord4& chord = kChords[k % 8];
        for (std::size_t s = 0; s < kStrums.size(); ++s) {
            for (std::size_t j = 0; j < chord.size(); ++j) {
                const auto seed = static_cast<std::uint32_t>(31 * k + 7 * s + j + 5);
                // A downstroke: each string 12 ms after the one above it.
                mix_at(song, pluck(note_hz(chord[j]), 1.1f, 0.6f, seed),
                       t0 + kStrums[s] * b + 0.012f * static_cast<float>(j), 0.16f);
            }
        }
    }

    // The bell joins in the second half of each eight bars.
    for (int k = 0; k < kBars; ++k) {
        if (k % 8 < 4) continue;
        const float t0 = static_cast<float>(k) * bar;
        const Chord4& chord = kChords[k % 8];
        std::array<std::vector<float>, 4> bells;
        for (std::size_t j = 0; j < chord.size(); ++j) bells[j] = sunday_bell(chord[j] + 24.0f);
        for (int e = 0; e < 8; ++e)
            mix_at(song, bells[e % 4], t0 + 0.5f * static_cast<float>(e) * b, e % 2 ? 0.04f : 0.06f);
    }

    constexpr std::array<SongsNote, 26> kMelody{
        {{0, 74, 1.5f}, {1.5f, 71, 0.5f}, {2, 74, 1},  {3, 79, 1},  {4, 78, 2},    {6, 76, 1},  {7, 74, 1},
         {8, 76, 1.5f}, {9.5f, 74, 0.5f}, {10, 71, 2}, {12, 72, 1}, {13, 76, 1},   {14, 79, 1}, {15, 81, 1},
         {16, 83, 2},   {18, 81, 1},      {19, 79, 1}, {20, 81, 3}, {23, 78, 1},   {24, 79, 1}, {25, 76, 1},
         {26, 72, 1},   {27, 76, 1},      {28, 74, 2}, {30, 71, 1}, {31, 74, 0.9f}}};
    const float melody_from = 8.0f * bar;
    for (std::size_t i = 0; i < kMelody.size(); ++i) {
        const SongsNote& n = kMelody[i];
        float phase = 0.0f;
        Rng32 breath{(static_cast<std::uint32_t>(i) | 1u) + 900u};
        float filter = 0.0f;
        mix_at(song, voice_soft_lead(kSongRate, phase, note_hz(n.midi), breath, filter, 0.95f * n.beats * b),
               melody_from + n.beat * b, 0.13f);
    }
    return song;
}

std::vector<float> song_take_the_moo_train() {
    constexpr float b = 60.0f / 84.0f;
    constexpr float bar = 2.857143f;
    constexpr std::array<Chord4, 4> kChords{{{53, 57, 60, 64}, {50, 53, 57, 60}, {55, 58, 62, 65}, {48, 52, 55, 58}}};
    // A walking line per chord, one note a beat.
    constexpr std::array<Chord4, 4> kWalk{{{29, 33, 36, 37}, {38, 36, 33, 30}, {31, 34, 38, 35}, {36, 34, 31, 28}}};
    constexpr std::array<float, 2> kStabs{1.0714285f, 2.142857f};
    // Swung brush strokes: where in the bar, and how long each rings.
    constexpr std::array<float, 6> kBrushAt{0, 0.71428573f, 1.1857142f, 1.4285715f, 2.142857f, 2.614286f};
    constexpr std::array<float, 6> kBrushDecay{0.25f, 0.12f, 0.12f, 0.25f, 0.25f, 0.12f};
    constexpr std::array<SongsNote, 10> kSax{{{16, 72, 1.5f},
                                         {17.5f, 69, 0.5f},
                                         {18, 67, 1},
                                         {19, 65, 1},
                                         {20.5f, 67, 1.5f},
                                         {22, 70, 2},
                                         {24.5f, 69, 1},
                                         {25.5f, 67, 0.5f},
                                         {26, 65, 2},
                                         {29, 72, 2.5f}}};

    // The comping voicings an octave up, and the bass, as angular frequencies per chord.
    std::array<Chord4, 4> comp{};
    std::array<Chord4, 4> comp_bright{};
    std::array<Chord4, 4> walk{};
    for (std::size_t c = 0; c < kChords.size(); ++c) {
        for (std::size_t j = 0; j < 4; ++j) {
            const float f = note_hz(kChords[c][j] + 12.0f);
            comp[c][j] = kTwoPi * f;
            comp_bright[c][j] = kTwoPi * (7.0f * f);
            walk[c][j] = kTwoPi * note_hz(kWalk[c][j]);
        }
    }

    std::vector<float> song = song_buffer(8.0f * 4.0f * b);
    Rng32 brush_noise{4242};
    float brush = 0.0f;
    float reed = 0.0f;
    for (std::size_t i = 0; i < song.size(); ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        const float u = std::fmod(t, bar);
        const auto c = static_cast<std::size_t>(std::floor(t / bar)) % 4;

        float comping = 0.0f;
        for (const float stab : kStabs) {
            if (u < stab) continue;
            const float tau = u - stab;
            const float env = 0.035f * attack_decay(tau, 0.005f, 0.5f);
            const float shine = 0.08f * std::exp(-8.0f * tau);
            for (std::size_t j = 0; j < 4; ++j)
                comping += env * (std::sin(comp[c][j] * tau) + shine * std::sin(comp_bright[c][j] * tau));
        }

        const float beat_time = std::fmod(u, b);
        const auto beat = static_cast<std::size_t>(std::floor(u / b)) % 4;
        const float w = walk[c][beat] * t;
        const float bass = 0.3f * attack_decay(beat_time, 0.01f, 0.35f) * (std::sin(w) + 0.25f * std::sin(2.0f * w));

        float brushes = 0.0f;
        for (std::size_t h = 0; h < kBrushAt.size(); ++h) {
            const float tau = u - kBrushAt[h];
            if (tau < 0.0f || tau >= 0.4f) continue;
            const float n = brush_noise.noise();
            brush = brush + 0.2996602f * (n - brush);
            brushes += 0.06f * (n - brush) * attack_decay(tau, 0.001f, kBrushDecay[h]);
        }

        float lead = 0.0f;
        for (const SongsNote& n : kSax) {
            const float since = t / b - n.beat;
            if (since < 0.0f || since >= n.beats) continue;
            const float tau = t - n.beat * b;
            const float progress = tau / (n.beats * b);
            // A scoop up from three semitones under, and a vibrato that grows in.
            const float pitch = n.midi - 12.0f + 0.25f * std::sin(kTwoPi * 5.5f * tau) * std::min(tau / 0.4f, 1.0f) -
                                3.0f * (1.0f - std::min(tau / 0.18f, 1.0f));
            const float saw = 2.0f * songs_frac(note_hz(pitch) * tau) - 1.0f;
            reed = reed + 0.09492105f * (saw - reed);
            lead += 0.16f * std::min(tau / 0.05f, 1.0f) * (1.0f - 5.0f * std::max(progress - 0.8f, 0.0f)) * reed;
        }
        song[i] = comping + bass + brushes + lead;
    }
    soft_clip(song);
    return song;
}

std::vector<float> song_eight_bits_zero_chill() {
    constexpr float b = 60.0f / 144.0f;
    constexpr float bar = 1.6666666f;
    constexpr float sixteenth = 0.104166664f;
    constexpr float eighth = 0.20833333f;
    constexpr std::array<Chord3, 4> kChords{{{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}}};
    // One note an eighth over four bars; 0 rests.
    constexpr std::array<float, 32> kLead{72, 0, 76, 79, 0, 76, 74, 72, 71, 0,  74, 79, 0,  74, 71, 67,
                                          69, 0, 72, 76, 0, 72, 69, 72, 77, 76, 74, 72, 74, 0,  71, 72};

    std::vector<float> song = song_buffer(8.0f * bar);
    Rng32 noise{1337};
    for (std::size_t i = 0; i < song.size(); ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        const auto k = static_cast<std::size_t>(std::floor(t / bar));
        const float u = std::fmod(t, bar);
        const Chord3& chord = kChords[k % 4];

        const auto step = static_cast<std::size_t>(std::floor(u / sixteenth));
        const float arp_hz = note_hz(chord[step % 3] + 12.0f);
        const float pulse = songs_frac(arp_hz * t) < 0.25f ? 1.0f : -1.0f;
        const float arp = pulse * attack_decay(std::fmod(u, sixteenth), 0.002f, 0.08f) * 0.07f;

        const auto e = static_cast<std::size_t>(std::floor(u / eighth));
        const float v = std::fmod(u, eighth);
        const float bass_note = chord[0] - 24.0f + (e % 2 ? 12.0f : 0.0f);
        const float bass = songs_square(note_hz(bass_note) * t) * attack_decay(v, 0.003f, 0.2f) * 0.09f;

        float lead = 0.0f;
        if (k % 8 >= 4) {
            const float note = kLead[(e + 8 * (k % 8)) % 32];
            if (note != 0.0f) {
                const float f = note_hz(note + 0.15f * std::sin(kTwoPi * 6.0f * v));
                lead = songs_square(f * t) * attack_decay(v, 0.004f, 0.3f) * 0.08f;
            }
        }

        const auto beat = static_cast<std::size_t>(std::floor(u / b));
        const float w = std::fmod(u, b);
        float drum = 0.0f;
        if (beat % 2 == 0) {
            drum = songs_square((55.0f + 180.0f * std::exp(-40.0f * w)) * w) * attack_decay(w, 0.001f, 0.09f) * 0.22f;
        } else {
            drum = noise.noise() * attack_decay(w, 0.001f, 0.07f) * 0.14f;
        }
        const float hat = noise.noise() * attack_decay(v, 0.0005f, 0.015f) * 0.05f;
        song[i] = arp + bass + lead + drum + hat;
    }
    soft_clip(song, 0.75f);
    return song;
}

std::vector<float> song_any_speedrun() {
    constexpr float b = 60.0f / 168.0f;
    constexpr float bar = 4.0f * b;
    constexpr int kBars = 16;
    constexpr std::array<Chord4, 4> kChords{{{62, 65, 69, 74}, {58, 62, 65, 70}, {60, 64, 67, 72}, {57, 61, 64, 69}}};
    constexpr std::array<float, 4> kRoots{38, 34, 36, 33};
    // Bars 8 to 11 drop the beat and push the arpeggio.
    const auto breakdown = [](int k) { return k >= 8 && k <= 11; };
    std::vector<float> song = song_buffer(static_cast<float>(kBars) * bar);

    Rng32 snare_noise{153};
    float snare_filter = 0.0f;
    const std::vector<float> snare = voice_snare(snare_noise, snare_filter, 0.8f, 0, 5512);
    Rng32 hat_noise{155};
    float hat_filter = 0.0f;
    const std::vector<float> hat = hihat(hat_noise, hat_filter, false, 0, 1323);
    const std::vector<float> kick_hit = speedrun_kick();

    for (int k = 0; k < kBars; ++k) {
        const float t0 = static_cast<float>(k) * bar;
        const Chord4& chord = kChords[k % 4];
        for (int i = 0; i < 16; ++i) {
            float phase = 0.0f;
            const float note = chord[i % 4] + ((i & 4) ? 12.0f : 0.0f);
            mix_at(song, voice_pulse(kSongRate, false, phase, note_hz(note), 0.25f, 0.08035714f),
                   t0 + static_cast<float>(i) * b / 4.0f, breakdown(k) ? 0.07f : 0.05f);
        }
    }

    for (int k = 0; k < kBars; ++k) {
        const float t0 = static_cast<float>(k) * bar;
        const std::vector<float> low = speedrun_bass(note_hz(kRoots[k % 4]));
        const std::vector<float> high = speedrun_bass(note_hz(kRoots[k % 4] + 12.0f));
        for (int i = 0; i < 8; ++i) mix_at(song, i % 2 ? high : low, t0 + static_cast<float>(i) * b / 2.0f, 0.3f);
    }

    for (int k = 0; k < kBars; ++k) {
        const float t0 = static_cast<float>(k) * bar;
        if (!breakdown(k)) {
            for (int j = 0; j < 4; ++j) mix_at(song, kick_hit, t0 + static_cast<float>(j) * b, 0.22f);
            mix_at(song, snare, t0 + b, 0.25f);
            mix_at(song, snare, t0 + 3.0f * b, 0.25f);
        }
        for (int i = 0; i < 8; ++i) mix_at(song, hat, t0 + static_cast<float>(i) * b / 2.0f, 0.08f);
    }

    constexpr std::array<SongsNote, 23> kMelody{
        {{0, 74, 0.5f},  {0.5f, 77, 0.5f},  {1, 81, 1},     {2, 79, 0.5f},     {2.5f, 77, 0.5f},  {3, 74, 1},
         {4, 74, 0.5f},  {4.5f, 77, 0.5f},  {5, 82, 1},     {6, 81, 0.5f},     {6.5f, 79, 0.5f},  {7, 77, 1},
         {8, 76, 0.5f},  {8.5f, 79, 0.5f},  {9, 84, 1},     {10, 82, 0.5f},    {10.5f, 81, 0.5f}, {11, 79, 1},
         {12, 81, 1.5f}, {13.5f, 79, 0.5f}, {14, 77, 0.5f}, {14.5f, 76, 0.5f}, {15, 73, 1}}};
    for (const int from_bar : {4, 12}) {
        const float t0 = static_cast<float>(from_bar) * bar;
        for (const SongsNote& n : kMelody) {
            float phase = 0.0f;
            mix_at(song, voice_pulse(kSongRate, n.beats >= 1.0f, phase, note_hz(n.midi), 0.5f, 0.9f * n.beats * b),
                   t0 + n.beat * b, 0.09f);
        }
    }
    return song;
}

std::vector<float> song_wals_pa_punda() {
    constexpr float b = 60.0f / 144.0f;
    constexpr float bar = 3.0f * b;
    constexpr int kBars = 24;
    constexpr PianoPartials kPartials{1.0f, 0.55f, 0.32f, 0.2f, 0.12f, 0.07f};
    struct Harmony {
        float bass;
        Chord3 notes;
    };
    constexpr Harmony kG{43, {59, 62, 67}}, kD7{38, {57, 60, 66}}, kC{36, {60, 64, 67}}, kA7{45, {55, 61, 64}};
    constexpr std::array<Harmony, kBars> kBarChords{kG,  kG,  kD7, kD7, kD7, kD7, kG,  kG,  kC,  kC,  kG, kG,
                                                    kA7, kD7, kG,  kG,  kG,  kG,  kD7, kD7, kD7, kD7, kG, kG};
    std::vector<float> song = song_buffer(static_cast<float>(kBars) * bar + 0.5f);

    const auto piano = [&](float midi, std::uint32_t seed, float duration) {
        Rng32 hammer{seed};
        float filter = 0.0f;
        return voice_piano(kSongRate, kPartials, note_hz(midi), hammer, filter, duration);
    };

    for (int c = 0; c < kBars; ++c) {
        const float t0 = static_cast<float>(c) * bar;
        const Harmony& h = kBarChords[c];
        const auto cu = static_cast<std::uint32_t>(c);
        // Oom: the root, or its fifth every other bar.
        mix_at(song, piano(h.bass + (c % 2 ? 7.0f : 0.0f), (3 * cu + 1) | 1u, 0.5f), t0, 0.3f);
        // Pah, pah: the chord, with a light strum an octave up.
        for (std::uint32_t m = 1; m <= 2; ++m) {
            const float at = t0 + static_cast<float>(m) * b;
            const std::uint32_t o = 11 * cu + 5 * m;
            const std::array<std::uint32_t, 3> seeds{o | 1u, (o + 1) | 1u, (o | 1u) + 2};
            for (std::size_t j = 0; j < 3; ++j) mix_at(song, piano(h.notes[j], seeds[j], 0.29166666f), at, 0.09f);
            for (std::uint32_t j = 0; j < 3; ++j)
                mix_at(song, pluck(note_hz(h.notes[j] + 12.0f), 0.25f, 0.7f, 13 * cu + 77 * m + j + 3),
                       at + 0.01f + 0.006f * static_cast<float>(j), 0.05f);
        }
    }

    constexpr std::array<SongsNote, 17> kA{{{0, 71, 1},
                                       {1, 74, 1},
                                       {2, 79, 1},
                                       {3, 78, 2},
                                       {5, 79, 1},
                                       {6, 81, 2},
                                       {8, 78, 1},
                                       {9, 74, 3},
                                       {12, 72, 1},
                                       {13, 74, 1},
                                       {14, 78, 1},
                                       {15, 81, 1.5f},
                                       {16.5f, 79, 0.5f},
                                       {17, 78, 1},
                                       {18, 79, 2},
                                       {20, 71, 1},
                                       {21, 67, 3}}};
    constexpr std::array<SongsNote, 19> kB{{{0, 76, 1},
                                       {1, 79, 1},
                                       {2, 84, 1},
                                       {3, 83, 2},
                                       {5, 81, 1},
                                       {6, 79, 1},
                                       {7, 83, 1},
                                       {8, 86, 1},
                                       {9, 86, 2},
                                       {11, 83, 1},
                                       {12, 85, 1},
                                       {13, 81, 1},
                                       {14, 76, 1},
                                       {15, 78, 1},
                                       {16, 81, 1},
                                       {17, 84, 1},
                                       {18, 83, 2},
                                       {20, 81, 1},
                                       {21, 79, 3}}};
    std::vector<SongsNote> melody;
    for (const auto& [from, phrase] :
         {std::pair{0.0f, std::span<const SongsNote>(kA)}, std::pair{24.0f, std::span<const SongsNote>(kB)},
          std::pair{48.0f, std::span<const SongsNote>(kA)}})
        for (const SongsNote& n : phrase) melody.push_back({from + n.beat, n.midi, n.beats});
    // The tune ends an octave up, held a beat longer.
    melody.back().midi += 12.0f;
    melody.back().beats += 1.0f;
    for (std::size_t n = 0; n < melody.size(); ++n) {
        const SongsNote& note = melody[n];
        const auto seed = (static_cast<std::uint32_t>(n) + 501u) | 1u;
        mix_at(song, piano(note.midi, seed, std::max(note.beats * b, 0.3f) + 0.15f), note.beat * b, 0.2f);
    }
    return song;
}

std::vector<float> song_altijd_is_kortjakje_ziek() {
    constexpr std::array<std::array<float, 7>, 6> kPhrases{{{60, 60, 67, 67, 69, 69, 67},
                                                            {65, 65, 64, 64, 62, 62, 60},
                                                            {67, 67, 65, 65, 64, 64, 62},
                                                            {67, 67, 65, 65, 64, 64, 62},
                                                            {60, 60, 67, 67, 69, 69, 67},
                                                            {65, 65, 64, 64, 62, 62, 60}}};
    std::vector<SongNote> melody;
    for (std::size_t p = 0; p < kPhrases.size(); ++p)
        for (std::size_t j = 0; j < 7; ++j)
            melody.push_back({static_cast<float>(9 * p + j), kPhrases[p][j] + 12.0f, j == 6 ? 2.0f : 1.0f});
    constexpr SongChord kC{36, 64, 67}, kF{41, 65, 69}, kG{43, 62, 67};
    constexpr std::array<SongChord, 18> kChords{kC, kF, kC, kF, kG, kC, kC, kC, kG, kC, kC, kG, kC, kF, kC, kF, kG, kC};
    return render_song(150.0f, 3, melody, kChords, 1762);
}

}  // namespace audio
