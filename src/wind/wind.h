#pragma once
// The wind sway material: the standard material extended with `Wind`. Its vertex hook
// moves each vertex sideways by the vertex colour's alpha (0 fixed, 1 full sway), so
// grass tips and tree crowns sway while roots and trunks stay put; its fragment hook
// can light low-poly surfaces face by face.
#include <string>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"

namespace wind {

// Fixed shader asset ids, below the generated range.
inline constexpr eng::AssetId kWindVertexShader = 0x57114D01;
inline constexpr eng::AssetId kWindFragmentShader = 0x57114D02;
inline constexpr const char* kWindVertexPath = "quillmoor/wind.glsl";
inline constexpr const char* kWindFragmentPath = "quillmoor/wind_frag.glsl";

struct Wind {
    // x: sway amplitude (m); y: flutter rate (rad/s); z: flat-shading mix (0 smooth,
    // 1 each face's own normal); w: unused.
    glm::vec4 params{0.0f};

    static eng::AssetId vertex_shader() { return kWindVertexShader; }
    static eng::AssetId fragment_shader() { return kWindFragmentShader; }
    void write_uniforms(eng::Std140Writer& w) const { w.vec4(params); }
};

using WindMaterial = eng::ExtendedMaterial<Wind>;

// The shader's sway on the CPU: where a vertex at world position `p` with sway weight
// `weight` goes at `time` seconds, for an instance whose local y axis is `up` in world
// space.
glm::vec3 sway(glm::vec3 p, float weight, glm::vec3 up, float time, glm::vec4 params);

const std::string& vertex_source();
const std::string& fragment_source();

// Puts both sources into the shader assets under their fixed ids.
void register_wind_shaders(eng::ResMut<eng::Assets<eng::Shader>> shaders);

struct WindPlugin {
    void build(eng::App& app) const;
};

}  // namespace wind
