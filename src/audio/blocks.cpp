#include "audio/blocks.h"

#include <algorithm>

#include "engine/numeric.h"

namespace audio {
namespace {

constexpr float kPeakFloor = 1e-6f;
constexpr std::size_t kCrossfade = 2000;

}  // namespace

float peak_of(std::span<const float> buf) {
    float peak = 0.0f;
    for (float x : buf) {
        const float a = std::fabs(x);
        if (a > peak) peak = a;  // NaN compares false, so it never becomes the peak
    }
    return peak;
}

std::uint64_t samples(float x) { return eng::saturating_cast<std::uint64_t>(x); }

float one_pole_coeff(float hz, float rate) { return 1.0f - std::exp(-kTwoPi * hz / rate); }

float svf_coeff(float hz, float rate) { return 2.0f * std::sin(kPi * hz / rate); }

float attack_decay(float t, float attack, float tau) {
    return t < attack ? t / attack : std::exp(-(t - attack) / tau);
}

float gate(float t, float attack, float end, float release) {
    // 1 first, so a zero attack (0/0 at t = 0) reads as fully open.
    return std::min(1.0f, t / attack) * std::min(1.0f, std::max(0.0f, (end - t) / release));
}

void scale_to_peak(std::span<float> buf, float target) {
    const float divisor = std::max(peak_of(buf), kPeakFloor);
    for (float& x : buf) x = x / divisor * target;
}

void soft_clip(std::span<float> buf) { soft_clip(buf, 0.8f); }

void soft_clip(std::span<float> buf, float drive) {
    const float peak = std::max(peak_of(buf), kPeakFloor);
    for (float& x : buf) x = std::tanh(x / peak * drive);
}

void fit_loudness(std::span<float> buf) {
    if (buf.empty()) return;
    // In index order: a reordered sum changes the gain in its last bits.
    float sum = 0.0f;
    for (float x : buf) sum += x * x;
    const float rms = std::sqrt(sum / static_cast<float>(buf.size()));
    const float by_rms = 0.15f / std::max(rms, kPeakFloor);
    const float by_peak = 0.95f / std::max(peak_of(buf), kPeakFloor);
    // std::min keeps its first operand when either is NaN.
    const float gain = std::min(by_rms, by_peak);
    for (float& x : buf) x *= gain;
}

void edge_fades(std::span<float> buf, std::size_t len) {
    const std::size_t n = buf.size();
    const float l = static_cast<float>(len);
    for (std::size_t k = 0; k < std::min(len, n); ++k) {
        const float f = static_cast<float>(k) / l;
        buf[k] *= f;
        buf[n - 1 - k] *= f;
    }
}

float note_hz(float midi) { return 440.0f * std::exp2((midi - 69.0f) / 12.0f); }

PluckTuning pluck_tuning(float hz) {
    const float delay = std::max(kSongRate / hz - 0.5f, 2.2f);
    return {delay, std::max<std::size_t>(eng::saturating_cast<std::size_t>(std::floor(delay - 0.1f)), 2)};
}

std::vector<float> pluck(float hz, float seconds, float brightness, std::uint32_t seed) {
    const auto [delay, n] = pluck_tuning(hz);
    const float frac = delay - static_cast<float>(n);
    const float c = (1.0f - frac) / (1.0f + frac);

    std::vector<float> line(n);
    Rng32 rng{seed | 1u};
    const float smooth = 0.2f + 0.8f * brightness;
    float y = 0.0f;
    for (float& s : line) {
        y = y + (rng.noise() - y) * smooth;
        s = y;
    }

    const float loss = std::exp(-1.0f / (0.9f * hz));
    std::vector<float> out(samples(seconds * kSongRate));
    std::size_t i = 0;
    float prev = 0.0f, ap = 0.0f;
    for (float& o : out) {
        const std::size_t next = i + 1 == n ? 0 : i + 1;
        const float v = line[i];
        const float w = 0.5f * (line[next] + v) * loss;
        ap = prev + c * w - c * ap;
        line[i] = ap;
        o = v;
        i = next;
        prev = w;
    }
    edge_fades(out, std::min<std::size_t>(out.size(), 88));
    return out;
}

void finish_oneshot(std::vector<float>& buf, float cutoff_hz, float gain) {
    if (buf.empty()) return;
    const float a1 = 1.0f - std::exp(-kTwoPi * cutoff_hz / kSfxRate);
    const float a2 = 1.0f - std::exp(-kTwoPi * 1.4f * cutoff_hz / kSfxRate);
    float y1 = 0.0f, y2 = 0.0f;
    for (float& x : buf) {
        y1 = y1 + (x - y1) * a1;
        y2 = y2 + (y1 - y2) * a2;
        x = y2;
    }
    scale_to_peak(buf, 1.0f);
    // tanh(1.6) in f32, so that ±1 lands exactly on ±gain.
    constexpr float kTanh16 = 0.9216685f;
    for (float& x : buf) x = std::tanh(1.6f * x) / kTanh16 * gain;

    const std::size_t n = buf.size();
    for (std::size_t k = 0; k <= std::min<std::size_t>(n - 1, 131); ++k) buf[k] *= static_cast<float>(k) / 132.0f;
    for (std::size_t k = 0; k < std::min<std::size_t>(n, 529); ++k)
        buf[n - 1 - k] *= static_cast<float>(k) / 529.0f;
}

std::vector<float> upsample2(std::span<const float> src) {
    const std::size_t n = src.size();
    std::vector<float> out(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const float partner = src[i + 1 == n ? 0 : i + 1];
        out[2 * i] = src[i];
        out[2 * i + 1] = (src[i] + partner) * 0.5f;
    }
    return out;
}

void mix_at(std::vector<float>& song, std::span<const float> voice, float t0, float gain) {
    const std::uint64_t start = samples(t0 * kSongRate);
    if (start >= song.size()) return;
    const std::size_t count = std::min<std::size_t>(voice.size(), song.size() - start);
    float* out = song.data() + start;
    for (std::size_t k = 0; k < count; ++k) out[k] = out[k] + voice[k] * gain;
}

void loop_crossfade(std::vector<float>& buf) {
    const std::size_t n = buf.size();
    if (n <= kCrossfade) {
        buf.clear();
        return;
    }
    // Reads run ahead of writes (n − 2000 + j > j), so in place is exact.
    for (std::size_t j = 0; j < kCrossfade; ++j) {
        const float f = static_cast<float>(j) / 2000.0f;
        buf[j] = (1.0f - f) * buf[n - kCrossfade + j] + f * buf[j];
    }
    buf.resize(n - kCrossfade);
}

float third_below(float note, std::span<const std::int32_t> scale) {
    const std::int32_t r = eng::round_to<std::int32_t>(note - 3.0f);
    std::int32_t pc = r % 12;
    if (pc < 0) pc += 12;
    return std::find(scale.begin(), scale.end(), pc) != scale.end() ? note - 3.0f : note - 4.0f;
}

std::vector<float> render_noise_loop(float cutoff_hz, bool band, float seconds, float wobble_hz, std::uint32_t seed) {
    std::vector<float> out(samples(seconds * kSfxRate));
    const float c = 1.0f - std::exp(cutoff_hz * -kTwoPi / kSfxRate);
    // The band form's centre is fixed at 1150 Hz with damping 1/3.
    constexpr float kBandF = 0.163664028f;
    Rng32 rng{seed};
    float y = 0.0f, low = 0.0f, bp = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kSfxRate;
        const float v = rng.noise();
        if (band) {
            bp = bp + kBandF * (bp / -3.0f + (v - low));
            low = low + bp * kBandF;
            y = bp;
        } else {
            y = y + (v - y) * c;
        }
        const float g = wobble_hz > 0.0f ? 0.7f + 0.3f * std::sin(t * kTwoPi * wobble_hz) : 1.0f;
        out[i] = y * g;
    }
    loop_crossfade(out);
    scale_to_peak(out, 0.7f);
    return out;
}

