// The island's last phases on hand-made terrain: road imprint, landmarks,
// ground painting and building lots.
#include "worldgen/geometry.h"
#include "worldgen/island_state.h"
#include "worldgen/worldgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace worldgen;

namespace {

IslandBuild flat_build(float height, std::uint64_t seed = 3) {
    IslandBuild b;
    b.seed = seed;
    b.gen = 2;
    b.stream = LayoutStream(seed);
    b.shape.noise_seed = island_noise_seed(seed);
    b.heights.assign(island_cells * island_cells, height);
    // Out of the way of everything the tests put near the origin.
    b.airport.centre = {-900.0f, -900.0f};
    b.airport.level = 7.0f;
    return b;
}

float& cell(IslandBuild& b, float x, float z) { return b.heights[island_index(x, z)]; }

Road road(std::vector<glm::vec3> points, float half_width, bool street, std::int64_t from = 0,
          std::int64_t to = 0) {
    Road r;
    r.points = std::move(points);
    r.lengths = running_lengths(r.points);
    r.half_width = half_width;
    r.has_pavement = street ? 1 : 0;
    r.from = from;
    r.to = to;
    return r;
}

LayoutStream advanced(std::uint64_t seed, int draws) {
    LayoutStream s(seed);
    for (int i = 0; i < draws; ++i) s.next_u64();
    return s;
}

Town town_of_kind(glm::vec2 centre, float radius, TownKind kind, float angle = 0.3f) {
    Town t;
    t.centre = centre;
    t.radius = radius;
    t.base_height = 10.0f;
    t.kind = kind;
    t.angle = angle;
    return t;
}

IslandLayout layout_of(IslandBuild& b) {
    IslandLayout l;
    l.heights = b.heights;
    l.ground_kinds.assign(b.heights.size(), GroundKind::Grass);
    l.towns = b.towns;
    l.roads = b.roads;
    b.road_weight.assign(b.heights.size(), 0.0f);
    return l;
}

std::size_t blocks_within(const Town& t) {
    const float spacing = t.kind == TownKind::Capital ? 44.0f : 52.0f;
    const auto m = static_cast<int>(std::ceil(t.radius / spacing));
    std::size_t n = 0;
    for (int i = -m - 1; i <= m; ++i)
        for (int j = -m - 1; j <= m; ++j) {
            const float a = (static_cast<float>(i) + 0.5f) * spacing;
            const float c = (static_cast<float>(j) + 0.5f) * spacing;
            if (std::sqrt(a * a + c * c) <= t.radius - 12.0f) ++n;
        }
    return n;
}

}  // namespace

// --- road imprint ----------------------------------------------------------------

TEST(WorldgenImprint, CrossingsFollowTheFullStrengthOrTheLowerRoad) {
    IslandBuild b = flat_build(10.0f);
    b.roads.push_back(road({{-100, 5, 0}, {100, 5, 0}}, 5.0f, false, 0, 1));
    b.roads.push_back(road({{0, 3, -100}, {0, 3, 100}}, 4.0f, true));
    imprint_roads(b);
    // Both at full strength: the lower road wins.
    EXPECT_FLOAT_EQ(cell(b, 0, 0), 2.94f);
    // Full strength of the street beats partial strength of the main road.
    EXPECT_FLOAT_EQ(cell(b, 0, 12), 2.94f);
    // Only the main road reaches here.
    EXPECT_FLOAT_EQ(cell(b, 12, 0), 4.94f);
    // Fading out beyond the core, untouched beyond the outer edge.
    const float partial = cell(b, 40, 14);
    EXPECT_GT(partial, 4.94f);
    EXPECT_LT(partial, 10.0f);
    EXPECT_FLOAT_EQ(cell(b, 40, 24), 10.0f);
    // The mask covers half width + 0.5 only.
    EXPECT_EQ(b.road_mask[island_index(40, 4)], 1);
    EXPECT_EQ(b.road_mask[island_index(40, 6)], 0);
    ASSERT_EQ(b.road_weight.size(), b.heights.size());
    EXPECT_EQ(b.road_weight[island_index(40, 0)], 1.0f);
}

