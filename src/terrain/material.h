#pragma once
// The one material of every ground chunk: the standard material extended with the
// ground texture and the cut-outs of the two road tunnels, drawn by our own shader.
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "worldgen/layout.h"

#include <glm/glm.hpp>

#include <array>

namespace terrain {

// Fixed asset id of the terrain shader, below the generated range.
inline constexpr eng::AssetId kTerrainShader = 0x7E22A100;
inline constexpr const char* kTerrainShaderPath = "quillmoor/terrain.glsl";

struct TerrainExt {
    eng::Handle<eng::Image> colors;  // the ground texture
    // (a, b) cut out the first tunnel, (c, d) the second: a = start point and half
    // width, b = end point and clear height; a pair whose first w is 0 cuts nothing.
    glm::vec4 a{0.0f}, b{0.0f}, c{0.0f}, d{0.0f};

    static eng::AssetId vertex_shader() { return 0; }
    static eng::AssetId fragment_shader() { return kTerrainShader; }
    void write_uniforms(eng::Std140Writer& w) const { w.vec4(a).vec4(b).vec4(c).vec4(d); }
    std::array<eng::AssetId, 4> textures() const { return {colors.id(), 0, 0, 0}; }
};

using TerrainMaterial = eng::ExtendedMaterial<TerrainExt>;

struct TerrainMaterialHandle {
    eng::Handle<TerrainMaterial> material;
};

// The two cut-outs of the layout's first two tunnels: start (x, y, z, half width + 0.4)
// and end (x, y, z, clear height + 0.3) each; zero for a tunnel the layout lacks.
std::array<glm::vec4, 4> tunnel_cutouts(const worldgen::IslandLayout& layout);

// The ground's material: white, roughness 0.93, reflectance 0.25, the texture and the
// layout's tunnels.
TerrainMaterial terrain_material(eng::Handle<eng::Image> ground, const worldgen::IslandLayout& layout);

// Puts the shader source under its fixed id; runs once before start-up, before any
// terrain material is drawn.
void register_terrain_shader(eng::ResMut<eng::Assets<eng::Shader>> shaders);

}  // namespace terrain
