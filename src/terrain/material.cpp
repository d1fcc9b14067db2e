#include "terrain/material.h"

#include <string>
#include <utility>

extern const unsigned char quill_terrain_glsl[];
extern const std::size_t quill_terrain_glsl_size;

namespace terrain {

std::array<glm::vec4, 4> tunnel_cutouts(const worldgen::IslandLayout& layout) {
    std::array<glm::vec4, 4> out{};
    for (std::size_t k = 0; k < 2 && k < layout.tunnels.size(); ++k) {
        const worldgen::Tunnel& t = layout.tunnels[k];
        out[2 * k] = glm::vec4(t.start, t.half_width + 0.4f);
        out[2 * k + 1] = glm::vec4(t.end, t.clear_height + 0.3f);
    }
    return out;
}

TerrainMaterial terrain_material(eng::Handle<eng::Image> ground, const worldgen::IslandLayout& layout) {
    TerrainMaterial m;
    m.base.base_color = glm::vec4(1.0f);
    m.base.perceptual_roughness = 0.93f;
    m.base.reflectance = 0.25f;
    const std::array<glm::vec4, 4> cut = tunnel_cutouts(layout);
    m.extension.colors = std::move(ground);
    m.extension.a = cut[0];
    m.extension.b = cut[1];
    m.extension.c = cut[2];
    m.extension.d = cut[3];
    return m;
}

void register_terrain_shader(eng::ResMut<eng::Assets<eng::Shader>> shaders) {
    shaders->insert_pinned(kTerrainShader,
                           eng::Shader{kTerrainShaderPath, std::string(reinterpret_cast<const char*>(quill_terrain_glsl),
                                                                       quill_terrain_glsl_size)});
}

}  // namespace terrain
