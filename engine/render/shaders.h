#pragma once
// The engine's GLSL, composed with the hooks of a material's own shader.
#include <cstddef>
#include <string>

namespace eng::shaders {

inline constexpr int kMaxPointLights = 16;
inline constexpr int kMaxSpotLights = 8;
inline constexpr int kMaxCascades = 4;

// Texture units: materials use 0..3, the shadow map sits apart.
inline constexpr int kShadowUnit = 7;
inline constexpr int kEnvironmentUnit = 6;
// Uniform block binding points.
inline constexpr unsigned kViewBinding = 0;
inline constexpr unsigned kMaterialBinding = 1;

std::string mesh_vertex(const std::string& hook);
// What a mesh program may leave out, by bit: a software GL runs every branch of a fragment
// shader for every fragment, taken or not.
// kSunAlone: shadow lookups and lamp loops, for views without shadow cascades, point or spot lights.
// kUncoated: the clear coat, for materials without one.
inline constexpr unsigned kSunAlone = 1, kUncoated = 2;
inline constexpr std::size_t kLeanVariants = 3;  // every mix of the bits but none
std::string mesh_fragment(const std::string& hook, unsigned leave_out = 0);
std::string shadow_vertex(const std::string& hook);
std::string shadow_fragment();

std::string fullscreen_vertex();
std::string tonemap_fragment();
std::string finite_fragment();
std::string ssao_fragment();
std::string dof_fragment();
std::string taa_fragment();
std::string motion_blur_fragment();
std::string ssao_blur_fragment();
std::string bloom_down_fragment();
std::string bloom_up_fragment();
std::string quad_vertex();
std::string quad_fragment();

// Compiles and links a program from whole vertex and fragment sources (needs a current
// GL context). A stage that does not build is logged under `name` with the driver's
// message, and the result is 0.
unsigned link_program(const std::string& vertex, const std::string& fragment, const std::string& name);

}  // namespace eng::shaders
