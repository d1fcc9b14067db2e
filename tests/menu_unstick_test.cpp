#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "menu/unstick.h"
#include "worldgen/layout.h"

namespace {

worldgen::Road straight(glm::vec3 a, glm::vec3 b) {
    worldgen::Road r;
    r.points = {a, b};
    r.lengths = {0.0f, glm::length(b - a)};
    return r;
}

}  // namespace

TEST(MenuUnstick, TheNearestRoadWinsTheEarlierOnATieAndNaNNever) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const worldgen::Road along_x = straight({0, 0, 0}, {100, 0, 0});
    const worldgen::Road along_x_further = straight({0, 0, 50}, {100, 0, 50});
    const worldgen::Road broken = straight({nan, 0, nan}, {nan, 0, nan});
    worldgen::Road lone_point;
    lone_point.points = {{30, 0, 10}};
    lone_point.lengths = {0.0f};

    struct Case {
        const char* what;
        std::vector<worldgen::Road> roads;
        float x, z;
        std::optional<std::size_t> road;
        float s;
    };
    for (const Case& c : {
             Case{"nearer first road", {along_x, along_x_further}, 30, 10, 0, 30},
             Case{"nearer second road", {along_x, along_x_further}, 70, 40, 1, 70},
             Case{"equal distances keep the earlier", {along_x_further, along_x}, 20, 25, 0, 20},
             Case{"a NaN road first loses", {broken, along_x_further}, 20, 400, 1, 20},
             Case{"a NaN road later loses", {along_x, broken}, 20, 400, 0, 20},
             Case{"a one-point road is never near", {lone_point, along_x_further}, 30, 10, 1, 30},
             Case{"no roads", {}, 0, 0, std::nullopt, 0},
         }) {
        const std::optional<menu::RoadSpot> spot = menu::nearest_road_point(c.roads, c.x, c.z);
        ASSERT_EQ(spot.has_value(), c.road.has_value()) << c.what;
        if (!spot) continue;
        EXPECT_EQ(spot->road, *c.road) << c.what;
        EXPECT_FLOAT_EQ(spot->s, c.s) << c.what;
    }
}

TEST(MenuUnstick, HeadingsFaceAlongTheRoad) {
    EXPECT_FLOAT_EQ(menu::heading_along({0, 0, -1}), 0.0f);
    EXPECT_FLOAT_EQ(menu::heading_along({-1, 0, 0}), std::numbers::pi_v<float> / 2);
    EXPECT_FLOAT_EQ(menu::heading_along({1, 0, 0}), -std::numbers::pi_v<float> / 2);
    // A direction of no length (signed zeros would otherwise give pi).
    EXPECT_EQ(menu::heading_along({0, 0, 0}), 0.0f);
    EXPECT_EQ(menu::heading_along({-0.0f, 5, -0.0f}), 0.0f);
}
