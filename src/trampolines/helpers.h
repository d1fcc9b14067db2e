#pragma once
// Small helpers and constants that several of the module's files share.
#include <numbers>

namespace trampolines {

inline constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

}  // namespace trampolines
