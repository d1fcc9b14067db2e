// Power-line routes: where the poles stand beside the country roads, on flat fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/power_routes.h"

namespace {

using roadside::PoleRoute;

const auto kOpen = [](float, float) { return false; };

// Flat grass at 2 m: every spot is level with a road at the same height.
worldgen::IslandLayout flat_land() { return test::flat_layout(16, 16, 2.0f); }

worldgen::Road straight(float length, float z = 0.0f, float half_width = 4.0f, float y = 2.0f) {
    return test::road({{0.0f, y, z}, {length, y, z}}, half_width);
}

std::vector<float> pole_xs(const PoleRoute& route) {
    std::vector<float> xs;
    for (const glm::vec3& p : route) xs.push_back(p.x);
    return xs;
}

}  // namespace

TEST(RoadsideRoutes, RoadLengthAndWidthDecideWhetherARoadIsWalked) {
    struct Case {
        float length, half_width;
        std::size_t routes;
    };
    for (const Case& c : {Case{150.0f, 4.0f, 1}, Case{149.0f, 4.0f, 0}, Case{150.0f, 6.0f, 1},
                          Case{150.0f, 6.01f, 0}}) {
        worldgen::IslandLayout layout = flat_land();
        layout.roads.push_back(straight(c.length, 0.0f, c.half_width));
        EXPECT_EQ(roadside::roadside_spots(layout, kOpen).size(), c.routes) << c.length << " " << c.half_width;
    }
    worldgen::IslandLayout layout = flat_land();
    layout.roads.push_back(straight(150.0f));
    const std::vector<PoleRoute> routes = roadside::roadside_spots(layout, kOpen);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(pole_xs(routes[0]), (std::vector<float>{30.0f, 68.0f, 106.0f}));
    for (const glm::vec3& p : routes[0]) EXPECT_FLOAT_EQ(p.y, 2.0f);
}

TEST(RoadsideRoutes, TownStreetsRingsAndEmptyRoadsCarryNoLine) {
    worldgen::IslandLayout layout = flat_land();
    layout.roads.push_back(test::road({{0, 2, 0}, {400, 2, 0}}, 4.0f, true));
    layout.roads.push_back(test::road({{0, 2, 300}, {400, 2, 300}, {400, 2, 700}, {0, 2, 300}}));
    layout.roads.push_back(worldgen::Road{});
    EXPECT_TRUE(roadside::roadside_spots(layout, kOpen).empty());
}

TEST(RoadsideRoutes, EvenRoadsStandOnTheRightOddRoadsOnTheLeft) {
    worldgen::IslandLayout layout = flat_land();
    layout.roads.push_back(straight(150.0f, 0.0f));
    layout.roads.push_back(straight(150.0f, 400.0f));
    layout.roads.push_back(test::road({{0, 2, 800}, {0, 2, 950}}));  // along +z: right is -x
    const std::vector<PoleRoute> routes = roadside::roadside_spots(layout, kOpen);
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_FLOAT_EQ(routes[0][0].z, 10.0f);  // (-dz, dx) of +x is +z; half width 4 + 6
    EXPECT_FLOAT_EQ(routes[1][0].z, 390.0f);
    EXPECT_FLOAT_EQ(routes[2][0].x, -10.0f);
}

