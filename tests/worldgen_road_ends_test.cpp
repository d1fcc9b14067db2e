// Sites beyond a road's end: the sea and the slope at the site's edges, and clearances
// that must be exceeded, not met.
#include "support/layout.h"
#include "worldgen/passes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace {

using test::col_x;
using test::row_z;

// A road end at column 60, row 60 heading east (+x), 4 m half width, at ground level.
worldgen::StreetEnd east_end(float level) { return {{col_x(60), level, row_z(60)}, {1.0f, 0.0f}, 0, 4.0f}; }

// Land at `level`, and from column `from` on at `beyond`.
worldgen::IslandLayout land(float level, std::size_t from = 999, float beyond = 0.0f) {
    return test::grid_layout(200, 120, [=](std::size_t c, std::size_t) { return c >= from ? beyond : level; });
}

}  // namespace

TEST(WorldgenRoadEndSites, FarEdgeAboveTheSeaAndWithinSixMetres) {
    // Half-size 12 and no extension: the centre lies 8 m out, the far edge 20 m (column 70).
    struct Case {
        const char* what;
        float level, far_edge;
        bool fits;
    };
    const Case cases[] = {
        {"level", 3.0f, 3.0f, true},
        {"the sea at 0.8 m", 3.0f, 0.8f, false},
        {"just above it", 3.0f, 0.81f, true},
        {"6 m higher", 3.0f, 9.0f, false},
        {"5.9 m higher", 3.0f, 8.9f, true},
        {"6 m lower", 10.0f, 4.0f, false},
        {"5.9 m lower", 10.0f, 4.1f, true},
    };
    for (const Case& c : cases) {
        const worldgen::IslandLayout layout = land(c.level, 69, c.far_edge);
        const std::optional<std::pair<float, float>> fit =
            worldgen::road_end_site_fits(layout, east_end(c.level), {}, 12.0f, 0.0f);
        EXPECT_EQ(fit.has_value(), c.fits) << c.what;
        if (fit) {
            EXPECT_EQ(*fit, (std::pair{12.0f, 0.0f})) << c.what;
        }
    }
    // Turning circles allow the full 6 m; a site does not.
    const worldgen::IslandLayout steep = land(3.0f, 69, 9.0f);
    EXPECT_TRUE(worldgen::turning_circle_fits(steep, east_end(3.0f), {}, 12.0f, 0.0f));
}

TEST(WorldgenRoadEndSites, ClearancesMustBeExceeded) {
    const worldgen::IslandLayout open = land(3.0f);
    const worldgen::StreetEnd end = east_end(3.0f);
    // Half-size 10.8 gives a reach r of 14 m exactly; the centre lies 6.8 + 8 m out.
    const float s = 10.8f;
    const float extension = 8.0f;
    const glm::vec3 centre{end.point.x + (s - end.half_width + extension), end.point.y, end.point.z};
    ASSERT_TRUE(worldgen::road_end_site_fits(open, end, {}, s, extension));

    for (const float gap : {15.0f, 15.5f}) {
        // A wide lot across the site's line whose near side lies `gap` m from the centre.
        worldgen::IslandLayout layout = open;
        layout.lots.push_back({{centre.x, centre.z + gap + 5.0f}, {60.0f, 10.0f}, 0, 0.0f});
        EXPECT_EQ(worldgen::road_end_site_fits(layout, end, {}, s, extension).has_value(), gap > 15.0f) << gap;
    }
    for (const float gap : {19.0f, 19.5f}) {
        // A round obstacle of radius 1 is cleared by its radius + r + 4.2 = 19.2 m.
        const std::vector<worldgen::RoundObstacle> obstacles{{centre + glm::vec3{0.0f, 0.0f, gap}, 1.0f}};
        EXPECT_EQ(worldgen::road_end_site_fits(open, end, obstacles, s, extension).has_value(), gap > 19.2f) << gap;
    }
    // A road that ends beside the road's end, clear of the site's centre (20.8 m off,
    // beyond the 19 m it needs) but not of the extension's middle (12.0 m, under 12.2).
    worldgen::IslandLayout beside = open;
    worldgen::Road other;
    const glm::vec3 p = end.point + glm::vec3{-4.0f, 0.0f, 9.0f};
    other.points = {p, p + glm::vec3{0.0f, 0.0f, 50.0f}};
    other.lengths = {0.0f, 50.0f};
    other.half_width = 3.0f;
    beside.roads = {worldgen::Road{}, other};
    EXPECT_FALSE(worldgen::road_end_site_fits(beside, end, {}, s, extension));
    // The same road farther back leaves it clear.
    beside.roads[1].points = {p - glm::vec3{3.0f, 0.0f, 0.0f}, p + glm::vec3{-3.0f, 0.0f, 50.0f}};
    EXPECT_TRUE(worldgen::road_end_site_fits(beside, end, {}, s, extension));
}
