#pragma once
// What the events' files share: a few constants, and the body behind a collider.
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <numbers>

#include "engine/physics.h"

namespace events {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTau = 2.0f * kPi;
inline constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
// The golden-ratio step between the seeds of successive draws.
inline constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;

// The body an overlap met: the collider's own entity when it is the body itself.
inline eng::Entity body_of(const eng::OverlapHit& hit) { return hit.body.is_null() ? hit.entity : hit.body; }

}  // namespace events
