#pragma once
// Small helpers and constants that several of the module's files share.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/render.h"

namespace police {

inline constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

}  // namespace police
