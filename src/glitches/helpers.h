#pragma once
// What several of the glitches' files share.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"

namespace glitches {

// The kraken's hotfix, by its kind.
inline constexpr std::uint8_t kKrakenFix = 4;

// No turn at all.
inline const glm::quat kNone{1.0f, 0.0f, 0.0f, 0.0f};

// A colour picked by eye, in sRGB, as the renderer takes it.
inline glm::vec4 srgb(float r, float g, float b, float a = 1.0f) { return eng::srgb_to_linear(glm::vec4(r, g, b, a)); }

}  // namespace glitches
