#pragma once
// The few constants the events' files share.
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <numbers>

namespace events {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTau = 2.0f * kPi;
inline constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
// The golden-ratio step between the seeds of successive draws.
inline constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;

}  // namespace events
