#pragma once
// Small helpers and constants that several of the module's files share.
#include <cstdint>

namespace storms {

inline void add_one(std::uint32_t& counter) {
    if (counter < std::numeric_limits<std::uint32_t>::max()) ++counter;
}

inline constexpr float kStraight = 0.99999976f;

}  // namespace storms
