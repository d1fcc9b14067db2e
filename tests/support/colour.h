#pragma once
// Reading colours back off the screen.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace test {

// Hue in degrees; nothing for near-black, or where the channels spread less than
// `min_saturation` of the brightest.
inline std::optional<float> hue(glm::vec3 c, float min_saturation) {
    const float top = std::max({c.r, c.g, c.b}), bottom = std::min({c.r, c.g, c.b});
    if (top < 0.08f || top - bottom < min_saturation * top) return std::nullopt;
    const float d = top - bottom;
    float h = top == c.r ? std::fmod((c.g - c.b) / d, 6.0f) : top == c.g ? (c.b - c.r) / d + 2.0f : (c.r - c.g) / d + 4.0f;
    h *= 60.0f;
    return h < 0.0f ? h + 360.0f : h;
}

// How far apart two hues lie round the wheel, in degrees.
inline float hue_distance(float a, float b) {
    const float d = std::abs(a - b);
    return std::min(d, 360.0f - d);
}

}  // namespace test
