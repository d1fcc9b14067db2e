// The north's ground works: rock piled over the tunnel, the ground graded to
// every road and street, and rock, snow and road repainted from the result.
#include "worldgen/north_build.h"

#include <cmath>

namespace north {
namespace {

using worldgen::smooth;

}  // namespace

// Raises the mountain so that the bore always runs under 3 m of rock.
void cover_tunnel(NorthBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    const float hw = b.half_width + 1.6f;
    const float margin = hw + 16.0f;
    const glm::vec2 s{b.portal.x, b.portal.z};
    const glm::vec2 e = b.exit();
    const glm::vec2 d{e.x - s.x, 0.0f};
    const float length = glm::length(e - s);
    const float d2 = std::max(d.x * d.x + d.y * d.y, 1e-4f);
    worldgen::for_each_cell(truncated_box(layout, glm::min(s, e), glm::max(s, e), margin, 1025),
                            [&](std::size_t c, std::size_t r) {
                                const glm::vec2 x{worldgen::cell_centre(c), worldgen::cell_centre(r)};
                                const float t = ((x.x - s.x) * d.x + (x.y - s.y) * d.y) / d2;
                                if (!(t >= 0.0f && t <= 1.0f)) return;
                                const float dist = glm::length(x - (s + t * d));
                                if (dist > margin) return;
                                float& h = layout.heights[r * layout.grid_width + c];
                                const float roof = b.portal.y + t * (b.exit_floor - b.portal.y) + 11.0f;
                                const float v = roof + (h - roof) * smooth((dist - hw - 2.0f) / 14.0f);
                                const float fade = smooth(t * length / 15.0f) * smooth((1.0f - t) * length / 15.0f);
                                const float raised = h + (v - h) * fade;
                                if (raised > h) h = raised;
                            });
}

void grade_north_ground(NorthBuild& b) {
    // Wide roads fade over 24 m, links over 14 m, streets over 3 m; at full
    // weight on both the lower road keeps the cell.
    constexpr mainland::GroundRules rules{3.0f, 24.0f, 14.0f, false, mainland::GroundTie::LowerAtFull, first_column,
                                          false};
    std::vector<const worldgen::Road*> roads;
    for (const worldgen::Road& r : b.roads) roads.push_back(&r);
    for (const worldgen::Road& r : b.streets) roads.push_back(&r);
    mainland::grade_road_ground(b.layout, b.ground, roads, rules);
}

void repaint_north_kinds(NorthBuild& b) {
    paint_north_kinds(b.layout);
    const mainland::RoadGround& g = b.ground;
    const std::size_t end = std::min(b.layout.grid_width, end_column);
    worldgen::for_each_cell(g.box, [&](std::size_t c, std::size_t r) {
        if (c >= first_column && c < end && g.surface[g.at(c, r)])
            b.layout.ground_kinds[r * b.layout.grid_width + c] = worldgen::GroundKind::Road;
    });
}

}  // namespace north
