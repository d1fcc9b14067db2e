// The instrument voices. Every product is single precision and written in the order the
// sound was designed in: the songs' checksums pin these samples bit for bit.
#include "audio/voices.h"

#include <algorithm>
#include <cmath>

namespace audio {
namespace {

// A linear rise from 0 to 1 over `attack` seconds, then 1.
float rise(float t, float attack) { return std::min(t / attack, 1.0f); }

// 1 until `release` seconds before `end`, then a linear fall to 0 at `end`.
float fall(float t, float end, float release) { return std::min(1.0f, std::max(0.0f, (end - t) / release)); }

// A note's buffer, `at(i)` giving sample i, in index order so stateful voices can step.
template <typename F>
std::vector<float> render(std::size_t count, F&& at) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = at(i);
    return out;
}

std::size_t note_samples(float duration, float rate) { return samples(duration * rate); }

}  // namespace

std::vector<float> voice_brass(float duration, float freq, float brightness, float gain) {
    return render(note_samples(duration, kSongRate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / kSongRate;
        const float vibrato = 0.025f * rise(t, 0.3f) * std::sin(kTwoPi * 5.5f * t) * freq / 5.5f * 0.01f;
        const float psi = kTwoPi * freq * t + vibrato;
        const float w = (0.55f + 0.45f * rise(t, 0.04f)) * brightness;
        const float w2 = w * w;
        const float w3 = w2 * w;
        const float w4 = w3 * w;
        const float tone = std::sin(psi) + w * std::sin(2.0f * psi) + w2 * std::sin(3.0f * psi) +
                           w3 * std::sin(4.0f * psi) + w4 * std::sin(5.0f * psi);
        return gate(t, 0.03f, duration, 0.06f) * tone * gain;
    });
}

std::vector<float> voice_organ(float duration, float freq, Rng32& noise, float gain) {
    return render(note_samples(duration, kSongRate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / kSongRate;
        const float attack = rise(t, 0.02f);
        const float release = std::min(std::max((duration - t) / 0.05f, 0.0f), 1.0f);
        const float tremolo = 1.0f + 0.12f * std::sin(t * 37.699112f);
        const float w = kTwoPi * freq * t;
        const float tone =
            std::sin(w) + 0.5f * std::sin(2.0f * w) + 0.28f * std::sin(3.0f * w) + 0.12f * std::sin(4.0f * w);
        const float breath = noise.noise();
        return (tone + 0.03f * breath) * release * attack * tremolo * gain;
    });
}

std::vector<float> voice_piano(float rate, const PianoPartials& partials, float freq, Rng32& noise, float& filter,
                               float duration) {
    // m (1 + 0.0004 m^2): the stiff string's partials run sharp.
    constexpr std::array<float, 6> kStretch{1.0004f, 2.0032f, 3.0108f, 4.0256f, 5.05f, 6.0864f};
    // 1.4 m^-0.8: the higher the partial, the sooner it dies.
    constexpr std::array<float, 6> kDecay{1.4f, 0.80408883f, 0.5813411f, 0.46182775f, 0.3863243f, 0.3338928f};
    const float ring = std::clamp(220.0f / freq, 0.4f, 2.0f);
    std::array<float, 6> omega{}, tau{}, amp{};
    std::size_t heard = 0;
    // Partials above 9 kHz only fizz; the first one past it ends the sum.
    for (std::size_t m = 0; m < kStretch.size(); ++m) {
        const float fm = freq * kStretch[m];
        if (fm > 9000.0f) break;
        omega[heard] = kTwoPi * fm;
        tau[heard] = ring * kDecay[m];
        amp[heard] = partials[m];
        ++heard;
    }
    return render(note_samples(duration, rate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / rate;
        float sum = 0.0f;
        for (std::size_t m = 0; m < heard; ++m) sum += amp[m] * std::sin(omega[m] * t) * std::exp(-t / tau[m]);
        const float n = noise.noise();
        filter = filter + (n - filter) * 0.3f;
        const float release = t <= duration - 0.08f ? 1.0f : std::max(0.0f, (duration - t) / 0.08f);
        // The hammer's thud starts at full strength: no attack ramp on it.
        return (rise(t, 0.002f) * sum + 0.5f * std::exp(-t / 0.012f) * filter) * release;
    });
}

std::vector<float> voice_snare(Rng32& noise, float& filter, float length_factor, std::size_t first, std::size_t end) {
    // A length factor of 0 still decays, just at once.
    const float noise_tau = std::max(0.07f * length_factor, 0.00001f);
    return render(end > first ? end - first : 0, [&](std::size_t k) {
        const float t = static_cast<float>(first + k) / kSongRate;
        const float n = noise.noise();
        filter = filter + (n - filter) * 0.15715402f;
        float tone_env = t / 0.001f;
        float noise_env = tone_env;
        if (t >= 0.001f) {
            tone_env = std::exp(-(t - 0.001f) / 0.04f);
            noise_env = std::exp(-(t - 0.001f) / noise_tau);
        }
        return 0.5f * tone_env * std::sin(kTwoPi * 185.0f * t) + 0.9f * noise_env * (n - filter);
    });
}