TEST(WorldgenImprint, BridgesLeaveTheSeaFloorAndEndsTakeTheEndHeight) {
    IslandBuild b = flat_build(-28.0f);
    b.roads.push_back(road({{-50, 5, 0}, {50, 5, 0}}, 5.0f, false));
    imprint_roads(b);
    EXPECT_EQ(cell(b, 0, 0), -28.0f);
    for (const std::uint8_t m : b.road_mask) ASSERT_EQ(m, 0);

    IslandBuild land = flat_build(10.0f);
    land.roads.push_back(road({{0, 2, 0}, {40, 6, 0}}, 4.0f, true));
    land.roads.push_back(road({{300, 5, 300}, {300, 5, 300}}, 4.0f, true));  // no length
    imprint_roads(land);
    // Beyond the first point the height is the first point's, not an extrapolation.
    EXPECT_FLOAT_EQ(cell(land, -4, 0), 1.94f);
    EXPECT_FLOAT_EQ(cell(land, 44, 0), 5.94f);
    // A zero-length segment imprints a disc.
    EXPECT_FLOAT_EQ(cell(land, 300, 306), 4.94f);
    EXPECT_FLOAT_EQ(cell(land, 306, 300), 4.94f);
    EXPECT_FLOAT_EQ(cell(land, 300, 312), 10.0f);
}

TEST(WorldgenImprint, PadsAtTheOuterIsletsBridgesOnly) {
    IslandBuild b = flat_build(10.0f);
    Islet speedway;
    speedway.kind = IsletKind::Speedway;
    speedway.bridge_start = {300, 0};
    Islet dunes;
    dunes.kind = IsletKind::Dunes;
    dunes.bridge_start = {-300, 0};
    b.islets = {speedway, dunes};
    b.roads.push_back(road({{300, 4, 0}, {300, 4, 100}}, 5.0f, false, islet_end, 0));
    b.roads.push_back(road({{-300, 4, 0}, {-300, 4, 100}}, 5.0f, false, islet_end, 0));
    imprint_roads(b);
    // The dunes pad sits 10 m beyond the bridge's first point, at its height.
    EXPECT_FLOAT_EQ(cell(b, -300, -10), 3.94f);
    EXPECT_EQ(b.road_mask[island_index(-300, -18)], 1);  // 8 m from the pad's centre
    EXPECT_EQ(b.road_mask[island_index(300, -18)], 0);
    // The speedway's end only has the plain imprint, which fades from the end.
    EXPECT_GT(cell(b, 300, -22), 3.94f);
}

TEST(WorldgenImprint, AirportRoadGetsItsPadNearTheRunway) {
    IslandBuild b = flat_build(10.0f);
    b.airport.centre = {0, 0};
    b.roads.push_back(road({{0, 6, -150}, {0, 6, -60}}, 5.0f, false, 0, no_town));
    b.roads.push_back(road({{200, 6, -150}, {200, 6, -70}}, 5.0f, false, 0, no_town));  // ends 70 m from nothing
    imprint_roads(b);
    EXPECT_FLOAT_EQ(cell(b, 0, -50), 5.94f);
    EXPECT_EQ(b.road_mask[island_index(0, -42)], 1);
    EXPECT_EQ(b.road_mask[island_index(200, -62)], 0);
}

// --- landmarks --------------------------------------------------------------------

