// Spots beside a road: the test of one distance along it and the search that steps out
// from a start distance in both directions.
#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/roadside.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kRoadRow = 30;
constexpr float kLevel = 2.5f;

using test::col_x;
using test::row_z;

// Level ground; `ground(c, r)` may change cells.
worldgen::IslandLayout ground(const test::CellHeight& change = {}) {
    return test::grid_layout(160, 60, [&](std::size_t c, std::size_t r) { return change ? change(c, r) : kLevel; });
}

// A straight road of `length` m east from column 10 along row 30 at ground level.
worldgen::Road straight(float length) {
    std::vector<glm::vec3> points;
    for (float s = 0.0f; s < length; s += 10.0f) points.push_back({col_x(10) + s, kLevel, row_z(kRoadRow)});
    points.push_back({col_x(10) + length, kLevel, row_z(kRoadRow)});
    return test::road(points);
}

// The column under distance s along `straight`.
std::size_t col_at(float s) { return 10 + static_cast<std::size_t>(s / 2.0f); }

}  // namespace

TEST(WorldgenRoadside, KeepsFortyMetresFromTheEnds) {
    const worldgen::IslandLayout layout = ground();
    const worldgen::Road road = straight(200.0f);
    struct Case {
        float s;
        bool ok;
    };
    for (const Case& c : {Case{39.9f, false}, Case{40.0f, true}, Case{100.0f, true}, Case{160.0f, true},
                          Case{160.1f, false}, Case{-10.0f, false}, Case{250.0f, false}})
        EXPECT_EQ(worldgen::roadside_spot_ok(layout, road, std::nullopt, c.s), c.ok) << c.s;
    // Shorter than 80 m: nowhere is 40 m from both ends.
    const worldgen::Road short_road = straight(79.0f);
    for (float s = 0.0f; s <= 79.0f; s += 0.5f) EXPECT_FALSE(worldgen::roadside_spot_ok(layout, short_road, std::nullopt, s)) << s;
    EXPECT_FALSE(mainland::find_roadside_spot(layout, short_road, 40.0f, true));
}

TEST(WorldgenRoadside, VergesWithinTwoAndAHalfMetres) {
    // The verges are probed 5.8 m out (half width 4 + 1.8): rows 33 and up on one side,
    // 27 and down on the other.
    struct Case {
        const char* what;
        float right, left;
        bool ok;
    };
    const Case cases[] = {
        {"level", kLevel, kLevel, true},
        {"a drop of 2.4 m", 0.1f, kLevel, true},
        {"a drop of 2.5 m", 0.0f, kLevel, false},
        {"a causeway", -3.0f, -3.0f, false},
        {"a bank rising 2.5 m on the left", kLevel, 5.0f, false},
    };
    const worldgen::Road road = straight(200.0f);
    for (const Case& c : cases) {
        const worldgen::IslandLayout layout = ground([&](std::size_t, std::size_t r) {
            return r >= kRoadRow + 2 ? c.right : r <= kRoadRow - 2 ? c.left : kLevel;
        });
        EXPECT_EQ(worldgen::roadside_spot_ok(layout, road, std::nullopt, 100.0f), c.ok) << c.what;
    }
}

TEST(WorldgenRoadside, TunnelsFortyMetresAheadOrBehind) {
    worldgen::IslandLayout layout = ground();
    const worldgen::Road road = straight(300.0f);
    // A tunnel from 150 m along the road onwards.
    layout.tunnels.push_back({{col_x(10) + 150.0f, kLevel, row_z(kRoadRow)},
                              {col_x(10) + 400.0f, kLevel, row_z(kRoadRow)}, 5.0f, 6.0f});
    struct Case {
        float s;
        bool ok;
    };
    for (const Case& c : {Case{115.0f, false}, Case{105.0f, true}, Case{100.0f, true}, Case{200.0f, false}})
        EXPECT_EQ(worldgen::roadside_spot_ok(layout, road, std::nullopt, c.s), c.ok) << c.s;
}

TEST(WorldgenRoadside, BridgesFifteenMetresAroundOnlyOnLayoutRoads) {
    // A pond under the road's point 130 m along it: the segments either side of that
    // point, 120..140 m, are bridge segments.
    worldgen::IslandLayout layout = ground([](std::size_t c, std::size_t r) {
        return c >= col_at(128.0f) && c <= col_at(132.0f) && r >= kRoadRow - 1 && r <= kRoadRow + 1 ? -1.0f : kLevel;
    });
    layout.roads = {straight(300.0f)};
    const worldgen::Road& road = layout.roads[0];
    const worldgen::Road copy = road;
    struct Case {
        float s;
        bool ok;
    };
    // s - 15, s or s + 15 on the bridge fails.
    for (const Case& c : {Case{100.0f, true}, Case{104.9f, true}, Case{105.0f, false}, Case{125.0f, false},
                          Case{154.0f, false}, Case{155.0f, true}}) {
        EXPECT_EQ(worldgen::roadside_spot_ok(layout, road, 0, c.s), c.ok) << c.s;
        EXPECT_TRUE(worldgen::roadside_spot_ok(layout, copy, std::nullopt, c.s)) << "not a layout road, at " << c.s;
    }
    EXPECT_EQ(mainland::find_roadside_spot(layout, road, 125.0f, true), std::optional<float>{155.0f});
    EXPECT_EQ(mainland::find_roadside_spot(layout, copy, 125.0f, true), std::optional<float>{125.0f});
    // An island street is never a bridge.
    layout.roads[0].has_pavement = 1;
    layout.island_road_count = 1;
    EXPECT_TRUE(worldgen::roadside_spot_ok(layout, layout.roads[0], 0, 125.0f));
}

TEST(WorldgenRoadside, SearchStepsOutBothWays) {
    // A ditch beside the road at 100 m spoils that spot only.
    const worldgen::IslandLayout layout = ground([](std::size_t c, std::size_t r) {
        return c >= col_at(96.0f) && c <= col_at(104.0f) && r >= kRoadRow + 2 ? -2.0f : kLevel;
    });
    const worldgen::Road road = straight(200.0f);
    struct Case {
        float d0;
        bool forward;
        std::optional<float> spot;
    };
    const Case cases[] = {
        {100.0f, true, 110.0f},  {100.0f, false, 90.0f}, {60.0f, true, 60.0f},
        // Past either end the candidates walk back onto the road.
        {300.0f, true, 160.0f},  {-95.0f, false, 45.0f},
        // 59 steps of 10 m reach 590 m back, no further.
        {760.0f, true, std::nullopt},  {750.0f, true, 160.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainland::find_roadside_spot(layout, road, c.d0, c.forward), c.spot) << c.d0 << " " << c.forward;
}
