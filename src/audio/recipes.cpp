// The seeded recipes: impacts, glass, the explosion, horns, the moo, jingles, thumps, the
// ting, the splash, the glitch, the gull, the jet and the babble. Every product is single
// precision, in the order written, so the samples are the same on every start.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/recipes.h"
#include "engine/numeric.h"

namespace audio {
namespace {

float recipes_time_at(std::size_t i) { return static_cast<float>(i) / kSfxRate; }

}  // namespace

std::vector<float> synth_smash(std::uint32_t seed, bool long_form) {
    const std::size_t n = long_form ? samples(1.3f * kSfxRate) : samples(0.55f * kSfxRate);
    const float thump_hz = long_form ? 55.0f : 90.0f;
    const float thump_decay = long_form ? 0.18f : 0.06f;
    const float noise_coeff = long_form ? 0.14505953f : 0.28961062f;  // 1100 or 2400 Hz
    const float noise_decay = long_form ? 0.25f : 0.09f;
    const float crackle_decay = long_form ? 0.5f : 0.2f;
    std::array<float, 6> freq{}, tau{};
    for (int k = 0; k < 6; ++k) {
        freq[k] = 280.0f + std::fmod(37.0f * static_cast<float>(seed) + 411.0f * static_cast<float>(k), 1900.0f);
        tau[k] = 0.08f + 0.04f * static_cast<float>(k);
    }
    std::vector<float> out(n, 0.0f);
    Rng32 rng{seed | 1u};
    float noise_y = 0.0f, crackle_y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float x = rng.noise();
        const float impulse = rng.noise() > 0.995f - 0.002f * t ? 0.8f * rng.noise() : 0.0f;
        float partials = 0.0f;
        float thump_gain;
        if (t < 0.001f) {
            const float rise = t / 0.001f;
            for (int k = 0; k < 6; ++k) partials += rise * std::sin(kTwoPi * freq[k] * t);
            thump_gain = rise;
        } else {
            for (int k = 0; k < 6; ++k) partials += std::exp(-(t - 0.001f) / tau[k]) * std::sin(kTwoPi * freq[k] * t);
            thump_gain = std::exp(-(t - 0.001f) / thump_decay);
        }
        partials = 0.25f * partials;
        const float thump = std::sin(kTwoPi * thump_hz * t * (1.0f - 0.5f * t));
        noise_y = noise_y + (x - noise_y) * noise_coeff;
        crackle_y = crackle_y + (impulse - crackle_y) * 0.3478154f;  // 3000 Hz
        const float body = noise_y * attack_decay(t, 0.002f, noise_decay);
        const float crackle = crackle_y * attack_decay(t, 0.05f, crackle_decay);
        out[i] = 0.6f * partials + 1.3f * thump * thump_gain + 1.2f * body + 1.5f * crackle;
    }
    scale_to_peak(out, 0.95f);
    return out;
}

std::vector<float> synth_glass(std::uint32_t seed) {
    constexpr int kGrains = 40;
    const std::size_t n = samples(1.0f * kSfxRate);
    struct Grain {
        float start, freq, amp;
    };
    Rng32 rng{seed | 7u};
    std::array<Grain, kGrains> grains{};
    for (Grain& g : grains) {
        const float u = rng.unit();
        g.start = 0.7f * (u * u);
        g.freq = 1600.0f + 2600.0f * rng.unit();
        g.amp = 0.3f + 0.7f * rng.unit();
    }
    std::vector<float> out(n, 0.0f);
    float y = 0.0f, previous = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float x = rng.noise();
        y = 0.9f * (y + x - previous);
        previous = x;
        float s = 0.8f * y * attack_decay(t, 0.001f, 0.08f);
        for (const Grain& g : grains) {
            if (t < g.start) continue;
            const float age = t - g.start;
            s += 0.3f * g.amp * std::sin(kTwoPi * g.freq * age) * std::exp(-age / 0.05f);
        }
        out[i] = s;
    }
    scale_to_peak(out, 0.8f);
    return out;
}

std::vector<float> synth_explosion(std::uint32_t seed) {
    const std::size_t n = samples(2.6f * kSfxRate);
    std::vector<float> out(n, 0.0f);
    Rng32 rng{seed | 3u};
    float rumble_y = 0.0f, crackle_y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float x = rng.noise();
        const float impulse = rng.noise() > 0.97f ? rng.noise() : 0.0f;
        const float cutoff = 900.0f * std::exp(-2.5f * t) + 90.0f;
        const float c = 1.0f - std::exp(-kTwoPi * cutoff / kSfxRate);
        rumble_y = rumble_y + (x - rumble_y) * c;
        crackle_y = crackle_y + (impulse - crackle_y) * 0.43441993f;  // 4000 Hz
        const float rumble = rumble_y * attack_decay(t, 0.004f, 0.7f);
        const float boom = std::sin(kTwoPi * 42.0f * t * (1.0f - 0.3f * t)) * attack_decay(t, 0.002f, 0.35f);
        const float crackle = crackle_y * attack_decay(t, 0.1f, 0.6f);
        out[i] = 2.0f * crackle + 1.4f * boom + 2.2f * rumble;
    }
    scale_to_peak(out, 1.0f);
    return out;
}

