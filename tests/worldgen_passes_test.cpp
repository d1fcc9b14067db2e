// The ground passes and the dead-end streets on hand-made layouts.
#include "engine/log.h"
#include "support/layout.h"
#include "worldgen/geometry.h"
#include "worldgen/worldgen.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace worldgen;

namespace {

IslandLayout flat(float height, std::size_t width = island_cells) {
    IslandLayout l = test::flat_layout(width, island_cells, height);
    // Keep the runway's keep-clear area away from the tests.
    l.runway.centre = {-900.0f, -900.0f};
    return l;
}

Road road(std::vector<glm::vec3> points, float half_width, bool street) {
    Road r;
    r.points = std::move(points);
    r.lengths = running_lengths(r.points);
    r.half_width = half_width;
    r.has_pavement = street ? 1 : 0;
    r.from = 0;
    r.to = street ? 0 : 1;
    return r;
}

// A straight road along x at height y, a point every 10 m.
Road along_x(float x0, float x1, float z, float y, float half_width, bool street) {
    std::vector<glm::vec3> pts;
    for (float x = x0; x < x1; x += 10.0f) pts.push_back({x, y, z});
    pts.push_back({x1, y, z});
    return road(pts, half_width, street);
}

float& at(IslandLayout& l, float x, float z) { return l.heights[cell_index(l, x, z)]; }
GroundKind kind(const IslandLayout& l, float x, float z) { return l.ground_kinds[cell_index(l, x, z)]; }

}  // namespace

// --- turning circles and dead-end signs ------------------------------------------

TEST(WorldgenDeadEnds, OpenEndsGetCirclesRightAtTheEnd) {
    IslandLayout l = flat(10.0f);
    l.roads.push_back(road({{100, 10, 0}, {160, 10, 0}}, 4.0f, true));
    eng::LogCapture cap;
    add_turning_circles(l);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Turning circles at 2 street ends"));
    ASSERT_EQ(l.round_places.size(), 2u);
    const RoundPlace& first = l.round_places[0];
    EXPECT_EQ(first.at_end, 0u);
    EXPECT_EQ(first.radius, 9.0f);
    EXPECT_EQ(first.centre, glm::vec3(95, 10, 0));  // 9 - 4 m beyond the end
    EXPECT_EQ(first.direction, glm::vec3(-1, 0, 0));
    EXPECT_EQ(l.round_places[1].centre, glm::vec3(165, 10, 0));
    EXPECT_EQ(l.roads[0].points.size(), 2u);
    // Stamped: carriageway in the circle, pavement round it, the ground pulled to it.
    EXPECT_EQ(kind(l, 166, 0), GroundKind::Road);
    EXPECT_EQ(kind(l, 176, 0), GroundKind::TownPaint);
    EXPECT_EQ(kind(l, 190, 0), GroundKind::Grass);
    EXPECT_FLOAT_EQ(at(l, 166, 0), 9.94f);
    EXPECT_FLOAT_EQ(at(l, 200, 0), 10.0f);
}

