#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>

namespace encounters {

inline constexpr glm::vec4 kMint{0.32f, 0.93f, 0.64f, 1.0f};

// A giver stands still while it waits; the walkers' pause runs down from here
// only after a long, long time.
inline constexpr float kWaitForever = 9999.0f;

}  // namespace encounters
