#pragma once
// Reading a heading back from a rotation.
#include <cmath>

#include <glm/gtc/quaternion.hpp>

// The yaw of a rotation read yaw first (about +Y, then pitch and roll): the heading of its
// local +Z in the ground plane.
inline float yaw_of(const glm::quat& q) {
    return std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
}
