// The held loops made from shaped noise and plucked strings: the rotor, the fountain and the
// busker's guitar. Each is written so that playing it again and again has no seam.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/recipes.h"

namespace audio {
namespace {

float time_at(std::size_t i) { return static_cast<float>(i) / kSfxRate; }

constexpr std::size_t kFountainMade = 97020;  // 2.2 s
constexpr std::size_t kFountainFold = 3000;

constexpr std::size_t kBuskerLength = 423360;  // 16 beats of 0.6 s
constexpr std::size_t kPluckSteps = 79380;     // 1.8 s
constexpr std::array<std::array<float, 4>, 4> kBuskerChords{{
    {130.81f, 196.0f, 261.63f, 329.63f},  // C
    {110.0f, 164.81f, 220.0f, 261.63f},   // A minor
    {87.31f, 130.81f, 174.61f, 220.0f},   // F
    {98.0f, 146.83f, 196.0f, 246.94f},    // G
}};
constexpr std::array<int, 8> kBuskerSteps{0, 1, 2, 3, 1, 2, 3, 2};

}  // namespace

std::vector<float> render_rotor_loop() {
    constexpr std::size_t n = 16036;  // four cycles of the 11 Hz pulse
    std::vector<float> out(n, 0.0f);
    Rng32 rng{4242u};
    float y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = time_at(i);
        const float hum = std::sin(t * 414.69025f);  // 66 Hz
        float gate = std::max(std::sin(t * 69.11504f), 0.0f);  // 11 Hz
        gate = gate * gate;
        gate = gate * gate;
        y = y + (rng.noise() - y) * 0.06875968f;  // 500 Hz
        out[i] = gate * hum * 0.5f + gate * y * 2.2f;
    }
    scale_to_peak(out, 0.55f);
    return out;
}

std::vector<Droplet> fountain_droplets(Rng32& rng, std::size_t length) {
    std::vector<Droplet> drops;
    std::size_t at = 0;
    for (;;) {
        const float n = rng.noise();
        at += samples(std::trunc(kSfxRate * (0.05f * (0.5f + 0.5f * n) + 0.012f)));
        if (at >= length) break;
        const float pitch = rng.noise();
        drops.push_back({at, (0.5f + 0.5f * pitch) * 1100.0f + 700.0f});
    }
    return drops;
}

std::vector<float> render_fountain_loop() {
    std::vector<float> out(kFountainMade, 0.0f);
    Rng32 rng{0xF00Du};
    constexpr float kHiss = 0.1991357f;  // 1400 Hz
    float rumble = 0.0f, hiss_band = 0.0f, hiss_low = 0.0f, wander = 0.0f, gurgle_band = 0.0f, gurgle_low = 0.0f;
    for (std::size_t i = 0; i < kFountainMade; ++i) {
        const float t = time_at(i);
        const float z1 = rng.noise();
        const float z2 = rng.noise();
        const float z3 = rng.noise();
        rumble = rumble + (z1 - rumble) * 0.06875968f;  // 500 Hz
        hiss_band = hiss_band + kHiss * ((z1 - hiss_low) - hiss_band / 0.6f);
        hiss_low = hiss_low + kHiss * hiss_band;
        wander = wander + (std::abs(z2) - wander) * 0.0025612712f;  // 18 Hz
        const float f2 = 2.0f * std::sin(kPi * (wander * 1400.0f + 900.0f) / kSfxRate);
        gurgle_band = gurgle_band + f2 * (gurgle_band / -3.0f + (z3 - gurgle_low));
        gurgle_low = gurgle_low + f2 * gurgle_band;
        out[i] = (0.5f * hiss_band + 0.8f * rumble) * (0.15f * std::sin(t * 2.8274333f) + 0.85f) +
                 0.5f * (gurgle_band * (2.0f * wander + 0.3f));
    }
    for (const Droplet& d : fountain_droplets(rng, kFountainMade)) {
        for (std::size_t j = 0; j < 1543 && d.start + j < kFountainMade; ++j) {
            const float tau = time_at(j);
            out[d.start + j] += std::sin(kTwoPi * (d.freq * tau + tau * (tau * (6.0f * d.freq)))) *
                                std::exp(tau / -0.008f) * 0.18f;
        }
    }
    // Fold the last stretch into the head, then drop it.
    const std::size_t kept = kFountainMade - kFountainFold;
    for (std::size_t k = 0; k < kFountainFold; ++k) {
        const float w = static_cast<float>(k) / static_cast<float>(kFountainFold);
        out[k] = out[k] * w + (1.0f - w) * out[kept + k];
    }
    out.resize(kept);
    scale_to_peak(out, 0.6f);
    return out;
}

std::size_t busker_pluck_start(int chord, int step) {
    const float swing = step % 2 == 1 ? 0.06f : 0.0f;
    const float beats = (static_cast<float>(step) * 0.5f + static_cast<float>(chord) * 4.0f) + swing;
    return samples(beats * 0.6f * kSfxRate);
}

std::vector<float> render_busker_loop() {
    std::vector<float> out(kBuskerLength, 0.0f);
    Rng32 rng{399266u};
    std::vector<float> line;
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 8; ++k) {
            const std::size_t start = busker_pluck_start(c, k);
            const int note = kBuskerSteps[static_cast<std::size_t>(k)];
            const float f = kBuskerChords[static_cast<std::size_t>(c)][static_cast<std::size_t>(note)];
            const float gain = note == 0 ? 0.55f : 0.32f;
            const std::size_t length = std::max<std::size_t>(samples(kSfxRate / f), 2);
            line.assign(length, 0.0f);
            for (float& v : line) v = rng.noise() * gain;
            for (std::size_t j = 1; j < length; ++j) line[j] = (line[j - 1] + line[j]) * 0.5f;
            // The tails of the last chord ring on into the start of the loop.
            std::size_t p = 0;
            for (std::size_t s = 0; s < kPluckSteps; ++s) {
                out[(start + s) % kBuskerLength] += line[p];
                const std::size_t next = p + 1 == length ? 0 : p + 1;
                line[p] = (line[p] + line[next]) * 0.5f * 0.9965f;
                p = next;
            }
        }
    }
    scale_to_peak(out, 0.6f);
    return out;
}

}  // namespace audio
