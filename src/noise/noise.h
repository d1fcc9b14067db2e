#pragma once
// Pure noise and maths functions and the random generator shared by the whole game.
// Nothing hidden: the same arguments (or generator state) give the same result on every
// run and every thread, which the seeded world relies on.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

// The 32-bit integer mixer behind the noise lattices and the procedural choices along roads.
constexpr std::uint32_t mix32(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// The game's one SplitMix64 generator. The state is used as given: a caller that wants its
// seed scrambled first does that itself. Equal states give equal draws on every thread.
struct SplitMix64 {
    std::uint64_t state = 0;

    std::uint64_t next_u64() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 24 bits over 2^24: [0, 1), exact in a float.
    float next_unit() { return static_cast<float>(next_u64() >> 40) * (1.0f / 16777216.0f); }
};

// x clamped to [0, 1], then x^2 (3 - 2x).
inline float smoothstep(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// `value` moved toward `target` by at most `max_step` (rate times the frame's step), landing
// exactly on the target rather than past it.
inline float ease_toward(float value, float target, float max_step) {
    if (std::abs(target - value) <= max_step) return target;
    return target > value ? value + max_step : value - max_step;
}

// The quintic fade between lattice corners.
inline float noise_fade(float t) { return (t * t * t) * (t * (6.0f * t - 15.0f) + 10.0f); }

// Gradient noise on the unit lattice, roughly -1..1; exactly 0 at lattice points.
float noise2(float x, float y, std::uint32_t seed);

// Fractal sum of noise2; octave i uses seed + 1013 i. Zero octaves give NaN.
float fbm2(float x, float y, std::uint32_t octaves, float lacunarity, float gain, std::uint32_t seed);

// noise2 along one line of constant y, for callers that sweep x: the y half of the
// lattice is worked out once and the corner gradients are kept while x stays in one
// lattice cell. Gives noise2's results bit for bit.
class NoiseRow {
public:
    NoiseRow(float y, std::uint32_t seed);
    // The row y = 0 of seed 0, for arrays of rows set up afterwards.
    NoiseRow() : NoiseRow(0.0f, 0u) {}
    float at(float x) {
        const float x0 = std::floor(x);
        // A NaN x never matches, so it always takes the long way like noise2 does.
        if (!has_cell_ || !(x0 == cell_)) enter_cell(x0);
        const float fx = x - x0;
        const float fy = fy_;
        const float d00 = g00x_ * fx + g00y_ * fy;
        const float d10 = g10x_ * (fx - 1.0f) + g10y_ * fy;
        const float d01 = g01x_ * fx + g01y_ * (fy - 1.0f);
        const float d11 = g11x_ * (fx - 1.0f) + g11y_ * (fy - 1.0f);
        const float u = noise_fade(fx);
        const float a = d00 + (d10 - d00) * u;
        const float b = d01 + (d11 - d01) * u;
        return 1.414f * (a + (b - a) * v_);
    }

    // at() at four x, lane by lane the same operations: along a row the four usually
    // share one lattice cell, and then they run side by side.
    void at4(const float (&x)[4], float (&out)[4]);

private:
    void enter_cell(float x0);
    std::uint32_t r0_ = 0, r1_ = 0;
    float fy_ = 0.0f, v_ = 0.0f;
    float cell_ = 0.0f;  // floor of the x the gradients are for
    float g00x_ = 0.0f, g00y_ = 0.0f, g10x_ = 0.0f, g10y_ = 0.0f;
    float g01x_ = 0.0f, g01y_ = 0.0f, g11x_ = 0.0f, g11y_ = 0.0f;
    bool has_cell_ = false;
};

// fbm2 along one line of constant y: each octave a NoiseRow, its frequency, weight and
// the weights' total worked out once in fbm2's order. Gives fbm2's results bit for bit.
class FbmRow {
public:
    static constexpr std::uint32_t max_octaves = 8;
    // At most max_octaves octaves; more are not kept.
    FbmRow(float y, std::uint32_t octaves, float lacunarity, float gain, std::uint32_t seed);
    float at(float x) {
        float sum = 0.0f;
        for (std::uint32_t i = 0; i < octaves_; ++i) sum += amplitude_[i] * rows_[i].at(x * frequency_[i]);
        return sum / total_;
    }
    // at() at four x.
    void at4(const float (&x)[4], float (&out)[4]) {
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (std::uint32_t i = 0; i < octaves_; ++i) {
            const float xf[4] = {x[0] * frequency_[i], x[1] * frequency_[i], x[2] * frequency_[i],
                                 x[3] * frequency_[i]};
            float n[4];
            rows_[i].at4(xf, n);
            for (int l = 0; l < 4; ++l) sum[l] += amplitude_[i] * n[l];
        }
        for (int l = 0; l < 4; ++l) out[l] = sum[l] / total_;
    }

private:
    std::uint32_t octaves_ = 0;
    float total_ = 0.0f;
    float amplitude_[max_octaves] = {};
    float frequency_[max_octaves] = {};
    NoiseRow rows_[max_octaves];
};

// 0xRRGGBB read as sRGB, returned as linear RGBA with alpha 1.
glm::vec4 color_from_hex(std::uint32_t rgb);

// 1234567 -> "1,234,567"; the most negative value included.
std::string format_thousands(std::int64_t n);

// The rotation whose forward (-Z) looks along `direction` with up as near +Y as it can be.
glm::quat look_rotation(glm::vec3 direction);
