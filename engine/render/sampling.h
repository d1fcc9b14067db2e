#pragma once
// What the renderer changes for a GL that rasterises on the CPU.
#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>

namespace eng {

// Whether GL's renderer string names a rasteriser that runs on the CPU (Mesa's llvmpipe and
// softpipe, the Windows basic render driver).
bool software_rasterizer(std::string_view gl_renderer);

// The anisotropy an image asking for `wanted` is sampled with. Mesa's llvmpipe drawing an
// anisotropic texture into a multisampled target can take minutes for one frame of the
// ground, where a GPU does it for next to nothing.
std::uint8_t sampled_anisotropy(std::uint8_t wanted, bool software);

// The pixels a camera draws its world in for a target of `size` at `scale` of each side,
// the scale held to 0.25 to 1 (a NaN is 1), and at least one pixel each way.
glm::uvec2 scaled_size(glm::uvec2 size, float scale);

}  // namespace eng
