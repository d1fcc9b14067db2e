#pragma once
// Constants several of the HUD's files share.
#include <numbers>

#include <glm/glm.hpp>

namespace hud {

inline constexpr float kPi = std::numbers::pi_v<float>;

// A region's square on the map, in metres, the island's first.
inline constexpr float kSquare = 2048.0f;

// The screen a map lays out for before the window reports its size.
inline constexpr glm::vec2 kNoWindow{1280.0f, 720.0f};

}  // namespace hud
