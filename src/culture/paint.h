#pragma once
// Shared helpers of the culture builders: sRGB colours, turns and the seeded stream.
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"
#include "noise/noise.h"

namespace culture {

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
inline glm::vec4 times(glm::vec4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

inline const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
inline glm::quat about_x(float a) { return glm::angleAxis(a, glm::vec3(1, 0, 0)); }
inline glm::quat about_y(float a) { return glm::angleAxis(a, glm::vec3(0, 1, 0)); }
inline glm::quat about_z(float a) { return glm::angleAxis(a, glm::vec3(0, 0, 1)); }

// The shortest turn taking unit `from` onto unit `to`; straight back is a half turn about
// `flip_axis` (the shortest turn is undefined there).
inline glm::quat turn_onto(glm::vec3 from, glm::vec3 to, glm::vec3 flip_axis) {
    const float d = glm::dot(from, to);
    if (d > 0.99999976f) return kNoTurn;
    if (d < -0.99999976f) return glm::angleAxis(3.14159265f, flip_axis);
    return glm::angleAxis(std::acos(d), glm::normalize(glm::cross(from, to)));
}

// The builders' SplitMix64: the state starts at the seed xor `scramble`.
inline SplitMix64 seeded(std::uint64_t seed, std::uint64_t scramble = 0x9E3779B97F4A7C15ull) {
    return SplitMix64{seed ^ scramble};
}

inline constexpr float kPi = 3.14159265f;
inline constexpr float kTau = 6.2831855f;

}  // namespace culture
