#pragma once
// A small desert for the desert's tests: the widened grid, flat at one height, all of it the
// mainland's dry ground, with region roads laid along z in 6 m steps.
#include <glm/glm.hpp>

#include "support/layout.h"
#include "worldgen/layout.h"

namespace test {

inline worldgen::Road road_along_z(float x, float z0, float z1, float y, float half_width = 4.0f,
                                   bool pavement = false) {
    worldgen::Road r;
    const int steps = static_cast<int>(std::ceil(std::abs(z1 - z0) / 6.0f));
    for (int i = 0; i <= steps; ++i) {
        const float z = z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(steps);
        r.points.push_back({x, y, z});
        r.lengths.push_back(std::abs(z - z0));
    }
    r.half_width = half_width;
    r.has_pavement = pavement ? 1 : 0;
    return r;
}

inline worldgen::IslandLayout desert_world(float height, std::uint64_t seed = 1337) {
    worldgen::IslandLayout l = flat_layout(worldgen::world_columns, worldgen::island_cells, height);
    l.ground_kinds.assign(l.ground_kinds.size(), worldgen::GroundKind::Dirt);
    l.seed = seed;
    l.island_road_count = 0;
    return l;
}

// The grid cells whose nearest points lie in the box, given a kind.
inline void paint(worldgen::IslandLayout& l, glm::vec2 lo, glm::vec2 hi, worldgen::GroundKind kind) {
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; c < l.grid_width; ++c) {
            const glm::vec2 p = cell_position(c, r);
            if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y) l.ground_kinds[r * l.grid_width + c] = kind;
        }
}

inline void raise(worldgen::IslandLayout& l, glm::vec2 lo, glm::vec2 hi, float by) {
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; c < l.grid_width; ++c) {
            const glm::vec2 p = cell_position(c, r);
            if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y) l.heights[r * l.grid_width + c] += by;
        }
}

}  // namespace test
