#pragma once
// Reading a heading back from a rotation.
#include <cmath>
#include <cstddef>

#include <glm/gtc/quaternion.hpp>

// The yaw of a rotation read yaw first (about +Y, then pitch and roll): the heading of its
// local +Z in the ground plane.
inline float yaw_of(const glm::quat& q) {
    return std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
}

// The compass sector of a ground direction, 0 north (-z), 1 north-east, ... 7 north-west:
// eight sectors of 45 degrees, each centred on its point.
inline std::size_t compass_sector(float dx, float dz) {
    float b = std::fmod(std::atan2(dx, -dz) * 57.29578f, 360.0f);
    if (b < 0.0f) b += 360.0f;
    const float sector = std::floor((b + 22.5f) / 45.0f);
    // Written so that NaN lands on north.
    if (!(sector >= 0.0f)) return 0;
    return static_cast<std::size_t>(sector) % 8;
}