TEST(WorldgenDeadEnds, JoinedEndsAndLengtheningToFit) {
    IslandLayout l = flat(10.0f);
    l.roads.push_back(road({{100, 10, 0}, {160, 10, 0}}, 4.0f, true));
    // A road across the first end joins it; a bridge 6 m above would not.
    l.roads.push_back(road({{100, 10, -80}, {100, 10, 80}}, 4.0f, false));
    l.roads.push_back(road({{300, 16, -80}, {300, 16, 80}}, 4.0f, false));
    l.roads.push_back(road({{250, 10, 0}, {300, 10, 0}}, 4.0f, true));
    // A lot beside the last end of street 0 keeps the circle off it until 8 m on.
    Lot lot;
    lot.centre = {157.5f, 16.0f};
    lot.size = {15.0f, 10.0f};
    l.lots.push_back(lot);
    EXPECT_TRUE(street_end_joined(l, 0, l.roads[0].points.front()));
    EXPECT_FALSE(street_end_joined(l, 0, l.roads[0].points.back()));
    EXPECT_FALSE(street_end_joined(l, 3, l.roads[3].points.back()));
    add_turning_circles(l);
    const Road& s = l.roads[0];
    ASSERT_EQ(s.points.size(), 4u);
    EXPECT_EQ(s.points[2], glm::vec3(164, 10, 0));
    EXPECT_EQ(s.points[3], glm::vec3(168, 10, 0));
    EXPECT_FLOAT_EQ(s.lengths.back(), 68.0f);
    bool found = false;
    for (const RoundPlace& rp : l.round_places)
        if (rp.road == 0) {
            EXPECT_EQ(rp.at_end, 1u);
            EXPECT_EQ(rp.centre, glm::vec3(173, 10, 0));
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(WorldgenDeadEnds, NoRoomNoCircleAndFacingEndsSeeEachOther) {
    IslandLayout sea = flat(0.2f);  // the rim probes need ground above 0.8 m
    sea.roads.push_back(road({{100, 0.5f, 0}, {160, 0.5f, 0}}, 4.0f, true));
    add_turning_circles(sea);
    EXPECT_TRUE(sea.round_places.empty());
    EXPECT_EQ(sea.roads[0].points.size(), 2u);

    IslandLayout l = flat(10.0f);
    l.roads.push_back(road({{0, 10, 0}, {100, 10, 0}}, 4.0f, true));
    l.roads.push_back(road({{220, 10, 0}, {120, 10, 0}}, 4.0f, true));
    add_turning_circles(l);
    for (std::size_t i = 0; i < l.round_places.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const RoundPlace& a = l.round_places[i];
            const RoundPlace& b = l.round_places[j];
            EXPECT_GT(glm::length(a.centre - b.centre), a.radius + b.radius + 7.4f);
        }
}

TEST(WorldgenDeadEnds, SignSpotsPastTheLastCrossing) {
    IslandLayout l = flat(10.0f);
    l.roads.push_back(along_x(0, 100, 0, 10, 4.0f, true));
    l.roads.back().from = 2;
    l.roads.back().to = 2;
    l.roads.push_back(road({{46, 10, -60}, {46, 10, 60}}, 6.1f, false));
    const std::vector<SignSpot> spots = dead_end_sign_spots(l);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_NEAR(spots[0].position.x, 33.5f, 1e-4f);
    EXPECT_NEAR(spots[0].position.z, -4.7f, 1e-4f);
    EXPECT_EQ(spots[0].facing, glm::vec3(-1, 0, 0));
    EXPECT_NEAR(spots[1].position.x, 58.5f, 1e-4f);
    EXPECT_NEAR(spots[1].position.z, 4.7f, 1e-4f);
    EXPECT_EQ(spots[1].facing, glm::vec3(1, 0, 0));
    EXPECT_EQ(spots[1].town, 2);

    // Crossings within 14 m of an end give no sign for it.
    IslandLayout near_end = flat(10.0f);
    near_end.roads.push_back(along_x(0, 100, 0, 10, 4.0f, true));
    near_end.roads.push_back(road({{92, 10, -60}, {92, 10, 60}}, 6.1f, false));
    const std::vector<SignSpot> one = dead_end_sign_spots(near_end);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].facing, glm::vec3(-1, 0, 0));
}

// --- main roads down streets, pavement backfill ---------------------------------------

