#include "noise/noise.h"

#include "engine/numeric.h"

#include <array>
#include <cmath>

namespace {

struct Grad {
    float x, y;
};

// cos/sin of k * 22.5 degrees, written out so the axis entries are exact zeros.
constexpr float c1 = 0.9238795f;
constexpr float s1 = 0.38268343f;
constexpr float c2 = 0.70710677f;
constexpr std::array<Grad, 16> gradients{{
    {1.0f, 0.0f}, {c1, s1}, {c2, c2}, {s1, c1}, {0.0f, 1.0f}, {-s1, c1}, {-c2, c2}, {-c1, s1},
    {-1.0f, 0.0f}, {-c1, -s1}, {-c2, -c2}, {-s1, -c1}, {0.0f, -1.0f}, {s1, -c1}, {c2, -c2}, {c1, -s1},
}};


float corner(std::uint32_t hash, float dx, float dy) {
    const Grad& g = gradients[hash & 15u];
    return g.x * dx + g.y * dy;
}

float fade(float t) { return noise_fade(t); }

float srgb_to_linear(float c) {
    if (c <= 0.04045f) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

float noise2(float x, float y, std::uint32_t seed) {
    const float x0 = std::floor(x);
    const float y0 = std::floor(y);
    const auto xi = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(x0));
    const auto yi = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(y0));
    const std::uint32_t s = seed * 0x9E3779B9u;
    const std::uint32_t hx0 = xi * 0x27D4EB2Du;
    const std::uint32_t hx1 = hx0 + 0x27D4EB2Du;
    const std::uint32_t r0 = mix32(yi + s);
    const std::uint32_t r1 = mix32(yi + s + 1u);
    const float fx = x - x0;
    const float fy = y - y0;
    const float d00 = corner(mix32(r0 ^ hx0), fx, fy);
    const float d10 = corner(mix32(r0 ^ hx1), fx - 1.0f, fy);
    const float d01 = corner(mix32(r1 ^ hx0), fx, fy - 1.0f);
    const float d11 = corner(mix32(r1 ^ hx1), fx - 1.0f, fy - 1.0f);
    const float u = fade(fx);
    const float v = fade(fy);
    const float a = d00 + (d10 - d00) * u;
    const float b = d01 + (d11 - d01) * u;
    return 1.414f * (a + (b - a) * v);
}

NoiseRow::NoiseRow(float y, std::uint32_t seed) {
    const float y0 = std::floor(y);
    const auto yi = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(y0));
    const std::uint32_t s = seed * 0x9E3779B9u;
    r0_ = mix32(yi + s);
    r1_ = mix32(yi + s + 1u);
    fy_ = y - y0;
    v_ = fade(fy_);
}

void NoiseRow::enter_cell(float x0) {
    const auto xi = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(x0));
    const std::uint32_t hx0 = xi * 0x27D4EB2Du;
    const std::uint32_t hx1 = hx0 + 0x27D4EB2Du;
    const Grad& g00 = gradients[mix32(r0_ ^ hx0) & 15u];
    const Grad& g10 = gradients[mix32(r0_ ^ hx1) & 15u];
    const Grad& g01 = gradients[mix32(r1_ ^ hx0) & 15u];
    const Grad& g11 = gradients[mix32(r1_ ^ hx1) & 15u];
    g00x_ = g00.x, g00y_ = g00.y, g10x_ = g10.x, g10y_ = g10.y;
    g01x_ = g01.x, g01y_ = g01.y, g11x_ = g11.x, g11y_ = g11.y;
    cell_ = x0;
    has_cell_ = true;
}

void NoiseRow::at4(const float (&x)[4], float (&out)[4]) {
    using Lanes = float __attribute__((vector_size(16)));
    const float x0 = std::floor(x[0]);
    // NaN never matches, so it takes at()'s way.
    if (!(std::floor(x[1]) == x0 && std::floor(x[2]) == x0 && std::floor(x[3]) == x0)) {
        for (int l = 0; l < 4; ++l) out[l] = at(x[l]);
        return;
    }
    if (!has_cell_ || !(x0 == cell_)) enter_cell(x0);
    const auto splat = [](float v) { return Lanes{v, v, v, v}; };
    const Lanes fx = Lanes{x[0], x[1], x[2], x[3]} - splat(x0);
    const float fy = fy_;
    const Lanes fx1 = fx - splat(1.0f);
    const Lanes d00 = splat(g00x_) * fx + splat(g00y_ * fy);
    const Lanes d10 = splat(g10x_) * fx1 + splat(g10y_ * fy);
    const Lanes d01 = splat(g01x_) * fx + splat(g01y_ * (fy - 1.0f));
    const Lanes d11 = splat(g11x_) * fx1 + splat(g11y_ * (fy - 1.0f));
    // noise_fade, lane by lane.
    const Lanes u = (fx * fx * fx) * (fx * (splat(6.0f) * fx - splat(15.0f)) + splat(10.0f));
    const Lanes a = d00 + (d10 - d00) * u;
    const Lanes b = d01 + (d11 - d01) * u;
    const Lanes r = splat(1.414f) * (a + (b - a) * splat(v_));
    for (int l = 0; l < 4; ++l) out[l] = r[l];
}