TEST(RoadsideRoutes, ARejectedSpotSplitsTheRunAndShortRunsAreDropped) {
    worldgen::IslandLayout layout = flat_land();
    layout.roads.push_back(straight(220.0f));  // spots at 30, 68, 106, 144, 182
    struct Case {
        const char* what;
        std::function<bool(float, float)> blocked;
        std::vector<std::vector<float>> runs;
    };
    const std::vector<Case> cases{
        {"nothing blocked", kOpen, {{30, 68, 106, 144, 182}}},
        {"the second pole", [](float x, float) { return x > 60 && x < 75; }, {{106, 144, 182}}},
        {"the third pole: two on either side are too few", [](float x, float) { return x > 100 && x < 110; }, {}},
        {"the first wire's midpoint only", [](float x, float) { return x > 48 && x < 50; }, {{106, 144, 182}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<float>> runs;
        for (const PoleRoute& r : roadside::roadside_spots(layout, c.blocked)) runs.push_back(pole_xs(r));
        EXPECT_EQ(runs, c.runs) << c.what;
    }
}

TEST(RoadsideRoutes, BendsOverTwentyFiveDegreesSplitTheRun) {
    struct Case {
        float degrees;
        std::size_t routes;
    };
    for (const Case& c : {Case{20.0f, 1}, Case{30.0f, 2}}) {
        worldgen::IslandLayout layout = flat_land();
        // Turning toward -z keeps the poles on the outside of the bend.
        const float a = glm::radians(c.degrees);
        const glm::vec3 corner{200, 2, 0};
        layout.roads.push_back(test::road({{0, 2, 0}, corner, corner + 300.0f * glm::vec3{std::cos(a), 0, -std::sin(a)}}));
        const std::vector<PoleRoute> routes = roadside::roadside_spots(layout, kOpen);
        EXPECT_EQ(routes.size(), c.routes) << c.degrees;
        for (const PoleRoute& r : routes) EXPECT_GE(r.size(), 3u);
    }
}

TEST(RoadsideRoutes, TownsKeepLinesAwayDutchVillagesBy800Metres) {
    struct Case {
        std::uint8_t culture;
        float town_z;
        bool poles;
    };
    // The road runs along x = 0..400; the town sits beside its middle, radius 50.
    for (const Case& c : {Case{1, 85.0f, true}, Case{1, 75.0f, false}, Case{3, 855.0f, true},
                          Case{3, 845.0f, false}, Case{4, 85.0f, true}}) {
        worldgen::IslandLayout layout = flat_land();
        layout.roads.push_back(straight(400.0f));
        worldgen::Town town;
        town.centre = {220.0f, c.town_z};
        town.radius = 50.0f;
        town.culture = c.culture;
        layout.towns.push_back(town);
        std::size_t poles_near = 0;
        for (const PoleRoute& r : roadside::roadside_spots(layout, kOpen))
            for (const glm::vec3& p : r) poles_near += std::fabs(p.x - 220.0f) < 20.0f;
        EXPECT_EQ(poles_near > 0, c.poles) << int(c.culture) << " at " << c.town_z;
    }
}

TEST(RoadsideRoutes, VergeHeightGroundKindAndLotsRejectSpots) {
    struct Case {
        const char* what;
        std::function<void(worldgen::IslandLayout&)> change;
        bool poles;
    };
    const std::vector<Case> cases{
        {"road 1.9 m above the verge", [](auto& l) { l.roads[0] = straight(150, 0, 4, 3.9f); }, true},
        {"road 2 m above the verge", [](auto& l) { l.roads[0] = straight(150, 0, 4, 4.0f); }, false},
        {"road 2 m below the verge", [](auto& l) { l.roads[0] = straight(150, 0, 4, 0.0f); }, false},
        {"ground at 0.5 m",
         [](auto& l) {
             l = test::flat_layout(16, 16, 0.5f);
             l.roads.push_back(straight(150, 0, 4, 0.5f));
         },
         false},
        {"paved ground", [](auto& l) { l.ground_kinds.assign(l.ground_kinds.size(), worldgen::GroundKind::TownPaint); },
         false},
        {"runway ground", [](auto& l) { l.ground_kinds.assign(l.ground_kinds.size(), worldgen::GroundKind::Runway); },
         false},
        {"a lot beside the middle pole", [](auto& l) { l.lots.push_back({{68.0f, 18.0f}, {6.0f, 8.0f}}); }, false},
        {"a lot further off", [](auto& l) { l.lots.push_back({{68.0f, 24.0f}, {6.0f, 8.0f}}); }, true},
        {"north of the island", [](auto& l) { l.roads[0] = test::road({{3073, 2, 0}, {3223, 2, 0}}); }, false},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout layout = flat_land();
        layout.roads.push_back(straight(150.0f));
        c.change(layout);
        EXPECT_EQ(!roadside::roadside_spots(layout, kOpen).empty(), c.poles) << c.what;
    }
}

TEST(RoadsideRoutes, NearAnyLotReachesHalfTheDiagonalPlusFourMetres) {
    // A 6 x 8 lot: diagonal 10, so the reach is 9 m from its centre.
    const std::vector<worldgen::Lot> lots{{{100.0f, 50.0f}, {6.0f, 8.0f}}};
    struct Case {
        float x;
        bool near;
    };
    for (const Case& c : {Case{108.99f, true}, Case{109.0f, false}, Case{91.5f, true}})
        EXPECT_EQ(roadside::near_any_lot(lots, c.x, 50.0f), c.near) << c.x;
    EXPECT_FALSE(roadside::near_any_lot({}, 100.0f, 50.0f));
}

TEST(RoadsideRoutes, TheSameLayoutGivesTheSameRoutes) {
    worldgen::IslandLayout layout = flat_land();
    layout.roads.push_back(straight(600.0f));
    layout.roads.push_back(test::road({{0, 2, 300}, {300, 2, 450}, {700, 2, 420}}));
    EXPECT_EQ(roadside::roadside_spots(layout, kOpen), roadside::roadside_spots(layout, kOpen));
}
