#pragma once
// Small helpers and constants that several of the module's files share.
#include <cstdint>

namespace props {

inline constexpr float kPi = 3.14159265f;

inline constexpr float kTau = 6.2831855f;

inline constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

}  // namespace props
