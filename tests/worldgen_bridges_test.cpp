// Where roads count as bridges: the segment test over water and gaps, the point test by
// distance along a layout road, and the per-segment flags the bridge builder reads.
#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/bridges.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// Ground at 2 m, with the cells of rows `low_from` and up at `low`.
worldgen::IslandLayout banked_layout(std::size_t low_from, float low) {
    return test::grid_layout(100, 100, [=](std::size_t, std::size_t r) { return r >= low_from ? low : 2.0f; });
}

// x of column c, z of row r.
using test::col_x;
using test::row_z;

// A road along x at row 20, points every 10 m, at the given heights.
worldgen::Road road_along(const std::vector<float>& heights, float half_width = 4.0f, bool pavement = false) {
    std::vector<glm::vec3> points;
    for (std::size_t i = 0; i < heights.size(); ++i)
        points.push_back({col_x(10) + 10.0f * static_cast<float>(i), heights[i], row_z(20)});
    return test::road(points, half_width, pavement);
}

}  // namespace

TEST(IsletsBridgeSegments, HeightOverGroundWaterAndEdges) {
    struct Case {
        const char* what;
        float road_height;
        std::size_t low_from;  // first row of the low ground beside the road (row 20)
        float low;
        bool bridge;
    };
    // Half width 4 reaches the edges 4.3 m out: rows 22 and up lie 4 m or more away.
    const Case cases[] = {
        {"on the ground", 2.0f, 99, 2.0f, false},
        {"2.2 m up is still a road", 4.2f, 99, 2.0f, false},
        {"2.3 m up", 4.3f, 99, 2.0f, true},
        {"a drop beyond the edge", 2.0f, 22, -1.5f, true},
        {"a drop well beyond the edge", 2.0f, 24, -1.5f, false},
        {"water under the line at ground level", 0.5f, 0, 0.5f, true},
        {"0.8 m ground is land", 0.8f, 0, 0.8f, false},
    };
    for (const Case& c : cases) {
        const worldgen::IslandLayout layout = banked_layout(c.low_from, c.low);
        const worldgen::Road road = road_along({c.road_height, c.road_height, c.road_height});
        EXPECT_EQ(islets::segment_is_bridge(layout, road, 0), c.bridge) << c.what;
        EXPECT_EQ(islets::segment_is_bridge(layout, road, 1), c.bridge) << c.what;
    }
}

TEST(IsletsBridgeSegments, EitherEndMakesTheSegmentABridge) {
    const worldgen::IslandLayout layout = banked_layout(99, 2.0f);
    // Only point 2 stands high: segments 1 and 2 touch it.
    const worldgen::Road road = road_along({2.0f, 2.0f, 6.0f, 2.0f, 2.0f});
    const std::vector<bool> expected{false, true, true, false};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(islets::segment_is_bridge(layout, road, i), expected[i]) << i;
}

TEST(IsletsOnBridge, FindsTheSegmentByDistance) {
    worldgen::IslandLayout layout = banked_layout(99, 2.0f);
    layout.roads = {road_along({2.0f, 2.0f, 6.0f, 2.0f, 2.0f}), road_along({2.0f, 2.0f, 2.0f, 9.0f})};
    const float eps = 0.01f;
    struct Case {
        std::uint64_t road;
        float s;
        bool on;
    };
    const std::vector<float>& l0 = layout.roads[0].lengths;
    const float end1 = layout.roads[1].lengths.back();
    const Case cases[] = {
        {0, 0.0f, false},           {0, -50.0f, false},          {0, l0[1] - eps, false},
        {0, l0[1], true},           {0, l0[3] - eps, true},       {0, l0[3], false},
        {0, l0.back() + 99.0f, false},
        {1, end1, true},            {1, end1 + 99.0f, true},      {1, 0.0f, false},
        {2, 0.0f, false},           {99, 10.0f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(islets::is_on_bridge(layout, c.road, c.s), c.on) << c.road << " at " << c.s;
}

TEST(IsletsOnBridge, OnlyIsletLinksAndRegionRoadsWithoutPavement) {
    struct Case {
        const char* what;
        std::size_t island_roads;
        bool pavement;
        bool islet_link;
        bool on;
    };
    const Case cases[] = {
        {"region road", 0, false, false, true},
        {"region street with pavement", 0, true, false, false},
        {"island road", 1, false, false, false},
        {"island town street", 1, true, false, false},
        {"island road linking an islet", 1, false, true, true},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout layout = banked_layout(99, 2.0f);
        layout.roads = {road_along({9.0f, 9.0f}, 4.0f, c.pavement)};
        layout.island_road_count = c.island_roads;
        if (c.islet_link) layout.islets.emplace_back().bridge_road = 0;
        EXPECT_EQ(islets::is_on_bridge(layout, 0, 5.0f), c.on) << c.what;
    }
    // Roads of fewer than two points have no segment to test.
    worldgen::IslandLayout layout = banked_layout(0, -5.0f);
    layout.roads = {road_along({9.0f}), road_along({})};
    EXPECT_FALSE(islets::is_on_bridge(layout, 0, 0.0f));
    EXPECT_FALSE(islets::is_on_bridge(layout, 1, 0.0f));
}

TEST(IsletsBridgeSegments, FlagsKeepOnlySegmentsOfATenthOfAMetre) {
    // Over water every segment is a bridge segment; the flags drop the slivers.
    const worldgen::IslandLayout layout = banked_layout(0, -3.0f);
    const glm::vec3 p{col_x(10), 0.0f, row_z(20)};
    const worldgen::Road road = test::road({p, p + glm::vec3{0.0f, 0.1f, 0.0f}, p + glm::vec3{0.0f, 0.1f, 0.0f},
                                            p + glm::vec3{0.0f, 0.19f, 0.0f}, p + glm::vec3{20.0f, 0.19f, 0.0f}});
    std::vector<bool> flags{true};  // appended to
    islets::bridge_segment_flags(layout, road, 0, 4, flags);
    EXPECT_EQ(flags, (std::vector<bool>{true, true, false, false, true}));

    // Long segments on land stay unflagged; a range appends only its own segments.
    const worldgen::IslandLayout land = banked_layout(99, 2.0f);
    flags.clear();
    islets::bridge_segment_flags(land, road_along({2.0f, 2.0f, 6.0f, 2.0f}), 2, 3, flags);
    EXPECT_EQ(flags, (std::vector<bool>{true}));
    islets::bridge_segment_flags(land, road_along({2.0f, 2.0f, 2.0f}), 0, 2, flags);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));
}
