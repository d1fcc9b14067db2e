#pragma once
// Small helpers and constants that several of the module's files share.
#include <cstdint>

namespace player {

inline constexpr std::uint8_t kHint = 2;

inline constexpr std::uint8_t kShout = 1;

}  // namespace player