std::vector<float> synth_dyad(float low_hz, float high_hz, float seconds) {
    const std::size_t n = samples(kSfxRate * seconds);
    std::vector<float> out(n, 0.0f);
    auto voice = [](float f, float t) {
        return std::sin(kTwoPi * f * t) + 0.28f * std::sin(kTwoPi * (3.0f * f) * t) +
               0.1f * std::sin(kTwoPi * (5.0f * f) * t);
    };
    float y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float x = voice(low_hz, t) + 0.8f * voice(high_hz, t);
        y = y + (x - y) * 0.19242054f;  // 1500 Hz
        out[i] = gate(t, 0.02f, seconds, 0.05f) * y;
    }
    scale_to_peak(out, 0.7f);
    return out;
}

std::vector<float> synth_moo(std::uint32_t seed) {
    const std::size_t n = samples(1.4f * kSfxRate);
    const float base = 105.0f + 4.0f * static_cast<float>(seed % 7u);
    std::vector<float> out(n, 0.0f);
    Rng32 rng{seed | 11u};
    Saw saw;
    Svf first, second;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float d = t / 1.4f;
        const float pitch = base * (1.0f + 0.25f * std::min(3.0f * d, 1.0f) - 0.35f * std::max(d - 0.4f, 0.0f));
        const float source = saw(pitch) + 0.05f * rng.noise();
        const float centre = 500.0f + 350.0f * std::min(3.2f * d, 1.0f) - 250.0f * std::max(d - 0.5f, 0.0f);
        const float b1 = first(source, svf_coeff(centre), 0.25f);
        const float b2 = second(source, svf_coeff(0.8f * centre + 1100.0f), 1.0f / 6.0f);
        out[i] = gate(t, 0.12f, 1.4f, 0.35f) * (b1 + 0.5f * b2);
    }
    scale_to_peak(out, 0.8f);
    return out;
}

std::vector<float> synth_notes(std::span<const Note> notes, float seconds, float overtones) {
    const std::size_t n = samples(kSfxRate * seconds);
    std::vector<float> out(n, 0.0f);
    const float second_weight = 0.5f * overtones;
    const float third_weight = 0.2f * overtones;
    // Note by note: each sample still gets its notes' values added in table order.
    for (const Note& note : notes) {
        const float end = note.start + 3.0f * note.decay;
        const float decay = std::max(note.decay, 0.00001f);
        const float first_index = std::max(std::floor(note.start * kSfxRate) - 1.0f, 0.0f);
        for (std::size_t i = samples(first_index); i < n; ++i) {
            const float t = recipes_time_at(i);
            if (t >= end) break;
            if (t < note.start) continue;
            const float o = t - note.start;
            const float tone = std::sin(kTwoPi * note.freq * o) + second_weight * std::sin(kTwoPi * (2.0f * note.freq) * o) +
                               third_weight * std::sin(kTwoPi * (3.0f * note.freq) * o);
            out[i] += attack_decay(o, 0.004f, decay) * tone;
        }
    }
    scale_to_peak(out, 0.7f);
    edge_fades(out, std::min<std::size_t>(n / 2, 220));
    return out;
}

std::vector<float> synth_thump(float base_hz, float seconds, float noise_gain, std::uint32_t seed) {
    const std::size_t n = samples(kSfxRate * seconds);
    const float tone_decay = std::max(0.3f * seconds, 0.00001f);
    std::vector<float> out(n, 0.0f);
    Rng32 rng{seed | 5u};
    float y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float tone = std::sin(kTwoPi * base_hz * t * (1.0f + 2.5f * std::exp(-40.0f * t))) *
                           attack_decay(t, 0.001f, tone_decay);
        y = y + (rng.noise() - y) * 0.3478154f;  // 3000 Hz
        out[i] = noise_gain * (y * attack_decay(t, 0.0005f, 0.015f)) + tone;
    }
    scale_to_peak(out, 0.9f);
    return out;
}