std::vector<float> render_crack_thud(std::uint32_t seed) {
    std::vector<float> out(52920);
    Rng32 rng{seed | 0x13u};
    OnePole lp{0.2996602f};  // 2500 Hz
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kSfxRate;
        // The second draw is taken only on a crack, so the draws' order hangs on the threshold.
        const float a = rng.noise();
        const float threshold = 0.93f - 0.05f * t;
        const float y = lp(a > threshold ? rng.noise() : 0.0f);
        const float crackle = attack_decay(t, 0.01f, 0.35f) * y * 3.0f;
        const float groan = std::sin(kTwoPi * (180.0f - 60.0f * t) * t) * attack_decay(t, 0.1f, 0.3f) * 0.25f;
        float thump = 0.0f;
        if (t > 0.85f) {
            const float u = t - 0.85f;
            thump = std::sin(u * 376.99112f) * attack_decay(u, 0.002f, 0.1f);  // 60 Hz
        }
        out[i] = crackle + groan + thump;
    }
    scale_to_peak(out, 0.8f);
    return out;
}

std::vector<float> render_noise_sweep(float low_hz, float high_hz, float seconds, float resonance, std::uint32_t seed) {
    std::vector<float> out(samples(kSfxRate * seconds));
    Rng32 rng{seed | 0xdu};
    float band = 0.0f, low = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float u = std::sin(static_cast<float>(i) / kSfxRate / seconds * kPi);
        const float fc = (high_hz - low_hz) * u + low_hz;
        const float f = 2.0f * std::sin(fc * kPi / kSfxRate);
        const float v = rng.noise();
        band = band + (v - low - band / resonance) * f;
        low = low + f * band;
        out[i] = u * band;
    }
    scale_to_peak(out, 0.7f);
    return out;
}

}  // namespace audio