TEST(WorldgenLandmarks, OrderNamesAndTheQuarryFallback) {
    IslandBuild b = flat_build(10.0f);
    // A ridge of equal highest cells: the first on the lattice in row order wins.
    cell(b, 400, 192) = 90.0f;
    cell(b, -400, 192) = 90.0f;
    cell(b, 400, -192) = 90.0f;
    place_landmarks(b);
    ASSERT_GE(b.places.size(), 3u);
    EXPECT_EQ(b.places[0].name, "Airport (Unlicensed)");
    EXPECT_EQ(b.places[0].kind, PlaceKind::Airport);
    EXPECT_EQ(b.places[0].position, b.airport.centre);
    EXPECT_EQ(b.places[1].name, "Mount Unnecessary");
    EXPECT_EQ(b.places[1].kind, PlaceKind::HighestPoint);
    EXPECT_EQ(b.places[1].position, glm::vec2(400, -192));
    // Flat land at 10 m fails every quarry attempt (two draws each): the pit is at the origin.
    EXPECT_EQ(b.places[2].name, "The Quarry of Questionable Safety");
    EXPECT_EQ(b.places[2].position, glm::vec2(0, 0));
    EXPECT_FLOAT_EQ(cell(b, 0, 0), 10.0f - 20.0f);
    EXPECT_FLOAT_EQ(cell(b, 200, 0), 10.0f);
    // Terraces step down toward the middle and never rise above the ground.
    float last = 10.0f;
    for (float x = 68.0f; x >= 0.0f; x -= 2.0f) {
        EXPECT_LE(cell(b, x, 0), last + 1e-4f) << x;
        last = cell(b, x, 0);
    }

    // Then the rock, the cow field and the ramp: 200 m from every earlier place.
    const char* names[] = {"The Suspiciously Large Rock", "Cow Field (Unsupervised)", "Stunt Ramp of Regret"};
    const PlaceKind kinds[] = {PlaceKind::Rock, PlaceKind::CowField, PlaceKind::StuntRamp};
    ASSERT_EQ(b.places.size(), 6u);
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(b.places[i].name, names[i - 3]);
        EXPECT_EQ(b.places[i].kind, kinds[i - 3]);
        for (std::size_t j = 0; j < i; ++j) EXPECT_GE(glm::length(b.places[i].position - b.places[j].position), 200.0f);
    }

    b.islets.resize(3);
    b.islets[0].kind = IsletKind::Speedway;
    b.islets[1].kind = IsletKind::Dunes;
    b.islets[2].kind = IsletKind::Chilly;
    b.places.clear();
    name_islets(b);
    ASSERT_EQ(b.places.size(), 3u);
    EXPECT_EQ(b.places[0].name, "Dorvel Speedway");
    EXPECT_EQ(b.places[1].name, "Suspiciously Dorvel Dunes");
    EXPECT_EQ(b.places[2].name, "Mildly Chilly Isle");
    EXPECT_EQ(b.places[2].kind, PlaceKind::Islet);
}

TEST(WorldgenLandmarks, QuarryDrawsTwoPerFailedAttempt) {
    IslandBuild b = flat_build(10.0f, 21);
    place_landmarks(b);
    // 1200 quarry draws, then the three searches succeed with their first tries
    // or not at all; at least the quarry's share is consumed.
    LayoutStream after_quarry = advanced(21, 1200);
    IslandBuild again = flat_build(10.0f, 21);
    again.stream = after_quarry;
    again.places = {b.places[0], b.places[1], b.places[2]};
    place_named(again.stream, again.heights, again.towns, again.places, "The Suspiciously Large Rock", PlaceKind::Rock,
                8, 60, 80);
    place_named(again.stream, again.heights, again.towns, again.places, "Cow Field (Unsupervised)",
                PlaceKind::CowField, 4, 30, 40);
    place_named(again.stream, again.heights, again.towns, again.places, "Stunt Ramp of Regret", PlaceKind::StuntRamp,
                4, 40, 60);
    EXPECT_EQ(again.stream.state, b.stream.state);
    ASSERT_EQ(again.places.size(), b.places.size());
    for (std::size_t i = 0; i < b.places.size(); ++i) EXPECT_EQ(again.places[i].position, b.places[i].position);
}

// --- ground painting ------------------------------------------------------------------

TEST(WorldgenPainting, BaseKindsByHeightSlopeAndMask) {
    IslandBuild b = flat_build(10.0f);
    // A low strip, a summit and a cliff.
    for (float x = -200; x <= -100; x += 2) cell(b, x, 0) = 1.0f;
    for (float x = 100; x <= 200; x += 2)
        for (float z = 100; z <= 200; z += 2) cell(b, x, z) = 200.0f;
    for (float z = -300; z <= -200; z += 2) cell(b, 0, z) = 60.0f;
    b.road_mask.assign(b.heights.size(), 0);
    b.road_mask[island_index(150, 150)] = 1;
    b.quarry = {-600, 600};
    paint_ground(b);
    const auto kind = [&](float x, float z) { return b.ground_kinds[island_index(x, z)]; };
    EXPECT_EQ(kind(-150, 0), GroundKind::Sand);  // low ground is sand
    EXPECT_EQ(kind(400, 400), GroundKind::Grass);  // grass
    EXPECT_EQ(kind(140, 140), GroundKind::Snow);  // snow on the summit
    EXPECT_EQ(kind(150, 150), GroundKind::Road);  // the road wins over snow
    EXPECT_EQ(kind(2, -250), GroundKind::Rock);   // the cliff's foot is steep: rock
    EXPECT_EQ(kind(-600, 600), GroundKind::Dirt);  // quarry floor
    EXPECT_EQ(kind(-600, 600 + 74), GroundKind::Grass);
    EXPECT_EQ(kind(b.airport.centre.x, b.airport.centre.y), GroundKind::Runway);
}