std::vector<float> synth_ting(std::uint32_t seed) {
    const std::size_t n = samples(0.25f * kSfxRate);
    const float f = 1050.0f + 90.0f * static_cast<float>(seed % 5u);
    std::vector<float> out(n, 0.0f);
    Rng32 rng{seed | 9u};
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float click = 0.3f * rng.noise() * attack_decay(t, 0.001f, 0.008f);
        out[i] = click + std::sin(kTwoPi * f * t) * attack_decay(t, 0.002f, 0.05f) +
                 0.35f * std::sin(kTwoPi * (1.83f * f) * t) * attack_decay(t, 0.002f, 0.03f);
    }
    scale_to_peak(out, 0.6f);
    return out;
}

std::vector<float> synth_splash(std::uint32_t seed) {
    const std::size_t n = samples(1.1f * kSfxRate);
    std::vector<float> out(n, 0.0f);
    Rng32 bed{seed | 17u};
    float low = 0.0f, hiss_low = 0.0f;
    Svf body_filter;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float x = bed.noise();
        low = low + (x - low) * 0.036365986f;             // 260 Hz
        hiss_low = hiss_low + (x - hiss_low) * 0.3661372f;  // 3200 Hz
        const float thump = 3.2f * low * attack_decay(t, 0.002f, 0.05f);
        const float hiss = 1.2f * (x - hiss_low) * attack_decay(t, 0.004f, 0.13f);
        const float band = body_filter(x, svf_coeff(1400.0f - 500.0f * t), 1.0f / 1.4f);
        const float flutter = 0.55f + 0.45f * std::abs(std::cos(17.0f * t) * std::sin(41.0f * t));
        const float body = 1.4f * band * attack_decay(t, 0.02f, 0.38f) * flutter;
        out[i] = body + thump + hiss;
    }

    Rng32 drops{seed ^ 2827u};
    for (int b = 0; b < 28; ++b) {
        const float start = 0.03f + 0.8f * std::pow(drops.unit(), 1.7f);
        const float f0 = 380.0f + 950.0f * drops.unit();
        const float length = 0.025f + 0.05f * drops.unit();
        const float amp = 0.45f * std::max(1.0f - start, 0.15f);
        const std::size_t first = samples(kSfxRate * start);
        const std::size_t count = samples(std::floor(kSfxRate * length));
        float phase = 0.0f;
        for (std::size_t k = 0; k < count && first + k < n; ++k) {
            const float tau = recipes_time_at(k);
            phase = phase + kTwoPi * f0 * (1.0f + 1.3f * tau / length) / kSfxRate;
            out[first + k] += std::min(tau / 0.002f, 1.0f) * std::exp(-tau / (0.4f * length)) * amp * std::sin(phase);
        }
    }
    for (int d = 0; d < 40; ++d) {
        const float start = 0.12f + 0.7f * drops.unit();
        const float amp = 0.25f * drops.unit();
        const float f = 2600.0f + 2400.0f * drops.unit();
        const std::size_t first = samples(kSfxRate * start);
        for (std::size_t k = 0; k < 264 && first + k < n; ++k) {
            const float tau = recipes_time_at(k);
            out[first + k] += amp * std::sin(kTwoPi * f * tau) * std::exp(-tau / 0.0015f);
        }
    }
    scale_to_peak(out, 0.8f);
    return out;
}

std::vector<float> synth_glitch(std::uint32_t seed) {
    constexpr std::size_t n = 22050;
    std::vector<float> out(n, 0.0f);
    Rng32 rng{seed | 23u};
    for (std::size_t begin = 0; begin < n;) {
        // A noise value of exactly 1 makes a kind 4, which plays as the gated sine.
        const int kind = std::min(eng::saturating_cast<int>(std::floor(4.0f * std::abs(rng.noise()))), 3);
        const float freq = 180.0f + 2600.0f * std::abs(rng.noise());
        const std::size_t hold = samples(std::floor(40.0f * std::abs(rng.noise()))) + 2;
        const std::size_t length = 1543 + samples(std::floor(1543.0f * std::abs(rng.noise())));
        const std::size_t end = std::min(begin + length, n);
        float level = 0.0f;
        for (std::size_t i = begin; i < end; ++i) {
            const float tau = recipes_time_at(i - begin);
            switch (kind) {
                case 0: {
                    const float s = std::sin(kTwoPi * freq * tau);
                    out[i] = 0.35f * (s >= 0.0f ? 1.0f : -1.0f) + 0.25f * s;
                    break;
                }
                case 1:
                    if ((i - begin) % hold == 0) level = std::round(4.0f * rng.noise()) / 4.0f;
                    out[i] = level;
                    break;
                case 2:
                    break;
                default:
                    if (std::floor(60.0f * tau) == 0.0f) out[i] = std::sin(kTwoPi * freq * tau);
                    break;
            }
        }
        begin = end;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float u = static_cast<float>(i) / 22050.0f;
        out[i] *= 1.0f - u * u * u;
    }
    edge_fades(out, 176);
    scale_to_peak(out, 0.5f);
    return out;
}

