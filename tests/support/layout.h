#pragma once
// Small world layouts for the terrain, water, grass and worldgen tests, and the UI laid out on
// a target of a chosen size.
#include <glm/glm.hpp>

#include <cstddef>
#include <functional>

#include "engine/app.h"
#include "worldgen/layout.h"

namespace test {

using CellHeight = std::function<float(std::size_t col, std::size_t row)>;

// `cols` x `rows` cells of grass, cell (c, r) at `height(c, r)`; no towns, roads or places.
worldgen::IslandLayout grid_layout(std::size_t cols, std::size_t rows, const CellHeight& height);
worldgen::IslandLayout flat_layout(std::size_t cols, std::size_t rows, float height);
// The same on the default seed, 1337, which the regions' tests pin their pieces by.
worldgen::IslandLayout seeded_flat_layout(std::size_t cols, std::size_t rows, float height);

// A runway (or any footprint) centred at (x, z), `axis` along its length, its surface at `level`.
worldgen::Footprint footprint(glm::vec2 centre, glm::vec2 axis, float length, float width, float level = 0.0f);

// Where cell (col, row) lies on the ground plane, as (x, z).
glm::vec2 cell_position(std::size_t col, std::size_t row);

// The x of a column's cells and the z of a row's: where a test lays a road along the grid.
inline float col_x(std::size_t c) { return cell_position(c, 0).x; }
inline float row_z(std::size_t r) { return cell_position(0, r).y; }

// The UI plugin, laying out on a target of `size` logical pixels.
void add_ui_on_target(eng::App& app, glm::vec2 size);

}  // namespace test