TEST(WorldgenPainting, IsletsTownsRunwayAndQuarry) {
    IslandBuild b = flat_build(10.0f);
    for (const IsletKind k : {IsletKind::Speedway, IsletKind::Dunes, IsletKind::Chilly}) {
        Islet islet;
        islet.kind = k;
        islet.radius = 100.0f;
        islet.centre = {-600.0f + 600.0f * eng::code_of(k), 700.0f};
        b.islets.push_back(islet);
    }
    cell(b, 600 + 40, 700) = 0.2f;  // below 0.3 m the islet leaves the ground as painted
    b.road_mask.assign(b.heights.size(), 0);
    // A road across the runway and into the quarry.
    b.airport.centre = {0, -600};
    b.airport.angle = 0.0f;
    for (float z = -650; z <= -550; z += 2) b.road_mask[island_index(100, z)] = 1;
    b.quarry = {600, -200};
    b.road_mask[island_index(600, -200)] = 1;
    b.towns.push_back(town_of_kind({0, 0}, 165, TownKind::Capital, 0.0f));
    b.towns.push_back(town_of_kind({400, 300}, 85, TownKind::Village, 0.0f));
    paint_ground(b);
    const auto kind = [&](float x, float z) { return b.ground_kinds[island_index(x, z)]; };
    // Islets: 0.86 radii and beyond is sand on every islet.
    EXPECT_EQ(kind(-600, 700), GroundKind::Grass);
    EXPECT_EQ(kind(0, 700), GroundKind::Sand);
    EXPECT_EQ(kind(600, 700), GroundKind::Snow);
    for (const float x : {-600.0f, 0.0f, 600.0f}) EXPECT_EQ(kind(x + 90, 700), GroundKind::Sand) << x;
    EXPECT_EQ(kind(600 + 40, 700), GroundKind::Sand);
    EXPECT_EQ(kind(600 + 42, 700), GroundKind::Snow);
    // The runway paints over the road; the quarry spares it.
    EXPECT_EQ(kind(100, -600), GroundKind::Runway);
    EXPECT_EQ(kind(258, -600), GroundKind::Runway);
    EXPECT_EQ(kind(0, -582), GroundKind::Grass);
    EXPECT_EQ(kind(600, -200), GroundKind::Road);
    EXPECT_EQ(kind(602, -200), GroundKind::Dirt);
    // The capital: a street band, the square around the centre, the park square left alone.
    EXPECT_EQ(kind(44, 20), GroundKind::TownPaint);
    EXPECT_EQ(kind(20, -20), GroundKind::TownPaint);
    EXPECT_EQ(kind(22, 22), GroundKind::Grass);
    EXPECT_EQ(kind(100, 100), GroundKind::Grass);
    // Village fields: 14 m stripes, two of three, on grass only.
    int fields = 0, grass = 0;
    for (float x = 300; x <= 500; x += 2) {
        const GroundKind k = kind(x, 300 + 120);
        fields += k == GroundKind::Field;
        grass += k == GroundKind::Grass;
        if (k == GroundKind::Field) {
            const auto i = static_cast<long>(std::floor(x / 14.0f));
            EXPECT_NE(i % 3, 0) << x;
        }
    }
    EXPECT_GT(fields, grass);
    EXPECT_GT(grass, 0);
}

// --- building lots ------------------------------------------------------------------------

