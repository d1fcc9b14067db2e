#pragma once
// The small signal-processing vocabulary every generator of the game is written in: noise,
// filters, envelopes, level stages, the plucked string, one-shot finishing, the loop
// cross-fade and mixing. Everything is single precision: a double product or literal
// changes samples, and the bank is pinned by checksums.
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace audio {

constexpr float kSfxRate = 44100.0f;   // one-shots and held loops
constexpr float kSongRate = 22050.0f;  // songs and radio music
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// A sample count from a duration product already formed in f32: truncated toward zero,
// negative and NaN give 0, beyond range saturates. (0.45 s at 44100 gives 19845.)
std::uint64_t samples(float x);

// One step of the 13/17/5 xorshift on 32 bits.
constexpr std::uint32_t xorshift32(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// u(x): the draw as the nearest float times 2^-32, so the largest draws give exactly 1.0.
constexpr float unit_value(std::uint32_t draw) { return static_cast<float>(draw) * 2.3283064e-10f; }
// n(x) = 2·u(x) − 1, in −1 … 1 with both ends reachable.
constexpr float white_noise(std::uint32_t draw) { return unit_value(draw) * 2.0f - 1.0f; }

// The noise generator. Seeds are formed by OR-ing an odd constant in, so it never sits at 0.
struct Rng32 {
    std::uint32_t state = 1;

    // A draw is one step; the value read is the new state.
    std::uint32_t next() { return state = xorshift32(state); }
    float unit() { return unit_value(next()); }
    float noise() { return white_noise(next()); }
};

// The coefficient of a one-pole low-pass at `hz` for `rate`: 1 − e^(−2π·hz/rate).
float one_pole_coeff(float hz, float rate = kSfxRate);

// y ← y + (x − y)·a. A high-pass is the input minus this.
struct OnePole {
    float a = 0.0f;
    float y = 0.0f;
    float operator()(float x) { return y = y + (x - y) * a; }
};

// F of the state-variable filter at centre `hz`: 2·sin(π·hz/rate).
float svf_coeff(float hz, float rate = kSfxRate);

// The two-integrator state-variable filter; the band output is the result, low the second state.
struct Svf {
    float low = 0.0f;
    float band = 0.0f;
    float operator()(float x, float f, float damping) {
        band = band + f * (x - low - damping * band);
        low = low + f * band;
        return band;
    }
};

// A never-wrapped phase accumulator; the phase advances before it is read.
struct Saw {
    float phase = 0.0f;
    float operator()(float hz, float rate = kSfxRate) {
        phase = phase + hz / rate;
        return (phase - std::trunc(phase)) * 2.0f - 1.0f;
    }
};

// AD(t; A, τ): linear attack to 1 over A, then e^(−(t − A)/τ).
float attack_decay(float t, float attack, float tau);
// G(t; A, D, R): linear attack over A and a linear release that reaches 0 at D.
float gate(float t, float attack, float end, float release);

// The largest absolute sample, NaN skipped; 0 for an empty buffer.
float peak_of(std::span<const float> buf);
// Scales so the largest absolute sample (NaN skipped, floored at 1e-6) lands on `target`.
void scale_to_peak(std::span<float> buf, float target);
// tanh(x / peak · 0.8), the peak taken as for scale_to_peak.
void soft_clip(std::span<float> buf);
// The same with another drive in place of 0.8.
void soft_clip(std::span<float> buf, float drive);
// After soft_clip: one gain that brings the RMS to 0.15 unless the peak would pass 0.95.
void fit_loudness(std::span<float> buf);
// Linear fades of `len` samples at both ends; the first and last samples become 0.
void edge_fades(std::span<float> buf, std::size_t len);

// 440 · 2^((m − 69)/12).
float note_hz(float midi);

// The string's delay D in samples at 22050 Hz and its delay line's whole length N.
struct PluckTuning {
    float delay = 0.0f;
    std::size_t length = 0;
};
PluckTuning pluck_tuning(float hz);

// A plucked string at 22050 Hz: a tuned delay line of filtered noise that averages and damps
// itself, with an all-pass for the fractional delay.
std::vector<float> pluck(float hz, float seconds, float brightness, std::uint32_t seed);

// The finishing chain of every one-shot at 44100 Hz: two cascaded low-passes, peak 1, a tanh
// soft clip onto ±gain and short fades (3 ms in, 12 ms out) so it starts and ends on 0.
void finish_oneshot(std::vector<float>& buf, float cutoff_hz, float gain);

// Twice the rate by linear interpolation, the last sample's partner being the first.
std::vector<float> upsample2(std::span<const float> src);

// Adds voice·g into song from floor(t0·22050); what would fall past the end is dropped.
void mix_at(std::vector<float>& song, std::span<const float> voice, float t0, float gain);

// Cross-fades the last 2000 samples into the first and drops them, so the end runs on into
// the start. A buffer of 2000 samples or fewer has nothing left to loop and ends up empty.
void loop_crossfade(std::vector<float>& buf);

// The note a diatonic third below `note` in `scale` (pitch classes 0 … 11).
float third_below(float note, std::span<const std::int32_t> scale);

// A seamless bed of filtered noise at 44100 Hz (a low-pass, or a fixed band around 1150 Hz
// when `band`), with an optional slow swell; samples(seconds·44100) − 2000 long, peak 0.7.
std::vector<float> render_noise_loop(float cutoff_hz, bool band, float seconds, float wobble_hz, std::uint32_t seed);
// Fire: a crackle that grows denser, a falling groan and a late low thump; 1.2 s, peak 0.8.
std::vector<float> render_crack_thud(std::uint32_t seed);
// Noise through a resonant band that sweeps from low_hz up to high_hz and back; peak 0.7.
std::vector<float> render_noise_sweep(float low_hz, float high_hz, float seconds, float resonance, std::uint32_t seed);

}  // namespace audio
