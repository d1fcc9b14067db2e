#pragma once
// The sky built once when play starts: dome, sun and moon, stars, sunlight, clouds, wisps
// and the reflection map, all from the world seed.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/app.h"
#include "common/common.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace sky {

inline constexpr std::size_t star_count = 700;
inline constexpr std::size_t cumulus_count = 55;
inline constexpr std::size_t wisp_count = 34;
inline constexpr std::size_t cloud_shape_count = 6;
inline constexpr std::size_t wisp_mesh_count = 4;

// Where a cloud or wisp starts, how it is scaled and turned, and how it drifts.
struct CloudPlacement {
    glm::vec3 position{0.0f};
    glm::vec3 scale{1.0f};
    float yaw = 0.0f;  // radians about the vertical
    glm::vec3 velocity{0.0f};
    std::uint32_t mesh = 0;  // which of the cumulus shapes or wisp meshes
};

// The seeded part of the sky: the star field and every cloud's start. Stars, cumulus and
// wisps come from one generator in that order, so a world keeps its sky.
struct SkyPlan {
    meshgen::MeshBuilder stars;
    std::vector<CloudPlacement> cumulus;
    std::vector<CloudPlacement> wisps;
};
SkyPlan plan_sky(std::uint64_t world_seed);

// The six cumulus shapes, each five to nine bumpy puffs, white on top and blue-grey below.
std::vector<eng::Mesh> build_cloud_shapes(std::uint64_t world_seed);
// Four bumpy unit spheres whose alpha fades to nothing round their middle.
std::array<eng::Mesh, wisp_mesh_count> build_wisp_meshes();

// The dome round the camera, coloured by the sky's gradient.
eng::Mesh build_dome(glm::vec3 sun_dir, const SkyPalette& palette);
// Gives every vertex of a dome the sky's colour seen along it.
void paint_dome(std::vector<glm::vec4>& colours, const std::vector<glm::vec3>& positions, glm::vec3 sun_dir,
                const SkyPalette& palette);

void spawn_sky(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
               eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<eng::Assets<eng::Image>> images,
               eng::Query<eng::Entity, eng::With<common::MainCamera>> cameras, eng::Res<TimeOfDay> clock,
               eng::Res<SkyTint> tint, eng::Res<worldgen::IslandLayout> layout);

}  // namespace sky