TEST(WorldgenPasses, MainRoadsAlongStreetsAreMarked) {
    struct Case {
        float offset;
        float slope;  // z per x of the main road
        std::size_t want;
    };
    // Segments at x = -40..40 midpoints; the street runs -100..100.
    // The slanted ones cross the street at x = 5, where one segment's middle lies.
    const Case cases[] = {{1.2f, 0.0f, 8}, {1.3f, 0.0f, 0}, {0.0f, 0.34f, 0}, {0.0f, 0.3f, 1}};
    for (const Case& c : cases) {
        IslandLayout l = flat(10.0f);
        l.roads.push_back(along_x(-100, 100, 0, 10, 4.0f, true));
        std::vector<glm::vec3> pts;
        for (float x = -40; x <= 40; x += 10) pts.push_back({x, 10, c.offset + c.slope * (x - 5.0f)});
        l.roads.push_back(road(pts, 5.0f, false));
        eng::LogCapture cap;
        mark_main_roads_on_streets(l);
        EXPECT_EQ(l.marked_segments.size(), c.want) << c.offset << " " << c.slope;
        EXPECT_TRUE(cap.contains(eng::LogLevel::Info, fmt::format("Main roads down main streets: {} segments", c.want)));
        for (const auto& [road_index, segment] : l.marked_segments) EXPECT_EQ(road_index, 1u);
    }
    IslandLayout none = flat(10.0f);
    none.marked_segments.insert({0, 0});
    none.roads.push_back(along_x(-100, 100, 0, 10, 5.0f, false));
    mark_main_roads_on_streets(none);
    EXPECT_TRUE(none.marked_segments.empty());
}

TEST(WorldgenPasses, BackfillBringsGroundUpToThePavement) {
    IslandLayout l = flat(10.2f);
    l.roads.push_back(along_x(-100, 100, 0, 10.5f, 4.0f, true));
    // A low corner by the water and a lot that keeps its ground.
    for (float x = -60; x <= -40; x += 2)
        for (float z = 0; z <= 12; z += 2) at(l, x, z) = 0.2f;
    Lot lot;
    lot.centre = {40, -12};
    lot.size = {10, 12};
    l.lots.push_back(lot);
    eng::LogCapture cap;
    backfill_pavements(l);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Brought the ground up behind the pavements: "));
    const float top = 10.5f + 0.19f;
    // Pavement at the ramp, the strip behind it flush, faded out at L + 7.2.
    EXPECT_NEAR(at(l, 0, 6), (10.5f - 0.06f) + ((top - 0.04f) - (10.5f - 0.06f)) * ((6.0f - 4.6f) / 1.4f), 1e-4f);
    EXPECT_NEAR(at(l, 0, 8), top - 0.015f, 1e-4f);
    EXPECT_FLOAT_EQ(at(l, 0, 12), 10.2f);
    // Under the carriageway the ground may come up from a farther segment's
    // bank, but never above the road's surface.
    EXPECT_LE(at(l, 0, 0), 10.5f - 0.06f);
    // Low ground and lots stay.
    EXPECT_FLOAT_EQ(at(l, -50, 8), 0.2f);
    EXPECT_FLOAT_EQ(at(l, 40, -8), 10.2f);
    EXPECT_NEAR(at(l, 20, -8), top - 0.015f, 1e-4f);
    // Beyond the street's ends nothing is raised.
    EXPECT_FLOAT_EQ(at(l, 104, 6), 10.2f);
}

TEST(WorldgenPasses, UnmarkedMainRoadsBlockTheBackfill) {
    for (const bool marked : {false, true}) {
        IslandLayout l = flat(10.2f);
        l.roads.push_back(along_x(-100, 100, 0, 10.5f, 4.0f, true));
        l.roads.push_back(road({{0, 10.5f, -40}, {0, 10.5f, 40}}, 5.0f, false));
        if (marked) l.marked_segments.insert({1, 0});
        backfill_pavements(l);
        EXPECT_EQ(at(l, 6, 8) > 10.2f, marked) << marked;
        EXPECT_GT(at(l, 30, 8), 10.2f);
    }
}

// --- embankments and cuttings -----------------------------------------------------------

