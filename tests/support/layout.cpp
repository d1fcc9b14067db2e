#include "support/layout.h"

#include "engine/ui.h"

namespace test {

worldgen::IslandLayout grid_layout(std::size_t cols, std::size_t rows, const CellHeight& height) {
    worldgen::IslandLayout l;
    l.grid_width = cols;
    l.grid_rows = rows;
    l.heights.resize(cols * rows);
    l.ground_kinds.assign(cols * rows, worldgen::GroundKind::Grass);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) l.heights[r * cols + c] = height(c, r);
    return l;
}

worldgen::IslandLayout flat_layout(std::size_t cols, std::size_t rows, float height) {
    return grid_layout(cols, rows, [height](std::size_t, std::size_t) { return height; });
}

worldgen::Footprint footprint(glm::vec2 centre, glm::vec2 axis, float length, float width, float level) {
    worldgen::Footprint f;
    f.centre = centre;
    f.axis = axis;
    f.length = length;
    f.width = width;
    f.level = level;
    return f;
}

glm::vec2 cell_position(std::size_t col, std::size_t row) {
    return {2.0f * static_cast<float>(col) - 1024.0f, 2.0f * static_cast<float>(row) - 1024.0f};
}

worldgen::IslandLayout seeded_flat_layout(std::size_t cols, std::size_t rows, float height) {
    worldgen::IslandLayout l = flat_layout(cols, rows, height);
    l.seed = 1337;
    return l;
}

void add_ui_on_target(eng::App& app, glm::vec2 size) {
    app.add_plugins(eng::ui::UiPlugin{});
    app.insert_resource(eng::ui::UiTarget{size});
}

}  // namespace test