TEST(WorldgenLots, FactoryDistrictHasOneLotPerBlock) {
    IslandBuild b = flat_build(10.0f, 5);
    // Town 0 has the park square; a town too small for any block stands in for it.
    b.towns.push_back(town_of_kind({600, 600}, 10, TownKind::Village));
    b.towns.push_back(town_of_kind({0, 0}, 110, TownKind::Factory));
    IslandLayout l = layout_of(b);
    lay_out_lots(b, l);
    const std::size_t blocks = blocks_within(b.towns[1]);
    ASSERT_EQ(l.lots.size(), blocks + 1);  // and the hangar
    EXPECT_EQ(b.stream.state, advanced(5, static_cast<int>(blocks)).state);
    for (std::size_t i = 0; i < blocks; ++i) {
        const Lot& lot = l.lots[i];
        EXPECT_TRUE(lot.kind == BuildingKind::Factory || lot.kind == BuildingKind::Warehouse);
        EXPECT_FLOAT_EQ(lot.size.x, 0.85f * 40.0f);
        EXPECT_FLOAT_EQ(lot.size.y, 0.7f * 40.0f);
        EXPECT_EQ(lot.town, 1);
        EXPECT_EQ(lot.angle, 0.3f);
    }
    const Lot& hangar = l.lots.back();
    EXPECT_EQ(hangar.kind, BuildingKind::Hangar);
    EXPECT_EQ(hangar.town, -1);
    EXPECT_EQ(hangar.size, glm::vec2(36, 28));
}

TEST(WorldgenLots, KindsAndOnceOnlyLotsPerTownKind) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        IslandBuild b = flat_build(10.0f, seed);
        b.towns.push_back(town_of_kind({0, 0}, 165, TownKind::Capital, 0.2f));
        b.towns.push_back(town_of_kind({500, 0}, 120, TownKind::Town));
        b.towns.push_back(town_of_kind({0, 500}, 85, TownKind::Village));
        IslandLayout l = layout_of(b);
        lay_out_lots(b, l);
        std::map<std::pair<std::int64_t, BuildingKind>, int> count;
        for (const Lot& lot : l.lots) ++count[{lot.town, lot.kind}];
        const auto n = [&](std::int64_t t, BuildingKind k) { return count[{t, k}]; };
        for (std::int64_t t = 0; t < 3; ++t) {
            EXPECT_LE(n(t, BuildingKind::Supermarket), 1);
            EXPECT_LE(n(t, BuildingKind::GasStation), 1);
            EXPECT_LE(n(t, BuildingKind::TownHall), 1);
        }
        EXPECT_EQ(n(1, BuildingKind::TownHall) + n(2, BuildingKind::TownHall), 0);
        EXPECT_EQ(n(2, BuildingKind::Supermarket), 0);
        // No main road ends at any of them: no roadside gas station.
        for (const Lot& lot : l.lots) {
            const Town& t = lot.town >= 0 ? b.towns[static_cast<std::size_t>(lot.town)] : b.towns[0];
            if (lot.town < 0) {
                EXPECT_EQ(lot.kind, BuildingKind::Hangar);
                continue;
            }
            EXPECT_EQ(lot.angle, t.angle);
            const float wp = t.kind == TownKind::Capital ? 32.0f : 40.0f;
            const auto is = [&](std::initializer_list<BuildingKind> kinds) {
                return std::find(kinds.begin(), kinds.end(), lot.kind) != kinds.end();
            };
            const int code = eng::code_of(lot.kind);
            using enum BuildingKind;
            switch (t.kind) {
                case TownKind::Capital:
                    EXPECT_TRUE(is({Tower, Office, Apartment, Shop, Supermarket, TownHall})) << code;
                    if (is({Tower, Office})) {
                        EXPECT_GE(lot.size.x, 0.6f * wp);
                        EXPECT_LT(lot.size.x, 0.8f * wp);
                    }
                    if (is({Apartment, Shop})) {
                        EXPECT_FLOAT_EQ(lot.size.x, 0.42f * wp);
                    }
                    break;
                case TownKind::Town: EXPECT_TRUE(is({Apartment, House, Shop, Supermarket, GasStation})) << code; break;
                case TownKind::Village: EXPECT_TRUE(is({House, Barn, GasStation})) << code; break;
                default: break;
            }
            if (is({House, Barn})) {
                EXPECT_FLOAT_EQ(lot.size.x, 0.38f * wp);
            }
            // Nothing on the capital's park square.
            if (lot.town == 0) {
                const float c = std::cos(t.angle), s = std::sin(t.angle);
                const glm::vec2 w = lot.centre - (t.centre + glm::vec2{c - s, s + c} * 22.0f);
                EXPECT_FALSE(std::fabs(w.x * c + w.y * s) < 16.5f && std::fabs(w.y * c - w.x * s) < 16.5f);
            }
        }
    }
}