TEST(WorldgenPasses, EmbankmentsUnderRoadsButNotBridges) {
    struct Case {
        float road_y;
        float ground;
        bool raised;
    };
    const Case cases[] = {{12.0f, 10.0f, true}, {13.0f, 10.0f, false}, {1.0f, 0.5f, false}};
    for (const Case& c : cases) {
        IslandLayout l = flat(c.ground);
        l.roads.push_back(along_x(-100, 100, 0, c.road_y, 5.0f, false));
        eng::LogCapture cap;
        raise_embankments(l);
        EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Embankments under the roads: "));
        EXPECT_EQ(at(l, 0, 0) > c.ground, c.raised) << c.road_y;
        if (c.raised) {
            EXPECT_FLOAT_EQ(at(l, 0, 4), c.road_y - 0.06f);
            EXPECT_FLOAT_EQ(at(l, 0, 12), c.ground);
        }
    }
    IslandLayout deep = flat(-1.0f);
    deep.roads.push_back(along_x(-100, 100, 0, -0.2f, 5.0f, false));
    raise_embankments(deep);
    EXPECT_FLOAT_EQ(at(deep, 0, 0), -1.0f);
}

TEST(WorldgenPasses, CuttingsLowerTheGroundAboveRoads) {
    IslandLayout l = flat(12.0f);
    l.roads.push_back(along_x(-100, 100, 0, 10.0f, 5.0f, false));
    l.roads.push_back(along_x(-100, 100, 200, 10.0f, 4.0f, true));
    {
        eng::LogCapture cap;
        clear_ground_off_roads(l);
        EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Cleared the ground off the roads: "));
    }
    EXPECT_FLOAT_EQ(at(l, 0, 0), 9.94f);
    EXPECT_FLOAT_EQ(at(l, 0, 6), 9.94f);  // level 1.2 m beyond the edge
    EXPECT_NEAR(at(l, 0, 8), 9.94f + 1.8f / 1.2f, 1e-4f);  // rising 1 m per 1.2 m
    EXPECT_FLOAT_EQ(at(l, 0, 10), 12.0f);  // the slope is above the ground there
    EXPECT_FLOAT_EQ(at(l, 0, 14), 12.0f);
    // Streets: only their carriageway + 0.5 m.
    EXPECT_FLOAT_EQ(at(l, 0, 204), 9.94f);
    EXPECT_FLOAT_EQ(at(l, 0, 206), 12.0f);

    IslandLayout low = flat(5.0f);
    low.roads.push_back(along_x(-100, 100, 0, 10.0f, 5.0f, false));
    eng::LogCapture quiet;
    clear_ground_off_roads(low);
    EXPECT_FALSE(quiet.contains(eng::LogLevel::Info, "Cleared the ground off the roads"));
}

// --- town paint, occupancy, crossed lots ---------------------------------------------------

TEST(WorldgenPasses, TownPaintGoesBackToTheRegionsGround) {
    IslandLayout l = flat(10.0f, world_columns);
    std::fill(l.ground_kinds.begin(), l.ground_kinds.end(), GroundKind::TownPaint);
    const auto town = [](glm::vec2 c, TownKind k, std::uint8_t culture) {
        Town t;
        t.centre = c;
        t.radius = 80.0f;
        t.kind = k;
        t.culture = culture;
        return t;
    };
    l.towns = {town({0, 0}, TownKind::Capital, 0), town({400, 0}, TownKind::Factory, 0),
               town({0, 400}, TownKind::Town, 6), town({4000, 0}, TownKind::Village, 0)};
    l.roads.push_back(along_x(-60, 60, -40, 10, 4.0f, true));
    l.ground_kinds[cell_index(l, 0, 50)] = GroundKind::Rock;
    eng::LogCapture cap;
    tidy_town_paint(l);
    EXPECT_EQ(kind(l, 0, 50), GroundKind::Rock);  // only town paint is tidied
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Town paint tidied: "));
    EXPECT_EQ(kind(l, 0, 10), GroundKind::TownPaint);  // the capital's square
    EXPECT_EQ(kind(l, 0, 30), GroundKind::Grass);
    EXPECT_EQ(kind(l, 0, -40 + 8), GroundKind::TownPaint);  // by the street
    EXPECT_EQ(kind(l, 0, -40 + 10), GroundKind::Grass);
    EXPECT_EQ(kind(l, 400, 0), GroundKind::TownPaint);  // the factory district keeps its paint
    EXPECT_EQ(kind(l, 0, 400), GroundKind::Dirt);       // culture 6
    EXPECT_EQ(kind(l, 4000, 0), GroundKind::Snow);      // the north
    EXPECT_EQ(kind(l, 84, 0), GroundKind::Grass);       // radius + 4 counts
    EXPECT_EQ(kind(l, 86, 0), GroundKind::TownPaint);
}