std::vector<float> synth_chirps(std::uint32_t seed) {
    const std::size_t n = samples(0.9f * kSfxRate);
    const float period = seed % 2u == 0 ? 0.9f / 2.0f : 0.9f / 3.0f;
    const float offset = 30.0f * static_cast<float>(seed % 5u);
    std::vector<float> out(n, 0.0f);
    Rng32 rng{seed | 5u};
    Saw saw;
    Svf filter;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        const float m = std::floor(t / period);
        const float g = (t - m * period) / period;
        const float sweep = g < 0.25f ? 4.0f * g : 1.0f - (g - 0.25f) / 0.75f;
        const float pitch = 900.0f + offset + 700.0f * sweep;
        const float source = saw(pitch) + 0.1f * rng.noise();
        const float band = filter(source, svf_coeff((1.0f - g) * 600.0f + 1800.0f), 1.0f / 3.0f);
        out[i] = (1.0f - 0.15f * m) * std::min(g / 0.08f, 1.0f) * std::min(1.0f, std::max(0.0f, (1.0f - g) / 0.3f)) *
                 band;
    }
    scale_to_peak(out, 0.6f);
    return out;
}

std::vector<float> synth_noise_loop() {
    constexpr std::size_t n = 44100;
    std::vector<float> out(n, 0.0f);
    Rng32 rng{4321u};
    float low = 0.0f;
    Svf band;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = recipes_time_at(i);
        low = low + (rng.noise() - low) * 0.15715402f;       // 1200 Hz
        const float b = band(rng.noise(), 0.35430974f, 0.5f);  // 2500 Hz
        out[i] = 1.4f * low + 0.6f * b + 0.12f * std::sin(kTwoPi * 880.0f * t) + 0.06f * std::sin(kTwoPi * 1320.0f * t);
    }
    loop_crossfade(out);
    scale_to_peak(out, 0.7f);
    return out;
}

std::vector<float> synth_babble(std::uint32_t seed) {
    struct Syllable {
        float start, length, pitch;
        int vowel;
    };
    static constexpr std::array<std::array<float, 2>, 6> kFormants{
        {{730.0f, 1090.0f}, {530.0f, 1840.0f}, {270.0f, 2290.0f}, {570.0f, 840.0f}, {300.0f, 870.0f}, {660.0f, 1720.0f}}};
    Rng32 rng{(seed * 2654435761u) | 3u};
    const std::uint32_t extra = seed & 3u;
    const int count = static_cast<int>(extra) + 5;
    const bool question = seed % 3u == 0;
    std::vector<Syllable> plan;
    plan.reserve(static_cast<std::size_t>(count));
    float start = 0.01f;
    for (int i = 0; i < count; ++i) {
        const float length = 0.06f + 0.05f * rng.unit();
        const float g = static_cast<float>(i) / static_cast<float>(extra | 4u);
        const float contour = question ? 1.0f + 0.28f * (g * g) : 1.08f - 0.16f * g;
        const float jitter = 1.0f + 0.07f * rng.noise();
        const int vowel = static_cast<int>(std::floor(5.99f * rng.unit()));
        const float gap = rng.unit();
        plan.push_back({start, length, 190.0f * jitter * contour, vowel});
        start = start + (length + 0.012f + 0.022f * gap);
    }
    const std::size_t n = samples(std::floor(kSfxRate * (start + 0.05f)));
    std::vector<float> out(n, 0.0f);
    Saw saw;
    Svf first, second;
    for (const Syllable& s : plan) {
        const float f1 = svf_coeff(kFormants[static_cast<std::size_t>(s.vowel)][0]);
        const float f2 = svf_coeff(kFormants[static_cast<std::size_t>(s.vowel)][1]);
        const std::size_t end = std::min(samples(std::floor(kSfxRate * (s.start + s.length))), n);
        for (std::size_t i = samples(std::floor(kSfxRate * s.start)); i < end; ++i) {
            const float tau = recipes_time_at(i) - s.start;
            const float source = saw(s.pitch) + 0.04f * rng.noise();
            const float b1 = first(source, f1, 1.0f / 5.0f);
            const float b2 = second(source, f2, 1.0f / 7.0f);
            out[i] += gate(tau, 0.008f, s.length, 0.025f) * (b1 + 0.6f * b2);
        }
    }
    scale_to_peak(out, 0.7f);
    return out;
}

}  // namespace audio
