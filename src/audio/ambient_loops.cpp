// The ambient beds and the chase piece's stems. Every partial of the beds completes whole
// cycles in the loop's length, so the tonal part runs on into its start without a seam.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/blocks.h"
#include "audio/loops.h"
#include "engine/numeric.h"

namespace audio {
namespace {

constexpr std::size_t kEngineSamples = 44100;
constexpr std::size_t kHumSamples = 88200;

float frac(float p) { return p - std::trunc(p); }
float saw(float p) { return 2.0f * frac(p) - 1.0f; }
float square(float p, float level) { return frac(p) < 0.5f ? level : -level; }

std::size_t index_of(float x) { return eng::saturating_cast<std::size_t>(x); }

// The stems' note tables (MIDI numbers), by bar mod 4.
constexpr std::array<std::array<float, 8>, 4> kStemBass{{
    {40, 40, 52, 40, 40, 52, 40, 43},
    {40, 40, 52, 40, 40, 52, 45, 47},
    {36, 36, 48, 36, 38, 38, 50, 38},
    {40, 40, 52, 40, 43, 45, 47, 50},
}};
constexpr std::array<float, 2> kStemLead{76, 81};
constexpr std::array<float, 4> kStemSub{28, 28, 24, 28};

}  // namespace

std::vector<float> render_engine_loop() {
    std::vector<float> out(kEngineSamples, 0.0f);
    Rng32 rng{1234u};
    float y = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kSfxRate;
        // 50, 100, 150, 200, 300 and 400 Hz.
        const float s50 = std::sin(314.15927f * t);
        const float h = s50 + 0.6f * std::sin(628.31854f * t) + 0.45f * std::sin(942.4778f * t) +
                        0.3f * std::sin(1256.6371f * t) + 0.18f * std::sin(1884.9556f * t) +
                        0.1f * std::sin(2513.2742f * t);
        y = y + 0.12034744f * (rng.noise() - y);  // 900 Hz
        const float pulse = std::max(s50, 0.0f);
        out[i] = (0.5f * h + 0.8f * y) * (0.6f + 0.4f * (pulse * pulse * pulse));
    }
    scale_to_peak(out, 0.7f);
    return out;
}

std::vector<float> render_hum_loop() {
    std::vector<float> out(kHumSamples, 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kSfxRate;
        float harm = 0.0f;
        for (int k = 1; k <= 10; ++k) {
            const float kf = static_cast<float>(k);
            const float a = k % 2 == 1 ? 0.5f : 0.9f;
            harm += a / kf * std::sin(kf * 60.0f * kTwoPi * t);
        }
        // 120.5 and 1920 Hz, under one swell over the 2 s.
        out[i] = (harm + 0.35f * std::sin(757.12384f * t) + 0.03f * std::sin(12063.716f * t)) *
                 (0.85f + 0.15f * std::sin(kPi * t));
    }
    scale_to_peak(out, 0.6f);
    return out;
}

MusicStems render_music_stems() {
    MusicStems stems;
    for (auto& s : stems) s.assign(kStemSamples, 0.0f);
    auto& [a, b, c, d, e] = stems;
    Rng32 rng{805470u};
    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f;
    for (std::size_t i = 0; i < kStemSamples; ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        const std::size_t bar = index_of(t / 1.6f);
        const float tau = std::fmod(t, 1.6f);
        const std::size_t beat = index_of(tau / 0.4f);
        const float tau_b = std::fmod(tau, 0.4f);
        const std::size_t sixteenth = index_of(tau / 0.1f);
        const float tau16 = std::fmod(tau, 0.1f);
        const std::size_t eighth = index_of(tau / 0.2f) % 8;
        const float tau8 = std::fmod(tau, 0.2f);
        const float n = rng.noise();
        const float fl = note_hz(kStemLead[index_of(tau / 0.8f) % 2]);
        const float accent = sixteenth % 2 == 0 ? 1.0f : 0.55f;
        const bool second_half = bar % 8 >= 4;

        const float fb = note_hz(kStemBass[bar % 4][eighth]);
        float sa = saw(fb * t) * attack_decay(tau8, 0.004f, 0.12f) * 0.22f;
        if (tau_b < 0.25f)
            sa += std::sin(kTwoPi * (50.0f + 90.0f * std::exp(-35.0f * tau_b)) * tau_b) *
                  attack_decay(tau_b, 0.001f, 0.12f) * 0.5f;
        if (tau_b < 0.2f && beat % 2 == 1)
            sa += n * attack_decay(tau_b, 0.001f, 0.08f) * 0.25f +
                  std::sin(1193.8053f * tau_b) * attack_decay(tau_b, 0.001f, 0.05f) * 0.15f;  // 190 Hz body
        if (second_half) sa += square(fl * t, 0.05f) * accent;
        a[i] = sa;

        y1 = y1 + 0.39265937f * (n - y1);
        float sb = (n - y1) * attack_decay(tau16, 0.001f, 0.02f) * 0.07f;
        // E minor, E4 B4 G4, its phases counted from the bar's start.
        if (bar % 2 == 0 && tau < 0.25f)
            sb += (saw(329.62756f * tau) + saw(493.8833f * tau) + saw(391.99542f * tau)) *
                  attack_decay(tau, 0.01f, 0.12f) * 0.06f;
        b[i] = sb;

        c[i] = second_half ? 0.0f : square(fl * 0.5f * t, 0.045f) * accent;

        y2 = y2 + 0.57465518f * (n - y2);
        const float hat = (n - y2) * attack_decay(std::fmod(tau + 0.2f, 0.4f), 0.002f, 0.09f) * 0.09f;
        const float v = second_half ? (std::fabs(frac(2.0f * fl * t) - 0.5f) * 4.0f - 1.0f) * 0.05f
                                    : square(fl * t, 0.02f);
        d[i] = accent * v + hat;

        const float fs = note_hz(kStemSub[bar % 4]);
        float se = std::sin(kTwoPi * fs * t) * 0.14f * (std::min(tau_b / 0.2f, 1.0f) * 0.65f + 0.35f);
        y3 = y3 + 0.2996602f * (n - y3);
        se = se + std::exp(-2.5f * tau) * (n - y3) * 0.08f;
        if (bar % 4 == 3) {
            if (beat == 2) se += n * attack_decay(tau16, 0.001f, 0.04f) * 0.12f;
            // A roll of 50 ms hits growing louder into the next bar.
            if (beat == 3)
                se += n * attack_decay(std::fmod(tau_b, 0.05f), 0.001f, 0.03f) * 0.2f * (tau_b * 0.5f / 0.4f + 0.5f);
        }
        e[i] = se;
    }
    // The running peak goes first: std::max keeps it when the other is NaN.
    float p1 = 0.0f, p5 = 0.0f;
    for (std::size_t i = 0; i < kStemSamples; ++i) {
        const float ab = a[i] + b[i];
        p1 = std::max(p1, std::fabs(ab));
        p5 = std::max(p5, std::fabs(ab + c[i] + d[i] + e[i]));
    }
    const float gain = std::min(0.8f / std::max(p1, 1e-6f), 0.95f / std::max(p5, 1e-6f));
    for (auto& s : stems)
        for (float& x : s) x *= gain;
    return stems;
}

}  // namespace audio