TEST(WorldgenPasses, OccupancyIsExactlyTheRoadsAndRoundPlaces) {
    IslandLayout l = flat(10.0f);
    l.occupancy.assign(l.heights.size(), 1);  // whatever was there goes
    l.roads.push_back(road({{-50, 10, -30}, {40, 10, 25}, {60, 10, 80}}, 4.0f, true));
    l.roads.push_back(road({{-80, 10, 60}, {80, 10, 61}}, 5.0f, false));
    RoundPlace rp;
    rp.centre = {70, 10, -60};
    rp.radius = 9.0f;
    l.round_places.push_back(rp);
    rebuild_occupancy(l);
    ASSERT_EQ(l.occupancy.size(), l.heights.size());
    for (float z = -100; z <= 120; z += 2)
        for (float x = -120; x <= 120; x += 2) {
            bool want = glm::length(glm::vec2{x, z} - glm::vec2{70, -60}) < 10.0f;
            for (const Road& r : l.roads)
                for (std::size_t s = 0; s + 1 < r.points.size(); ++s)
                    want = want || segment_fit(r.points[s], r.points[s + 1], x, z).distance < r.half_width + 1.0f;
            ASSERT_EQ(occupied_at(l, x, z), want ? 1 : 0) << x << " " << z;
        }
    EXPECT_EQ(occupied_at(l, 500, 500), 0);
}

TEST(WorldgenPasses, CrossedLotsAreGivenUp) {
    IslandLayout l = flat(10.0f);
    l.roads.push_back(along_x(-200, 200, 0, 10, 5.0f, false));
    l.roads.push_back(along_x(-200, 200, 100, 10, 4.0f, true));
    const auto lot = [](glm::vec2 c, BuildingKind k) {
        Lot x;
        x.centre = c;
        x.size = {12, 12};
        x.kind = k;
        return x;
    };
    // Crossed, grazed (every sample at least 1 m off the centre line), on a
    // street, and crossed beyond the island's lots.
    l.lots = {lot({0, 4}, BuildingKind::House), lot({50, 7}, BuildingKind::Shop),
              lot({0, 100}, BuildingKind::Apartment), lot({-100, -2}, BuildingKind::GasStation)};
    l.island_lot_count = 3;
    ASSERT_TRUE(lot_crossed_by_road(l.lots[0], {&l.roads[0]}));
    ASSERT_FALSE(lot_crossed_by_road(l.lots[1], {&l.roads[0]}));
    ASSERT_FALSE(lot_crossed_by_road(l.lots[2], {&l.roads[0]}));
    EXPECT_TRUE(lot_row_near_road(l.lots[0], l.roads[0], 3));
    {
        eng::set_log_debug(true);
        eng::LogCapture cap;
        give_up_crossed_lots(l);
        eng::set_log_debug(false);
        EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Gave up 2 building lots a road ran through"));
        EXPECT_TRUE(cap.contains(eng::LogLevel::Debug,
                                 "[lots] gave up a House lot at (0, 4) (12, 12), 0.0 m from a road's middle"));
        EXPECT_TRUE(cap.contains(eng::LogLevel::Debug, "[lots] gave up a GasStation lot at (-100, -2)"));
    }
    ASSERT_EQ(l.lots.size(), 2u);
    EXPECT_EQ(l.lots[0].centre, glm::vec2(50, 7));
    EXPECT_EQ(l.lots[1].centre, glm::vec2(0, 100));
    EXPECT_EQ(l.island_lot_count, 2u);

    // Nothing crossed: nothing changes and nothing is logged.
    eng::LogCapture quiet;
    give_up_crossed_lots(l);
    EXPECT_EQ(l.lots.size(), 2u);
    EXPECT_EQ(l.island_lot_count, 2u);
    EXPECT_TRUE(quiet.records().empty());
}

