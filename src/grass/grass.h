#pragma once
// Tufts of swaying grass, with an odd flower, on the grass and field ground around the
// camera. The ground is cut into 12 m cells; each cell near the camera gets one mesh
// from a scatter seeded by the world and the cell, so a cell always grows the same
// grass. Other modules keep grass off their ground through `NoGrass`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "settings/settings.h"
#include "terrain/terrain.h"
#include "wind/wind.h"
#include "worldgen/layout.h"

namespace grass {

inline constexpr float cell_size = 12.0f;

struct Cell {
    std::int32_t i = 0;  // x index: the cell covers x from 12 i to 12 i + 12
    std::int32_t k = 0;  // z index
    bool operator==(const Cell&) const = default;
};
struct CellHash {
    std::size_t operator()(const Cell& c) const {
        return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(c.i)) << 32) | std::uint32_t(c.k));
    }
};

glm::vec2 cell_centre(Cell c);

using CellMap = std::unordered_map<Cell, std::optional<eng::Entity>, CellHash>;

struct GrassCells {
    std::optional<eng::Handle<wind::WindMaterial>> material;  // shared by every cell
    // Every cell built and not yet dropped; none when the cell grew nothing.
    CellMap cells;
    // Kept from frame to frame, so that walking on over bare ground costs no heap: this
    // frame's cells to build, and the entries of dropped cells waiting for new ones.
    std::vector<Cell> to_build;
    std::vector<CellMap::node_type> spare;
};

// A rectangle turned by `angle` about its centre.
struct NoGrassZone {
    float x = 0.0f;
    float z = 0.0f;
    float half_x = 0.0f;
    float half_z = 0.0f;
    float angle = 0.0f;
};

struct NoGrass {
    std::vector<NoGrassZone> zones;
};

// Strictly inside: a point on the border still grows grass.
bool in_zone(const NoGrassZone& zone, float px, float pz);

// Grass radius in metres for a graphics level (0 FAST … 3 GORGEOUS, higher counts as 3).
float grass_radius(std::uint8_t graphics_level);

// The cells to build this frame around `focus`: in square rings from the centre cell,
// those whose centre lies within `radius` and that are not in `built`, at most `budget`.
std::vector<Cell> cells_to_build(glm::vec2 focus, float radius, const CellMap& built, std::size_t budget);
// The same into `out`, whose storage is kept.
void cells_to_build(glm::vec2 focus, float radius, const CellMap& built, std::size_t budget, std::vector<Cell>& out);

// Whether a built cell is far enough from `focus` to drop (18 m beyond the radius).
bool cell_is_far(Cell cell, glm::vec2 focus, float radius);

// The grass of one cell in world coordinates; no triangles when nothing grows there.
// `colours` are the ground colours per grid vertex.
meshgen::MeshBuilder grow_cell(const worldgen::IslandLayout& layout, const std::vector<glm::u8vec4>& colours,
                               const NoGrass& no_grass, Cell cell);

// One frame of the grass around the main camera: drops everything when `NoGrass`
// changed, builds up to 8 cells nearest first, drops far ones.
void update_grass(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<terrain::GroundColours>> colours, eng::ResMut<GrassCells> grass,
                  eng::Res<NoGrass> no_grass, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<wind::WindMaterial>> materials, eng::Commands commands,
                  std::optional<eng::Res<settings::Settings>> settings);

struct GrassPlugin {
    void build(eng::App& app) const;
};

}  // namespace grass