TEST(WorldgenLots, MainRoadsDropNearLotsAndTownsAtRoadEndsGetAGasStation) {
    IslandBuild b = flat_build(10.0f, 8);
    b.towns.push_back(town_of_kind({0, 0}, 110, TownKind::Factory));
    b.towns.push_back(town_of_kind({0, 500}, 120, TownKind::Town));
    // A link through the factory district, ending at the town's centre.
    std::vector<glm::vec3> pts;
    for (float z = -300; z <= 500; z += 10) pts.push_back({0, 10, z});
    b.roads.push_back(road(pts, 5.0f, false, 0, 1));
    b.roads.push_back(road({{-60, 10, 0}, {60, 10, 0}}, 4.0f, true));  // streets never drop lots
    IslandLayout l = layout_of(b);
    lay_out_lots(b, l);
    std::size_t factory = 0, roadside = 0;
    for (const Lot& lot : l.lots) {
        if (lot.town == 0) {
            ++factory;
            EXPECT_GE(std::fabs(lot.centre.x), 5.0f + (0.5f * glm::length(lot.size) + 4.0f));
            EXPECT_NE(lot.kind, BuildingKind::GasStation);
        }
        if (lot.town == 1 && lot.size == glm::vec2(26, 18)) {
            ++roadside;
            EXPECT_EQ(lot.kind, BuildingKind::GasStation);
            // radius + 24 m out of town along the road, 21 m to its side.
            EXPECT_NEAR(lot.centre.y, 500.0f - 144.0f, 1e-3f);
            EXPECT_NEAR(std::fabs(lot.centre.x), 21.0f, 1e-3f);
        }
    }
    EXPECT_LT(factory, blocks_within(b.towns[0]));
    EXPECT_GT(factory, 0u);
    const bool block_gas = std::any_of(l.lots.begin(), l.lots.end(), [](const Lot& lot) {
        return lot.town == 1 && lot.kind == BuildingKind::GasStation && lot.size != glm::vec2(26, 18);
    });
    EXPECT_EQ(roadside, block_gas ? 0u : 1u);
}

TEST(WorldgenLots, FoundationsLevelToTheTownButNeverMoveRoads) {
    IslandBuild b = flat_build(6.0f, 4);
    b.towns.push_back(town_of_kind({0, 0}, 110, TownKind::Factory));
    IslandLayout l = layout_of(b);
    // One full-strength road cell and one road-kind cell inside the first lot.
    lay_out_lots(b, l);
    ASSERT_GT(l.lots.size(), 1u);
    const Lot first = l.lots[0];
    EXPECT_FLOAT_EQ(l.heights[island_index(first.centre.x, first.centre.y)], 10.0f);

    IslandBuild again = flat_build(6.0f, 4);
    again.towns = b.towns;
    IslandLayout l2 = layout_of(again);
    again.road_weight[island_index(first.centre.x, first.centre.y)] = 1.0f;
    l2.ground_kinds[island_index(first.centre.x + 4, first.centre.y)] = GroundKind::Road;
    lay_out_lots(again, l2);
    EXPECT_FLOAT_EQ(l2.heights[island_index(first.centre.x, first.centre.y)], 6.0f);
    EXPECT_FLOAT_EQ(l2.heights[island_index(first.centre.x + 4, first.centre.y)], 6.0f);
    // The hangar is levelled to the airport.
    const Lot& hangar = l2.lots.back();
    EXPECT_FLOAT_EQ(l2.heights[island_index(hangar.centre.x, hangar.centre.y)], 7.0f);
}

TEST(WorldgenLots, WithoutTownsOnlyTheHangar) {
    IslandBuild b = flat_build(6.0f);
    IslandLayout l = layout_of(b);
    lay_out_lots(b, l);
    ASSERT_EQ(l.lots.size(), 1u);
    EXPECT_EQ(l.lots[0].kind, BuildingKind::Hangar);
    const glm::vec2 want = b.airport.centre + glm::vec2{0, 65} - glm::vec2{120, 0};
    EXPECT_EQ(l.lots[0].centre, want);
}