TEST(WorldgenPasses, EmptyAndDegenerateInputsAreHarmless) {
    IslandLayout l = flat(10.0f);
    Road empty;
    Road single;
    single.points = {{0, 10, 0}};
    single.lengths = {0};
    Road nan_road = road({{NAN, 10, 0}, {10, NAN, 0}}, 4.0f, true);
    l.roads = {empty, single, nan_road};
    RoundPlace rp;
    rp.road = 2;
    rp.centre = {NAN, 0, NAN};
    rp.radius = 9;
    l.round_places.push_back(rp);
    Lot lot;
    lot.centre = {NAN, 5};
    l.lots.push_back(lot);
    add_turning_circles(l);
    mark_main_roads_on_streets(l);
    backfill_pavements(l);
    raise_embankments(l);
    clear_ground_off_roads(l);
    tidy_town_paint(l);
    rebuild_occupancy(l);
    give_up_crossed_lots(l);
    (void)dead_end_sign_spots(l);
    EXPECT_EQ(l.occupancy.size(), l.heights.size());

    IslandLayout nothing;  // no grid at all
    add_turning_circles(nothing);
    backfill_pavements(nothing);
    raise_embankments(nothing);
    clear_ground_off_roads(nothing);
    tidy_town_paint(nothing);
    rebuild_occupancy(nothing);
    give_up_crossed_lots(nothing);
}

TEST(WorldgenDeadEnds, BoxedJoinTestAnswersAsTheFullScan) {
    // Street 0 runs along x; the others meet its ends or pass near them, level or not.
    IslandLayout l = test::flat_layout(16, 16, 2.0f);
    auto road = [](std::vector<glm::vec3> points, float half_width) {
        Road r;
        float along = 0.0f;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i > 0) along += glm::distance(points[i - 1], points[i]);
            r.lengths.push_back(along);
        }
        r.points = std::move(points);
        r.half_width = half_width;
        return r;
    };
    l.roads.push_back(road({{0, 2, 0}, {100, 2, 0}}, 3.0f));
    l.roads.push_back(road({{100, 2, -50}, {100, 2, 50}}, 3.0f));      // across the last end
    l.roads.push_back(road({{-4.4f, 2, -50}, {-4.4f, 2, 50}}, 3.0f));  // just short of the first
    l.roads.push_back(road({{-4.6f, 2, -50}, {-4.6f, 2, 50}}, 3.0f));  // just out of reach
    l.roads.push_back(road({{50, 8, -50}, {50, 8, 50}}, 3.0f));        // over the middle, high
    l.roads.push_back(road({{7, 2, 7}}, 3.0f));                       // a lone point
    const std::vector<JoinBox> boxes = join_boxes(l);
    for (std::size_t skip = 0; skip < 3; ++skip) {
        for (const glm::vec3 end : {glm::vec3{0, 2, 0}, glm::vec3{100, 2, 0}, glm::vec3{50, 2, 0},
                                    glm::vec3{50, 6, 0}, glm::vec3{-9.0f, 2, 0}}) {
            EXPECT_EQ(street_end_joined(l, boxes, skip, end), street_end_joined(l, skip, end))
                << skip << ": " << end.x << ", " << end.y;
        }
    }
    EXPECT_TRUE(street_end_joined(l, boxes, 0, {0, 2, 0}));
    EXPECT_TRUE(street_end_joined(l, boxes, 0, {100, 2, 0}));
}
