// Pitched tones of the bank without randomness: horns, the siren, the jingle, the clown
// horn, the struck bell and chord, the phone, the cluck, the chirps and the alarm. The n-th
// harmonic of F is sin((F · 2πn) · t), the frequency multiplied by its constant first.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/recipes.h"
#include "engine/numeric.h"

namespace audio {
namespace {

float generators_tones_time_at(std::size_t i) { return static_cast<float>(i) / kSfxRate; }

// Harmonics 1 to 4 of a train-horn voice.
float horn_voice(float f, float t) {
    return std::sin(f * kTwoPi * t) + 0.45f * std::sin(f * (2.0f * kTwoPi) * t) +
           0.30f * std::sin(f * (3.0f * kTwoPi) * t) + 0.12f * std::sin(f * (4.0f * kTwoPi) * t);
}

}  // namespace

std::vector<float> render_train_horn() {
    constexpr std::size_t n = 70560;
    std::vector<float> out(n, 0.0f);
    float y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = generators_tones_time_at(i);
        const float droop = 1.0f - 0.015f * (t / 1.6f);
        const float m = 0.8f * horn_voice(466.2f * droop, t) + 0.9f * horn_voice(370.0f * droop, t) +
                        1.0f * horn_voice(311.1f * droop, t);
        y = y + (m - y) * 0.14505953f;  // 1100 Hz
        const float envelope = std::min(t / 0.09f, 1.0f) * std::clamp((1.6f - t) / 0.4f, 0.0f, 1.0f);
        out[i] = envelope * y;
    }
    scale_to_peak(out, 0.8f);
    return out;
}

std::vector<float> render_la_cucaracha() {
    struct Toot {
        float start, freq, length;
    };
    constexpr std::array<Toot, 5> kPhrase{
        {{0.0f, 392.0f, 0.13f}, {0.13f, 392.0f, 0.13f}, {0.26f, 392.0f, 0.13f}, {0.39f, 523.3f, 0.26f}, {0.65f, 659.3f, 0.39f}}};
    std::array<Toot, 10> toots{};
    for (std::size_t k = 0; k < kPhrase.size(); ++k) {
        toots[k] = kPhrase[k];
        toots[k + kPhrase.size()] = {kPhrase[k].start + 1.17f, kPhrase[k].freq, kPhrase[k].length};
    }
    constexpr std::size_t n = 107603;
    std::vector<float> out(n, 0.0f);
    float y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = generators_tones_time_at(i);
        float s = 0.0f;
        for (const Toot& toot : toots) {
            const float tau = t - toot.start;
            if (!(tau >= 0.0f && tau < toot.length - 0.012f)) continue;
            const float f = toot.freq;
            const float tone = std::sin(f * kTwoPi * tau) + 0.3f * std::sin(f * (3.0f * kTwoPi) * tau) +
                               0.12f * std::sin(f * (5.0f * kTwoPi) * tau) + 0.5f * std::sin(1.005f * f * kTwoPi * tau);
            const float attack = std::min(tau / 0.01f, 1.0f);
            const float release = std::clamp((toot.length - 0.012f - tau) / 0.02f, 0.0f, 1.0f);
            s += attack * tone * release;
        }
        y = y + (s - y) * 0.21510786f;  // 1700 Hz
        out[i] = y;
    }
    scale_to_peak(out, 0.7f);
    return out;
}

std::vector<float> render_siren() {
    const std::size_t n = samples(1.3f * kSfxRate);
    // The buffer falls one sample short of 1.3 s, so a sweep of 1.3 s would leave a skipped
    // sample at the seam and click once a wail when held. The sweep and the tone's 1157 cycles
    // are fitted to the buffer's own length instead: the first sample follows the last as
    // any sample follows the one before.
    const float period = static_cast<float>(n) / kSfxRate;
    const float centre = 1157.0f / period;         // about 890.0155 Hz
    const float swing = 190.0f * period / kTwoPi;  // cycles of the 190 Hz swing over a sweep
    std::vector<float> out(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = generators_tones_time_at(i);
        const float p = centre * t - swing * std::sin(kTwoPi * t / period);
        out[i] = 0.7f * std::sin(p * kTwoPi) + 0.2f * std::sin(p * (2.0f * kTwoPi)) + 0.06f * std::sin(p * (3.0f * kTwoPi));
    }
    scale_to_peak(out, 0.55f);
    return out;
}

std::vector<float> render_ice_cream_jingle() {
    // C E G E F A C A G E D C of the fifth octave, each tuned up by 1.004 (about 7 cents).
    constexpr std::array<float, 12> kTune{523.25f, 659.25f, 783.99f, 659.25f, 698.46f, 880.0f,
                                          1046.5f, 880.0f,  783.99f, 659.25f, 587.33f, 523.25f};
    std::array<Note, 12> notes{};
    for (std::size_t k = 0; k < kTune.size(); ++k) notes[k] = {0.2f * static_cast<float>(k), kTune[k] * 1.004f, 0.16f};
    return synth_notes(notes, 2.7f, 0.8f);
}

std::vector<float> render_clown_horn() {
    constexpr std::size_t n = 33075;
    constexpr float kBand = 0.17076288f;  // 1200 Hz
    std::vector<float> out(n, 0.0f);
    float phase = 0.0f, band = 0.0f, low = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = generators_tones_time_at(i);
        const bool first = t < 0.33f;
        const float start = first ? 0.0f : 0.36f;
        const float length = first ? 0.30f : 0.34f;
        const float tau = t - start;
        // Between and after the toots nothing moves: the second picks up where the first left.
        if (tau < 0.0f || tau > length) continue;
        const float p = tau / length;
        const float f = 330.0f * (1.0f + 0.35f * std::min(tau / 0.05f, 1.0f)) * (1.0f - 0.08f * p);
        phase = phase + f / kSfxRate;
        const float saw = 2.0f * (phase - std::trunc(phase)) - 1.0f;
        band = band + kBand * (saw - low - band / 3.0f);
        low = low + kBand * band;
        const float voice = band + 0.25f * saw;
        const float envelope = std::min(tau / 0.015f, 1.0f) * std::clamp((length - tau) / 0.06f, 0.0f, 1.0f);
        out[i] = envelope * voice;
    }
    scale_to_peak(out, 0.75f);
    return out;
}