float fbm2(float x, float y, std::uint32_t octaves, float lacunarity, float gain, std::uint32_t seed) {
    float sum = 0.0f;
    float total = 0.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    for (std::uint32_t i = 0; i < octaves; ++i) {
        sum += amplitude * noise2(x * frequency, y * frequency, seed + 1013u * i);
        total += amplitude;
        amplitude *= gain;
        frequency *= lacunarity;
    }
    return sum / total;
}

FbmRow::FbmRow(float y, std::uint32_t octaves, float lacunarity, float gain, std::uint32_t seed)
    : octaves_(std::min(octaves, max_octaves)) {
    float amplitude = 1.0f;
    float frequency = 1.0f;
    for (std::uint32_t i = 0; i < octaves_; ++i) {
        rows_[i] = NoiseRow(y * frequency, seed + 1013u * i);
        amplitude_[i] = amplitude;
        frequency_[i] = frequency;
        total_ += amplitude;
        amplitude *= gain;
        frequency *= lacunarity;
    }
}

glm::vec4 color_from_hex(std::uint32_t rgb) {
    const auto channel = [&](int shift) {
        return srgb_to_linear(static_cast<float>((rgb >> shift) & 0xFFu) / 255.0f);
    };
    return {channel(16), channel(8), channel(0), 1.0f};
}

std::string format_thousands(std::int64_t n) {
    // Unsigned magnitude, so the most negative value has one too.
    std::uint64_t mag = n < 0 ? 0u - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::string digits = std::to_string(mag);
    std::string out;
    if (n < 0) out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t left = digits.size() - i;
        if (i > 0 && left % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

glm::quat look_rotation(glm::vec3 direction) {
    const float len2 = glm::dot(direction, direction);
    const float len = std::sqrt(len2);
    glm::vec3 f{0.0f, 0.0f, -1.0f};
    if (len2 > 0.0f && std::isfinite(len)) f = direction / len;
    const glm::vec3 back = -f;
    glm::vec3 right = glm::cross(glm::vec3{0.0f, 1.0f, 0.0f}, back);
    const float rl = glm::length(right);
    if (rl > 0.0f && std::isfinite(rl) && std::isfinite(1.0f / rl)) {
        right = right / rl;
    } else {
        right = {0.0f, 0.0f, -1.0f};
    }
    if (!std::isfinite(right.x) || !std::isfinite(right.y) || !std::isfinite(right.z)) right = {0.0f, 0.0f, -1.0f};
    const glm::vec3 up = glm::cross(back, right);

    // Columns right, up, back; mCR is row R of column C.
    const float m00 = right.x, m01 = right.y, m02 = right.z;
    const float m10 = up.x, m11 = up.y, m12 = up.z;
    const float m20 = back.x, m21 = back.y, m22 = back.z;
    float x, y, z, w;
    if (m22 <= 0.0f) {
        const float dif10 = m11 - m00;
        const float omm22 = 1.0f - m22;
        if (dif10 <= 0.0f) {
            const float four = omm22 - dif10;
            const float inv = 0.5f / std::sqrt(four);
            x = four * inv;
            y = (m01 + m10) * inv;
            z = (m02 + m20) * inv;
            w = (m12 - m21) * inv;
        } else {
            const float four = omm22 + dif10;
            const float inv = 0.5f / std::sqrt(four);
            x = (m01 + m10) * inv;
            y = four * inv;
            z = (m12 + m21) * inv;
            w = (m20 - m02) * inv;
        }
    } else {
        const float sum10 = m11 + m00;
        const float opm22 = 1.0f + m22;
        if (sum10 <= 0.0f) {
            const float four = opm22 - sum10;
            const float inv = 0.5f / std::sqrt(four);
            x = (m02 + m20) * inv;
            y = (m12 + m21) * inv;
            z = four * inv;
            w = (m01 - m10) * inv;
        } else {
            const float four = opm22 + sum10;
            const float inv = 0.5f / std::sqrt(four);
            x = (m12 - m21) * inv;
            y = (m20 - m02) * inv;
            z = (m01 - m10) * inv;
            w = four * inv;
        }
    }
    return glm::quat(w, x, y, z);
}