std::vector<float> voice_pulse(float rate, bool vibrato, float& phase, float freq, float duty, float duration) {
    return render(note_samples(duration, rate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / rate;
        const float wobble = vibrato && t > 0.15f ? 1.0f + 0.012f * std::sin(kTwoPi * 7.0f * t) : 1.0f;
        phase = phase + wobble * freq / rate;
        phase = phase - std::trunc(phase);
        const float e = (1.0f - 0.3f * t / duration) * fall(t, duration, 0.01f) * rise(t, 0.003f);
        return phase < duty ? e : -e;
    });
}

std::vector<float> voice_sax(float rate, float& phase, float freq, Rng32& noise, float& filter, float duration) {
    return render(note_samples(duration, rate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / rate;
        const float vibrato = 0.005f * std::sin(kTwoPi * 4.8f * t) * std::clamp((t - 0.25f) / 0.3f, 0.0f, 1.0f);
        const float scoop = 1.0f - 0.04f * (1.0f - rise(t, 0.09f));
        phase = phase + (1.0f + vibrato) * kTwoPi * freq * scoop / rate;
        const float n = noise.noise();
        filter = filter + (n - filter) * 0.12f;
        const float breath = (0.06f + 0.25f * std::exp(-t / 0.08f)) * filter;
        return fall(t, duration, 0.1f) * rise(t, 0.05f) * ((std::sin(phase) + 0.18f * std::sin(2.0f * phase)) + breath);
    });
}

std::vector<float> voice_tremolo_piano(float rate, float freq, float duration) {
    const bool fourth = 4.0f * freq < 10000.0f;
    const bool tenth = 10.0f * freq < 10000.0f;
    const float omega = kTwoPi * freq;
    return render(note_samples(duration, rate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / rate;
        const float phi = omega * t;
        float e = std::exp(-t / 1.8f) * std::sin(phi);
        if (fourth) e += 0.3f * std::exp(-4.0f * t) * std::sin(4.0f * phi);
        if (tenth) e += 0.08f * std::exp(-t / 0.04f) * std::sin(10.0f * phi);
        const float tremolo = 1.0f - 0.18f * (0.5f + 0.5f * std::sin(kTwoPi * 5.5f * t));
        return fall(t, duration, 0.08f) * rise(t, 0.002f) * tremolo * e;
    });
}

std::vector<float> voice_fm_piano(float rate, float freq, float decay, float duration) {
    const bool clicks = 7.0f * freq < 10000.0f;
    const float omega = kTwoPi * freq;
    return render(note_samples(duration, rate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / rate;
        const float phi = omega * t;
        const float click = clicks ? 0.1f * std::exp(-t / 0.05f) * std::sin(7.0f * phi) : 0.0f;
        const float index = 1.2f * std::exp(-t / 0.16f) + 0.25f;
        const float carrier = std::sin(phi + index * std::sin(phi));
        return fall(t, duration, 0.06f) * rise(t, 0.003f) * std::exp(-t / decay) * (carrier + click);
    });
}

std::vector<float> voice_mallet(float rate, float freq, float decay, float duration) {
    const bool second = 3.93f * freq < 10000.0f;
    const bool third = 9.2f * freq < 10000.0f;
    const float omega = kTwoPi * freq;
    return render(note_samples(duration, rate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / rate;
        const float phi = omega * t;
        float e = std::exp(-t / decay) * std::sin(phi);
        if (second) e += 0.35f * std::exp(-t / 0.06f) * std::sin(3.93f * phi);
        if (third) e += 0.08f * std::exp(-t / 0.015f) * std::sin(9.2f * phi);
        return fall(t, duration, 0.03f) * rise(t, 0.0015f) * e;
    });
}

std::vector<float> voice_soft_lead(float rate, float& phase, float freq, Rng32& noise, float& filter, float duration) {
    return render(note_samples(duration, rate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / rate;
        const float vibrato = 1.0f + 0.006f * rise(t, 0.3f) * std::sin(kTwoPi * 5.2f * t);
        phase = phase + kTwoPi * freq * vibrato / rate;
        const float n = noise.noise();
        filter = filter + (n - filter) * 0.05f;
        const float s = std::sin(phase);
        return fall(t, duration, 0.08f) * rise(t, 0.04f) * (0.4f * filter + s + 0.15f * (s * s * s));
    });
}

std::vector<float> voice_bass_pluck(float rate, float freq, float duration) {
    const float omega = kTwoPi * freq;
    return render(note_samples(duration, rate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / rate;
        const float phi = omega * t;
        const float tone = std::sin(phi) + 0.3f * std::sin(2.0f * phi) + 0.08f * std::sin(3.0f * phi);
        return fall(t, duration, 0.03f) * tone * attack_decay(t, 0.006f, 0.45f);
    });
}

std::vector<float> hihat(Rng32& noise, float& filter, bool open, std::size_t first, std::size_t end) {
    const float tau = open ? 0.12f : 0.022f;
    return render(end > first ? end - first : 0, [&](std::size_t k) {
        const float t = static_cast<float>(first + k) / kSongRate;
        const float n = noise.noise();
        filter = filter + (n - filter) * 0.41807187f;
        return (n - filter) * attack_decay(t, 0.001f, tau);
    });
}

std::vector<float> kick(std::size_t count) {
    return render(count, [](std::size_t i) {
        const float t = static_cast<float>(i) / kSongRate;
        const float cycles = 2.8125f * (1.0f - std::exp(-32.0f * t)) + 48.0f * t;
        return std::sin(kTwoPi * cycles) * attack_decay(t, 0.001f, 0.14f);
    });
}

}  // namespace audio