void add_struck_tone(std::span<float> buffer, float base_hz, float onset_s, float attack_s,
                     std::span<const Partial> partials) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const float tau = generators_tones_time_at(i) - onset_s;
        if (tau < 0.0f) continue;
        const float rise = std::min(tau / attack_s, 1.0f);
        for (const Partial& p : partials)
            buffer[i] += p.amp * std::sin(kTwoPi * (p.ratio * base_hz) * tau) * std::exp(-p.rate * tau) * rise;
    }
}

std::vector<float> render_bell() {
    constexpr std::array<Partial, 4> kPartials{{{1.0f, 0.6f, 1.5f}, {2.76f, 0.3f, 3.2f}, {5.4f, 0.14f, 6.0f}, {1.51f, 0.12f, 2.4f}}};
    std::vector<float> out(74970, 0.0f);
    for (float onset : {0.0f, 0.32f}) add_struck_tone(out, 1180.0f, onset, 0.002f, kPartials);
    scale_to_peak(out, 0.6f);
    return out;
}

std::vector<float> render_piano_chord() {
    constexpr std::array<Partial, 4> kPartials{{{1.0f, 0.55f, 2.2f}, {1.004f, 0.3f, 2.2f}, {2.0f, 0.22f, 2.2f}, {3.0f, 0.08f, 2.2f}}};
    constexpr std::array<float, 4> kChord{261.63f, 329.63f, 392.0f, 523.25f};  // C4 E4 G4 C5
    std::vector<float> out(70560, 0.0f);
    for (std::size_t k = 0; k < kChord.size(); ++k)
        add_struck_tone(out, kChord[k], static_cast<float>(k) * 0.014f, 0.004f, kPartials);
    scale_to_peak(out, 0.6f);
    return out;
}

std::vector<float> render_phone_ring() {
    const std::size_t n = samples(1.3f * kSfxRate);
    std::vector<float> out(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = generators_tones_time_at(i);
        if (!(t < 0.42f || (t >= 0.6f && t < 1.02f))) continue;
        const int segment = eng::saturating_cast<int>(22.0f * t);
        const float f = segment % 2 == 0 ? 1250.0f : 1480.0f;
        const float tremolo = 0.5f * std::sin(kTwoPi * 22.0f * t) + 0.5f;
        out[i] = (0.7f * std::sin(kTwoPi * f * t) + 0.2f * std::sin(kTwoPi * (2.01f * f) * t)) * tremolo;
    }
    for (std::size_t c = 0; c <= 440; ++c) {
        const float gain = static_cast<float>(c) / 441.0f;
        out[c] *= gain;
        out[n - 1 - c] *= gain;
    }
    scale_to_peak(out, 0.5f);
    return out;
}

std::vector<float> render_cluck() {
    constexpr std::size_t n = 11466;
    std::vector<float> out(n, 0.0f);
    float phase = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = generators_tones_time_at(i);
        phase = phase + (480.0f + 420.0f * std::exp(-16.0f * t)) / kSfxRate;
        const float q = phase - std::trunc(phase);
        const float pulse = q < 0.28f ? 1.0f : -0.38f;
        // A hash of the index, not the time: the same grit on every start.
        const float h = std::sin(12.9898f * static_cast<float>(i)) * 43758.547f;
        const float grit = 0.3f * ((h - std::trunc(h)) - 0.5f);
        const float envelope = std::min(t / 0.008f, 1.0f) * std::exp(-11.0f * t);
        out[i] = (pulse + grit) * envelope;
    }
    scale_to_peak(out, 0.45f);
    return out;
}

std::vector<float> render_chirp(float seconds, float start_hz, float rise_hz, float vibrato_hz) {
    const std::size_t n = samples(seconds * kSfxRate);
    const float decay = 0.4f * seconds;
    std::vector<float> out(n, 0.0f);
    float phase = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = generators_tones_time_at(i);
        const float u = t / seconds;
        const float f = (std::sqrt(u) * rise_hz + start_hz) + (std::sin(38.0f * t) * vibrato_hz) * (1.0f - u);
        phase = phase + f / kSfxRate;
        out[i] = std::sin(phase * kTwoPi) * attack_decay(t, 0.005f, decay);
    }
    scale_to_peak(out, 0.7f);
    return out;
}

std::vector<float> render_two_tone() {
    constexpr std::size_t n = 44100;
    std::vector<float> out(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = generators_tones_time_at(i);
        const float x = 2.0f * t;
        const float fr = x - std::trunc(x);
        const float f = fr < 0.5f ? 880.0f : 660.0f;
        // The gain dips to 0.4 at each change of tone, softening the jump in phase.
        const float d = std::min({std::abs(fr - 0.5f), fr, 1.0f - fr});
        const float g = std::min(d / 0.004f, 1.0f) * 0.6f + 0.4f;
        out[i] = (std::sin(f * kTwoPi * t) + 0.18f * std::sin(f * (3.0f * kTwoPi) * t)) * g;
    }
    scale_to_peak(out, 0.4f);
    return out;
}

}  // namespace audio
