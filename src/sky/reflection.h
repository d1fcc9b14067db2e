#pragma once
// The sky's reflection cube map, painted on the processor: the environment light the main
// camera is lit by.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include "sky/sky.h"

namespace sky {

// Six square faces in the order +X, -X, +Y, -Y, +Z, -Z, rows top down, 8-bit sRGB RGBA.
inline constexpr std::uint32_t reflection_side = 64;
inline constexpr std::size_t reflection_bytes = std::size_t{6} * reflection_side * reflection_side * 4;

// Fills `texels` with the sky seen from the cube's centre: the gradient and the sun's glow above
// the horizon, a dim ground fading in below it, a little desaturated. A buffer shorter than
// `reflection_bytes` gets only the texels that fit.
void paint_reflection(std::span<std::uint8_t> texels, glm::vec3 sun_dir, const SkyColours& colours);

}  // namespace sky
