#include "terrain/edits.h"

#include "worldgen/geometry.h"

#include <algorithm>
#include <cmath>

namespace terrain {
namespace {

constexpr float kEditsReach = 1.4f;        // radii an edit reaches, rim included
constexpr float kDirtDepth = 0.8f;    // deeper craters bare the ground
constexpr float kRimDepth = 1.5f;     // deeper craters throw up a rim
constexpr float kRimHeight = 0.18f;   // of the depth, at the bowl's edge
constexpr worldgen::GroundKind kDirt = worldgen::GroundKind::Dirt;

bool free_cell(const worldgen::IslandLayout& layout, std::size_t index) {
    return index >= layout.occupancy.size() || layout.occupancy[index] == 0;
}

// Calls fn(index, t, world x, world z) for every visited cell, t being its distance from
// the centre in radii (infinite or NaN for a radius of 0, which no test below passes).
template <typename F>
void visit(const worldgen::IslandLayout& layout, const worldgen::CellBox& w, float x, float z, float radius, F&& fn) {
    worldgen::for_each_cell(w, [&](std::size_t col, std::size_t row) {
        const float wx = 2.0f * static_cast<float>(col) - 1024.0f;
        const float wz = 2.0f * static_cast<float>(row) - 1024.0f;
        const float t = std::hypot(wx - x, wz - z) / radius;
        fn(row * layout.grid_width + col, t, wx, wz);
    });
}

// The bowl and the rim: dug, or given back by `fraction` when raising.
void shape_ground(worldgen::IslandLayout& layout, const worldgen::CellBox& w, glm::vec3 centre, float radius,
                  float depth, float fraction, bool dig) {
    const bool rim = depth > kRimDepth;
    visit(layout, w, centre.x, centre.z, radius, [&](std::size_t i, float t, float, float) {
        if (t < 1.0f) {
            const float bowl = dig ? (1.0f - t * t) * depth : (1.0f - t * t) * depth * fraction;
            if (dig) {
                layout.heights[i] -= bowl;
                if (depth > kDirtDepth) layout.ground_kinds[i] = kDirt;
            } else {
                layout.heights[i] += bowl;
            }
        } else if (rim && t < kEditsReach && free_cell(layout, i)) {
            const float lip = (1.0f - (t - 1.0f) / 0.4f) * depth * kRimHeight;
            if (dig)
                layout.heights[i] += lip;
            else
                layout.heights[i] -= lip * fraction;
        }
    });
}

}  // namespace

worldgen::CellBox edit_window(const worldgen::IslandLayout& layout, float x, float z, float radius) {
    const glm::vec2 centre{x, z};
    return worldgen::cell_box(worldgen::grid_size(layout), centre - kEditsReach * radius, centre + kEditsReach * radius);
}

void mark_dirty_chunks(std::size_t cols, ChunkSet& set, const worldgen::CellBox& window) {
    const auto cells = static_cast<std::int64_t>(chunk_cells);
    const std::int64_t last_cx = (static_cast<std::int64_t>(cols) - 1) / cells - 1;
    const std::int64_t last_cz = static_cast<std::int64_t>(chunk_rows) - 1;
    const std::int64_t cx0 = std::max(static_cast<std::int64_t>(window.x0) - 1, std::int64_t{0}) / cells;
    const std::int64_t cz0 = std::max(static_cast<std::int64_t>(window.z0) - 1, std::int64_t{0}) / cells;
    const std::int64_t cx1 = std::min((static_cast<std::int64_t>(window.x1) + 1) / cells, last_cx);
    const std::int64_t cz1 = std::min((static_cast<std::int64_t>(window.z1) + 1) / cells, last_cz);
    for (std::int64_t cz = cz0; cz <= cz1; ++cz)
        for (std::int64_t cx = cx0; cx <= cx1; ++cx)
            set.insert(ChunkKey{static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cz)});
}

void dig_crater(worldgen::IslandLayout& layout, TerrainEdits& edits, glm::vec3 centre, float radius, float depth) {
    const worldgen::CellBox w = edit_window(layout, centre.x, centre.z, radius);
    shape_ground(layout, w, centre, radius, depth, 1.0f, true);
    mark_dirty_chunks(layout.grid_width, edits.dirty, w);
}

void raise_ground(worldgen::IslandLayout& layout, TerrainEdits& edits, glm::vec3 centre, float radius, float depth,
                  float fraction) {
    const worldgen::CellBox w = edit_window(layout, centre.x, centre.z, radius);
    shape_ground(layout, w, centre, radius, depth, fraction, false);
    mark_dirty_chunks(layout.grid_width, edits.reshaped, w);
}

void mend_ground(worldgen::IslandLayout& layout, TerrainEdits& edits, glm::vec3 centre, float radius, float depth,
                 std::span<const worldgen::GroundKind> pristine_kinds) {
    const worldgen::CellBox w = edit_window(layout, centre.x, centre.z, radius);
    if (depth > kDirtDepth) {
        visit(layout, w, centre.x, centre.z, radius, [&](std::size_t i, float, float x, float z) {
            if (!(std::hypot(x - centre.x, z - centre.z) < radius)) return;
            const bool under_other = std::any_of(edits.craters.begin(), edits.craters.end(), [&](const Crater& c) {
                return c.depth > kDirtDepth && std::hypot(x - c.centre.x, z - c.centre.z) < c.radius;
            });
            const worldgen::GroundKind generated =
                i < pristine_kinds.size() ? pristine_kinds[i] : worldgen::GroundKind::Grass;
            layout.ground_kinds[i] = under_other ? kDirt : generated;
        });
    }
    mark_dirty_chunks(layout.grid_width, edits.reshaped, w);
    mark_dirty_chunks(layout.grid_width, edits.repaint_later, w);
}

void apply_deformations(eng::MessageReader<DeformTerrain> requests, eng::ResMut<worldgen::IslandLayout> layout,
                        eng::ResMut<TerrainEdits> edits) {
    for (const DeformTerrain& d : requests.read()) {
        dig_crater(*layout, *edits, d.centre, d.radius, d.depth);
        edits->craters.push_back(Crater{d.centre, d.radius, d.depth});
    }
}

}  // namespace terrain
