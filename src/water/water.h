#pragma once
// The sea: one flat mesh at height 0 over the world grid in 8 m steps and on to
// 7000 m, drawn blended with our own water shader in the sky's light and fog, and a
// blue-green tint over the screen while the camera is below the surface.
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/ui.h"

#include "common/common.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

namespace water {

// Fixed asset id of the water shader, below the generated range.
inline constexpr eng::AssetId kWaterShader = 0x3A7E2000;
inline constexpr const char* kWaterShaderPath = "quillmoor/water.glsl";

// The shader's uniform block; colours linear RGB with w = 1.
struct WaterUniform {
    glm::vec4 zenith{0.0f};
    glm::vec4 horizon{0.0f};    // also the fog colour
    glm::vec4 sun{0.0f};        // xyz: unit direction towards the sun; w: glint strength
    glm::vec4 sun_color{0.0f};
    glm::vec4 params{0.0f};     // fog density per metre, daylight 0..1, rain 0..1, 0
    glm::vec4 glow{0.0f};       // round the sun, added to reflections and fog

    static eng::AssetId vertex_shader() { return 0; }
    static eng::AssetId fragment_shader() { return kWaterShader; }
    void write_uniforms(eng::Std140Writer& w) const {
        w.vec4(zenith).vec4(horizon).vec4(sun).vec4(sun_color).vec4(params).vec4(glow);
    }
};

// A blended material whose shader computes the final colour itself (so unlit, and
// fogged by the shader rather than the engine). It has the shape of an
// ExtendedMaterial, which is how the render plugin draws it.
struct WaterMaterial {
    eng::StandardMaterial base{.alpha_mode = eng::AlphaMode::Blend, .unlit = true, .fog_enabled = false};
    WaterUniform extension;
};

// The sea entity; `common::Water` sits beside it.
struct Sea {};
// The full-screen tint node shown below the surface.
struct Underwater {};

// ---- the shore field and the mesh ----

// Chamfer distance (metres, 2 m cells) from every cell of a `cols` x `rows` grid to
// the nearest cell marked 0 in `field`; unmarked cells hold a large value on entry.
void chamfer_distance(std::vector<float>& field, std::size_t cols, std::size_t rows);

// For each cell i in [begin, end): to_land[i] - 1 over water, -(to_water[i] - 1) on
// land, so the zero lies halfway between a land cell and the water next to it.
std::vector<float> shore_distances(const std::vector<float>& to_land, const std::vector<float>& to_water,
                                   std::size_t begin, std::size_t end);

// Signed distance to the coast for every grid cell: positive over water.
std::vector<float> shore_field(const worldgen::IslandLayout& layout);

// The sea mesh: UV0 = (depth, shore clamped to -60 … 200), normals up.
eng::Mesh sea_mesh(const worldgen::IslandLayout& layout);

// Builds the mesh and a zeroed material and spawns the sea ("Sea", no shadows).
void spawn_sea(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, eng::Assets<WaterMaterial>& materials,
               const worldgen::IslandLayout& layout);
// The same in two halves, so that the mesh, a pure function of the layout, can be made
// while other work runs: the sea mesh in the tiles it is drawn in, and their spawning.
std::vector<eng::Mesh> sea_tiles(const worldgen::IslandLayout& layout);
void spawn_sea_tiles(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, eng::Assets<WaterMaterial>& materials,
                     std::vector<eng::Mesh> tiles);

// ---- the sky's light on the water ----

// How bright the sun's glint is: it fades out as the sun sets, the moon's is faint, and
// rain dulls both.
float glint_strength(glm::vec3 sun, float rain, float night);

// The uniform for the sun's own direction (the sea glints toward it, and faintly at
// night), the sky's colours, the rain and the sky's fog distance.
WaterUniform water_uniform(glm::vec3 sun, const sky::SkyColours& colours, float rain, float fog_distance);

// Writes `uniform` into every water material an entity uses.
void write_water_materials(eng::Query<const eng::MeshMaterial3d<WaterMaterial>&>& seas,
                           eng::Assets<WaterMaterial>& materials, const WaterUniform& uniform);

// ---- under the surface ----

struct Tint {
    bool under = false;
    glm::vec4 colour{0.0f};  // sRGB with alpha
};
// The rooms below the island are dry, though below the sea.
Tint underwater_tint(glm::vec3 camera);

void spawn_underwater_tint(eng::Query<eng::Entity, eng::With<Underwater>> tints, eng::Commands commands);
// Fails (and changes nothing) unless exactly one main camera exists.
eng::Result update_underwater_tint(
    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
    eng::Query<eng::Mut<eng::Visibility>, eng::Mut<eng::ui::BackgroundColor>, eng::With<Underwater>> tints);

struct WaterPlugin {
    void build(eng::App& app) const;
};

}  // namespace water
