#pragma once
// Small helpers the props builders and spawners share.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"
#include "noise/noise.h"

namespace props {

inline const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
inline glm::vec4 srgb(glm::vec3 c) { return srgb(c.r, c.g, c.b); }
// Colour times k on r, g and b; the alpha stays.
inline glm::vec4 scaled(glm::vec4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

inline glm::quat about_x(float a) { return glm::angleAxis(a, glm::vec3(1, 0, 0)); }
inline glm::quat about_y(float a) { return glm::angleAxis(a, glm::vec3(0, 1, 0)); }
inline glm::quat about_z(float a) { return glm::angleAxis(a, glm::vec3(0, 0, 1)); }

// The shortest turn taking unit `from` onto unit `to`; straight back is a half turn about
// an axis across `from`.
inline glm::quat shortest_arc(glm::vec3 from, glm::vec3 to) {
    const float d = glm::dot(from, to);
    if (d < -0.999999f) {
        glm::vec3 axis = glm::cross(from, glm::vec3(1.0f, 0.0f, 0.0f));
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(from, glm::vec3(0.0f, 0.0f, 1.0f));
        return glm::angleAxis(3.14159265f, glm::normalize(axis));
    }
    const glm::vec3 c = glm::cross(from, to);
    return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

// The builders' SplitMix64: the state starts at the seed xor the golden constant.
inline SplitMix64 seeded(std::uint64_t seed) { return SplitMix64{seed ^ 0x9E3779B97F4A7C15ull}; }

}  // namespace props
