#include "worldgen/worldgen.h"

#include "engine/log.h"
#include "worldgen/geometry.h"

#include "engine/ecs.h"

#include <gtest/gtest.h>

#include "support/hash.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

using namespace worldgen;

namespace {

using test::layout_hash;

struct Generated {
    std::pair<IslandLayout, IslandOnly> layouts;
    std::vector<eng::LogRecord> log;
};

// Generated once per test process and shared by the tests below, with the
// lines it logged.
const Generated& generated_1337() {
    static const Generated g = [] {
        eng::LogCapture cap;
        Generated out{generate_world(1337, 2), {}};
        out.log = cap.records();
        return out;
    }();
    return g;
}

const std::pair<IslandLayout, IslandOnly>& world_1337() { return generated_1337().layouts; }

std::size_t lines_starting(const std::vector<eng::LogRecord>& log, std::string_view start) {
    std::size_t n = 0;
    for (const eng::LogRecord& r : log) n += r.level == eng::LogLevel::Info && r.text.starts_with(start);
    return n;
}

float length2d(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2{a.x - b.x, a.z - b.z}); }

}  // namespace

TEST(WorldgenGenerate, SameLayoutForEveryChunking) {
    const std::uint64_t one = layout_hash(lay_out_island(77, 2, GenOptions{1}));
    for (const std::size_t rows : {33u, 257u, 1025u})
        EXPECT_EQ(layout_hash(lay_out_island(77, 2, GenOptions{rows})), one) << rows;
    EXPECT_EQ(layout_hash(lay_out_island(77, 2)), one);
}

TEST(WorldgenGenerate, PinnedHashForSeed1337) {
    const auto& [world, island] = world_1337();
    // Pinned for this toolchain (g++ 12, glibc, x86-64, no contraction): any
    // change to a phase, a constant or the order of arithmetic moves it.
    EXPECT_EQ(layout_hash(world), 0x1736cbe5760144deull) << std::hex << layout_hash(world);
    EXPECT_EQ(layout_hash(island), 0xcd863cfa1f7b2eedull) << std::hex << layout_hash(island);
}

TEST(WorldgenGenerate, TheLayoutHashSeesEveryField) {
    IslandLayout base;
    base.heights = {1.0f, 2.0f};
    base.ground_kinds = {GroundKind::Grass, GroundKind::Sand};
    base.occupancy = {0, 0};
    base.towns.emplace_back();
    base.roads.emplace_back();
    base.roads[0].points = {glm::vec3(0.0f)};
    base.roads[0].lengths = {0.0f};
    base.lots.emplace_back();
    base.places.emplace_back();
    base.islets.emplace_back();
    base.tunnels.emplace_back();
    base.footprints.emplace_back();
    base.round_places.emplace_back();
    base.woods_area = WoodsArea{};
    base.frozen_lake = FrozenLake{};
    base.marked_segments = {{0, 0}};
    using Change = void (*)(IslandLayout&);
    const std::pair<const char*, Change> changes[] = {
        {"heights", [](IslandLayout& l) { l.heights[1] = 3.0f; }},
        {"ground_kinds", [](IslandLayout& l) { l.ground_kinds[1] = GroundKind::Rock; }},
        {"occupancy", [](IslandLayout& l) { l.occupancy.push_back(0); }},
        {"town name", [](IslandLayout& l) { l.towns[0].name = "X"; }},
        {"town centre", [](IslandLayout& l) { l.towns[0].centre.y = 1.0f; }},
        {"town radius", [](IslandLayout& l) { l.towns[0].radius = 1.0f; }},
        {"town base_height", [](IslandLayout& l) { l.towns[0].base_height = 1.0f; }},
        {"town angle", [](IslandLayout& l) { l.towns[0].angle = 1.0f; }},
        {"town kind", [](IslandLayout& l) { l.towns[0].kind = TownKind::Town; }},
        {"town culture", [](IslandLayout& l) { l.towns[0].culture = 1; }},
        {"town ground_style", [](IslandLayout& l) { l.towns[0].ground_style = GroundStyle::Dirt; }},
        {"road points", [](IslandLayout& l) { l.roads[0].points[0].z = 1.0f; }},
        {"road lengths", [](IslandLayout& l) { l.roads[0].lengths.push_back(1.0f); }},
        {"road from", [](IslandLayout& l) { l.roads[0].from = 0; }},
        {"road to", [](IslandLayout& l) { l.roads[0].to = 0; }},
        {"road half_width", [](IslandLayout& l) { l.roads[0].half_width = 1.0f; }},
        {"road has_pavement", [](IslandLayout& l) { l.roads[0].has_pavement = 1; }},
        {"lot centre", [](IslandLayout& l) { l.lots[0].centre.x = 1.0f; }},
        {"lot size", [](IslandLayout& l) { l.lots[0].size.y = 1.0f; }},
        {"lot town", [](IslandLayout& l) { l.lots[0].town = 0; }},
        {"lot angle", [](IslandLayout& l) { l.lots[0].angle = 1.0f; }},
        {"lot kind", [](IslandLayout& l) { l.lots[0].kind = BuildingKind::Office; }},
        {"place name", [](IslandLayout& l) { l.places[0].name = "X"; }},
        {"place position", [](IslandLayout& l) { l.places[0].position.y = 1.0f; }},
        {"place kind", [](IslandLayout& l) { l.places[0].kind = PlaceKind::Rock; }},
        {"islet ring_road", [](IslandLayout& l) { l.islets[0].ring_road = 0; }},
        {"islet centre", [](IslandLayout& l) { l.islets[0].centre.x = 1.0f; }},
        {"islet bridge_start", [](IslandLayout& l) { l.islets[0].bridge_start.x = 1.0f; }},
        {"islet landing", [](IslandLayout& l) { l.islets[0].landing.x = 1.0f; }},
        {"islet bridge_road", [](IslandLayout& l) { l.islets[0].bridge_road = 1; }},
        {"islet radius", [](IslandLayout& l) { l.islets[0].radius = 1.0f; }},
        {"islet base_height", [](IslandLayout& l) { l.islets[0].base_height = 1.0f; }},
        {"islet kind", [](IslandLayout& l) { l.islets[0].kind = IsletKind::Dunes; }},
        {"tunnel start", [](IslandLayout& l) { l.tunnels[0].start.y = 1.0f; }},
        {"tunnel end", [](IslandLayout& l) { l.tunnels[0].end.y = 1.0f; }},
        {"tunnel half_width", [](IslandLayout& l) { l.tunnels[0].half_width = 1.0f; }},
        {"tunnel clear_height", [](IslandLayout& l) { l.tunnels[0].clear_height = 1.0f; }},
        {"footprint centre", [](IslandLayout& l) { l.footprints[0].centre.x = 1.0f; }},
        {"footprint axis", [](IslandLayout& l) { l.footprints[0].axis.y = 1.0f; }},
        {"footprint length", [](IslandLayout& l) { l.footprints[0].length = 1.0f; }},
        {"footprint width", [](IslandLayout& l) { l.footprints[0].width = 1.0f; }},
        {"footprint level", [](IslandLayout& l) { l.footprints[0].level = 1.0f; }},
        {"round place road", [](IslandLayout& l) { l.round_places[0].road = 1; }},
        {"round place at_end", [](IslandLayout& l) { l.round_places[0].at_end = 1; }},
        {"round place centre", [](IslandLayout& l) { l.round_places[0].centre.x = 1.0f; }},
        {"round place direction", [](IslandLayout& l) { l.round_places[0].direction.z = 1.0f; }},
        {"round place radius", [](IslandLayout& l) { l.round_places[0].radius = 1.0f; }},
        {"woods centre", [](IslandLayout& l) { l.woods_area->centre.x = 1.0f; }},
        {"woods radii", [](IslandLayout& l) { l.woods_area->radii.y = 1.0f; }},
        {"woods level", [](IslandLayout& l) { l.woods_area->level = 1.0f; }},
        {"no woods", [](IslandLayout& l) { l.woods_area.reset(); }},
        {"lake centre_x", [](IslandLayout& l) { l.frozen_lake->centre_x = 1.0f; }},
        {"lake centre_z", [](IslandLayout& l) { l.frozen_lake->centre_z = 1.0f; }},
        {"lake half_length", [](IslandLayout& l) { l.frozen_lake->half_length = 1.0f; }},
        {"lake half_width", [](IslandLayout& l) { l.frozen_lake->half_width = 1.0f; }},
        {"lake ice_level", [](IslandLayout& l) { l.frozen_lake->ice_level = 1.0f; }},
        {"no lake", [](IslandLayout& l) { l.frozen_lake.reset(); }},
        {"marked segments", [](IslandLayout& l) { l.marked_segments = {{0, 1}}; }},
        {"seed", [](IslandLayout& l) { l.seed = 1; }},
        {"grid_width", [](IslandLayout& l) { l.grid_width = 1; }},
        {"grid_rows", [](IslandLayout& l) { l.grid_rows = 1; }},
        {"island_town_count", [](IslandLayout& l) { l.island_town_count = 1; }},
        {"island_road_count", [](IslandLayout& l) { l.island_road_count = 1; }},
        {"island_lot_count", [](IslandLayout& l) { l.island_lot_count = 1; }},
        {"gen", [](IslandLayout& l) { l.gen = 1; }},
        {"runway", [](IslandLayout& l) { l.runway.level = 1.0f; }},
        {"spawn_point", [](IslandLayout& l) { l.spawn_point.y = 1.0f; }},
        {"spawn_yaw", [](IslandLayout& l) { l.spawn_yaw = 1.0f; }},
    };
    const std::uint64_t before = layout_hash(base);
    for (const auto& [what, change] : changes) {
        IslandLayout l = base;
        change(l);
        EXPECT_NE(layout_hash(l), before) << what;
    }
}

TEST(WorldgenGenerate, FinishedWorldTheSameForEveryChunking) {
    const auto& [world, island] = world_1337();
    const auto [one, one_island] = generate_world(1337, 2, GenOptions{1});
    EXPECT_EQ(layout_hash(one), layout_hash(world));
    EXPECT_EQ(layout_hash(one_island), layout_hash(island));
}

TEST(WorldgenGenerate, EveryPassLogsOncePerLayout) {
    const std::vector<eng::LogRecord>& log = generated_1337().log;
    for (const char* start : {"Turning circles at ", "Main roads down main streets: ",
                              "Brought the ground up behind the pavements: ", "Embankments under the roads: ",
                              "Town paint tidied: "})
        EXPECT_EQ(lines_starting(log, start), 2u) << start;
    // These two only speak when they changed something.
    EXPECT_LE(lines_starting(log, "Cleared the ground off the roads: "), 2u);
    EXPECT_LE(lines_starting(log, "Gave up "), 2u);
    EXPECT_EQ(lines_starting(log, "Turning circles at "), 2u);
    // The regions are laid out into the world layout alone.
    EXPECT_EQ(lines_starting(log, "The Mainland: "), 1u);
    EXPECT_EQ(lines_starting(log, "Dorvel Intercontinental: ") + lines_starting(log, "No room for Dorvel Intercontinental"),
              1u);
    const auto& [world, island] = world_1337();
    const std::string circles = fmt::format("Turning circles at {} street ends", island.round_places.size());
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const eng::LogRecord& r) { return r.text == circles; }));
    EXPECT_FALSE(island.round_places.empty());
}

TEST(WorldgenGenerate, FinishedGridsAndLists) {
    for (const IslandLayout* l : {&world_1337().first, static_cast<const IslandLayout*>(&world_1337().second)}) {
        ASSERT_EQ(l->occupancy.size(), l->heights.size());
        for (const GroundKind k : l->ground_kinds) ASSERT_TRUE(known_kind(k)) << int(eng::code_of(k));
        for (const std::uint8_t o : l->occupancy) ASSERT_LE(o, 1);
        EXPECT_LE(l->island_lot_count, l->lots.size());
        EXPECT_FALSE(l->marked_segments.empty());
        for (const auto& [road, segment] : l->marked_segments) {
            ASSERT_LT(road, l->roads.size());
            EXPECT_EQ(l->roads[road].has_pavement, 0);
            EXPECT_LT(segment + 1, l->roads[road].points.size());
        }
        for (const RoundPlace& rp : l->round_places) {
            ASSERT_LT(rp.road, l->roads.size());
            EXPECT_EQ(l->roads[rp.road].has_pavement, 1);
            EXPECT_TRUE(rp.radius == 9.0f || rp.radius == 6.5f);
            EXPECT_NEAR(glm::length(rp.direction), 1.0f, 1e-5f);
        }
    }
    // Both layouts went through the same passes; the world's regions add street ends and lots.
    const IslandOnly& island = world_1337().second;
    EXPECT_EQ(island.island_lot_count, island.lots.size());
    EXPECT_GT(world_1337().first.round_places.size(), island.round_places.size());
    EXPECT_GT(world_1337().first.lots.size(), island.lots.size());
}

TEST(WorldgenGenerate, OccupancyMatchesTheRoadsEverywhereSampled) {
    const IslandOnly& l = world_1337().second;
    std::uint64_t state = 99;
    std::size_t occupied = 0;
    for (int k = 0; k < 600; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t c = (state >> 33) % 1025;
        const std::size_t r = (state >> 13) % 1025;
        // Every other sample on a road's centre line, where occupancy is certain.
        float x = cell_centre(c), z = cell_centre(r);
        if (k % 2 == 0) {
            const Road& road = l.roads[(state >> 40) % l.roads.size()];
            const glm::vec3 p = road.points[(state >> 20) % road.points.size()];
            x = cell_centre(nearest_cell(p.x, 1025));
            z = cell_centre(nearest_cell(p.z, 1025));
        }
        bool want = false;
        for (const Road& road : l.roads)
            for (std::size_t s = 0; s + 1 < road.points.size() && !want; ++s)
                want = segment_fit(road.points[s], road.points[s + 1], x, z).distance < road.half_width + 1.0f;
        for (const RoundPlace& rp : l.round_places)
            want = want || glm::length(glm::vec2{x - rp.centre.x, z - rp.centre.z}) < rp.radius + 1.0f;
        ASSERT_EQ(occupied_at(l, x, z), want ? 1 : 0) << x << " " << z;
        occupied += want;
    }
    EXPECT_GT(occupied, 250u);
}

TEST(WorldgenGenerate, PlacesInOrderAndApart) {
    const IslandOnly& l = world_1337().second;
    ASSERT_GE(l.places.size(), 3u + l.islets.size());
    EXPECT_EQ(l.places[0].kind, PlaceKind::Airport);
    EXPECT_EQ(l.places[0].position, l.runway.centre);
    EXPECT_EQ(l.places[1].kind, PlaceKind::HighestPoint);
    EXPECT_EQ(l.places[2].kind, PlaceKind::Quarry);
    const std::size_t named = l.places.size() - l.islets.size();
    const PlaceKind order[] = {PlaceKind::Rock, PlaceKind::CowField, PlaceKind::StuntRamp};
    std::size_t k = 0;
    for (std::size_t i = 3; i < named; ++i) {
        while (k < 3 && order[k] != l.places[i].kind) ++k;
        ASSERT_LT(k, 3u) << "out of order at " << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_GE(glm::length(l.places[i].position - l.places[j].position), 200.0f);
    }
    for (std::size_t i = 0; i < l.islets.size(); ++i) {
        EXPECT_EQ(l.places[named + i].kind, PlaceKind::Islet);
        EXPECT_EQ(l.places[named + i].position, l.islets[i].centre);
    }
    // The quarry prefers the mountains' side and is dug in terraces with a dirt floor.
    const glm::vec2 q = l.places[2].position;
    for (float dz = -60; dz <= 60; dz += 6)
        for (float dx = -60; dx <= 60; dx += 6) {
            if (dx * dx + dz * dz > 70.0f * 70.0f) continue;
            const GroundKind kind = ground_kind_at(l, q.x + dx, q.y + dz);
            EXPECT_TRUE(kind == GroundKind::Dirt || kind == GroundKind::Road || kind == GroundKind::TownPaint)
                << dx << " " << dz;
        }
}

TEST(WorldgenGenerate, RunwayBeachesAndLots) {
    const IslandOnly& l = world_1337().second;
    const Footprint& rw = l.runway;
    for (float u = -255; u <= 255; u += 5)
        for (float v = -15; v <= 15; v += 5) {
            const float x = rw.centre.x + rw.axis.x * u - rw.axis.y * v;
            const float z = rw.centre.y + rw.axis.y * u + rw.axis.x * v;
            ASSERT_EQ(ground_kind_at(l, x, z), GroundKind::Runway) << u << " " << v;
        }
    // Sand along the coast: on low dry ground most cells are beach.
    std::size_t low = 0, sand = 0;
    for (std::size_t i = 0; i < l.heights.size(); i += 7)
        if (l.heights[i] > 0.3f && l.heights[i] < 1.2f && l.occupancy[i] == 0) {
            ++low;
            sand += l.ground_kinds[i] == GroundKind::Sand;
        }
    EXPECT_GT(low, 100u);
    EXPECT_GT(sand * 10, low * 9);
    // Lots: one hangar, at most one supermarket, gas station and town hall per town.
    std::size_t hangars = 0;
    std::map<std::pair<std::int64_t, BuildingKind>, int> count;
    for (const Lot& lot : l.lots) {
        hangars += lot.kind == BuildingKind::Hangar;
        ++count[{lot.town, lot.kind}];
        ASSERT_LT(lot.town, static_cast<std::int64_t>(l.towns.size()));
        if (lot.town >= 0 && l.towns[static_cast<std::size_t>(lot.town)].kind == TownKind::Factory) {
            EXPECT_TRUE(lot.kind == BuildingKind::Factory || lot.kind == BuildingKind::Warehouse);
        }
    }
    EXPECT_LE(hangars, 1u);
    for (std::size_t t = 0; t < l.towns.size(); ++t)
        for (const BuildingKind kind : {BuildingKind::Supermarket, BuildingKind::GasStation, BuildingKind::TownHall})
            EXPECT_LE((count[{static_cast<std::int64_t>(t), kind}]), 1) << t << " " << int(eng::code_of(kind));
    EXPECT_GT(l.lots.size(), 100u);
}

TEST(WorldgenGenerate, WorldAndIslandOnlyShapes) {
    const auto& [world, island] = world_1337();
    EXPECT_EQ(world.grid_width, 4097u);
    EXPECT_EQ(world.grid_rows, 1025u);
    EXPECT_EQ(world.heights.size(), 4097u * 1025u);
    EXPECT_EQ(world.ground_kinds.size(), 4097u * 1025u);
    EXPECT_EQ(island.grid_width, 1025u);
    EXPECT_EQ(island.heights.size(), 1025u * 1025u);
    EXPECT_EQ(world.seed, 1337u);
    EXPECT_EQ(world.gen, 2u);
    EXPECT_EQ(world.island_town_count, island.towns.size());
    EXPECT_EQ(world.island_road_count, island.roads.size());
    EXPECT_EQ(island.island_road_count, island.roads.size());
    // The mainland's towns and roads follow the island's.
    EXPECT_GT(world.towns.size(), world.island_town_count);
    EXPECT_GT(world.roads.size(), world.island_road_count);
    EXPECT_FALSE(island.woods_area);
    EXPECT_TRUE(world.woods_area);
    EXPECT_TRUE(island.tunnels.empty());
    // The island's cells are copied into the widened grid; the north and the woods
    // paint every cell of theirs, so no sand of the widening is left there.
    for (const std::size_t r : {0u, 300u, 1024u})
        for (const std::size_t c : {0u, 512u, 1024u}) EXPECT_EQ(cell_height(world, c, r), cell_height(island, c, r));
    for (const std::size_t c : {2049u, 3000u, 3073u, 3600u, 4096u}) EXPECT_NE(world.ground_kinds[700 * 4097 + c], GroundKind::Sand) << c;
    EXPECT_EQ(height_at(island, 2000.0f, 0.0f), height_at(island, 1024.0f, 0.0f));
    // The island-only layout is not a widened world in disguise.
    for (const Town& t : island.towns) EXPECT_LE(t.centre.x, 1024.0f);
}

TEST(WorldgenGenerate, TownsAirportAndSpawn) {
    const IslandLayout& l = world_1337().second;
    ASSERT_FALSE(l.towns.empty());
    ASSERT_LE(l.towns.size(), 6u);
    const TownKind kinds[] = {TownKind::Capital, TownKind::Town, TownKind::Town, TownKind::Factory,
                              TownKind::Village, TownKind::Village};
    const float radii[] = {165, 120, 120, 110, 85, 85};
    for (std::size_t i = 0; i < l.towns.size(); ++i) {
        const Town& t = l.towns[i];
        EXPECT_EQ(t.kind, kinds[i]);
        EXPECT_EQ(t.radius, radii[i]);
        EXPECT_GE(t.base_height, 4.0f);
        EXPECT_GE(t.angle, 0.0f);
        EXPECT_LT(t.angle, 1.5707964f);
        for (std::size_t j = 0; j < i; ++j) EXPECT_GT(glm::length(t.centre - l.towns[j].centre), 400.0f);
    }
    if (l.towns.size() > 3) {
        EXPECT_EQ(l.towns[3].name, "Factory District 7");
    }

    EXPECT_EQ(l.runway.length, 520.0f);
    EXPECT_EQ(l.runway.width, 34.0f);
    EXPECT_GE(l.runway.level, 4.0f);
    EXPECT_NEAR(glm::length(l.runway.axis), 1.0f, 1e-6f);

    const Town& first = l.towns[0];
    const glm::vec2 at{l.spawn_point.x, l.spawn_point.z};
    EXPECT_NEAR(glm::length(at - first.centre), 20.0f, 1e-3f);
    EXPECT_EQ(l.spawn_point.y, height_at(l, at.x, at.y) + 1.0f);
    EXPECT_EQ(l.spawn_yaw, std::atan2(-std::cos(first.angle), -std::sin(first.angle)));
}

TEST(WorldgenGenerate, RoadNetworkOrderAndStreets) {
    const IslandLayout& l = world_1337().second;
    const std::size_t n = l.towns.size();
    // Town links (a spanning tree and up to two extras), the airport road,
    // the islet roads with the ring, then the streets.
    std::size_t i = 0;
    while (i < l.roads.size() && l.roads[i].from >= 0 && l.roads[i].to >= 0 && !l.roads[i].has_pavement) ++i;
    const std::size_t links = i;
    EXPECT_GE(links, n - 1);
    EXPECT_LE(links, n + 1);
    ASSERT_LT(i, l.roads.size());
    EXPECT_EQ(l.roads[i].to, no_town);  // the airport road
    EXPECT_GE(l.roads[i].from, 0);
    ++i;
    for (const Islet& islet : l.islets) {
        EXPECT_EQ(islet.bridge_road, i);
        EXPECT_EQ(l.roads[i].from, islet_end);
        EXPECT_GE(l.roads[i].to, 0);
        ++i;
        if (islet.kind == IsletKind::Speedway) {
            ASSERT_TRUE(islet.ring_road);
            EXPECT_EQ(*islet.ring_road, i);
            const Road& ring = l.roads[i];
            EXPECT_EQ(ring.points.size(), 121u);
            EXPECT_EQ(ring.points.front(), ring.points.back());
            EXPECT_EQ(ring.half_width, 7.0f);
            EXPECT_EQ(ring.from, islet_end);
            EXPECT_EQ(ring.to, no_town);
            ++i;
        } else {
            EXPECT_FALSE(islet.ring_road);
        }
    }
    std::vector<std::size_t> streets(n, 0);
    for (; i < l.roads.size(); ++i) {
        const Road& s = l.roads[i];
        ASSERT_EQ(s.has_pavement, 1) << i;
        ASSERT_EQ(s.from, s.to);
        ++streets[static_cast<std::size_t>(s.from)];
        EXPECT_EQ(s.half_width, 4.0f);
    }
    // Streets per town kind, both ways: the capital at offsets 0, +-44, +-88,
    // +-132; a town (radius 120) and the factory district (110) at 0, +-52,
    // +-104; a village (85) at 0, +-52 only.
    for (std::size_t t = 0; t < n; ++t) {
        const TownKind kind = l.towns[t].kind;
        const std::size_t want = kind == TownKind::Capital ? 14 : kind == TownKind::Village ? 6 : 10;
        EXPECT_EQ(streets[t], want) << t;
    }
    for (const Road& r : l.roads) {
        EXPECT_EQ(r.lengths.size(), r.points.size());
        EXPECT_GE(r.points.size(), 2u);
        for (std::size_t k = 1; k < r.lengths.size(); ++k) EXPECT_GE(r.lengths[k], r.lengths[k - 1]);
        for (const glm::vec3& p : r.points) EXPECT_GE(p.y, 1.6f);
    }
    // Every link road starts at its first town's centre and ends at its second's.
    for (std::size_t k = 0; k < links; ++k) {
        const Road& r = l.roads[k];
        EXPECT_LT(length2d(r.points.front(), glm::vec3{l.towns[static_cast<std::size_t>(r.from)].centre.x, 0,
                                                        l.towns[static_cast<std::size_t>(r.from)].centre.y}),
                  0.01f);
    }
}

TEST(WorldgenGenerate, IsletsAndBridges) {
    const IslandLayout& l = world_1337().first;
    EXPECT_LE(l.islets.size(), 3u);
    std::set<std::pair<float, float>> corners;
    for (std::size_t k = 0; k < l.islets.size(); ++k) {
        const Islet& islet = l.islets[k];
        EXPECT_EQ(eng::code_of(islet.kind), k);
        EXPECT_EQ(std::fabs(islet.centre.x), 815.0f);
        EXPECT_EQ(std::fabs(islet.centre.y), 815.0f);
        corners.insert({islet.centre.x, islet.centre.y});
        EXPECT_GE(cell_height(l, 1024 / 2 + static_cast<std::size_t>(islet.centre.x / 2.0f),
                              1024 / 2 + static_cast<std::size_t>(islet.centre.y / 2.0f)),
                  3.2f);
        const Road& bridge = l.roads[islet.bridge_road];
        EXPECT_LT(glm::length(glm::vec2{bridge.points.front().x, bridge.points.front().z} - islet.bridge_start), 0.01f);
    }
    EXPECT_EQ(corners.size(), l.islets.size());  // one islet, and one bridge, per corner
}

TEST(WorldgenGenerate, VersionsOneAndZeroShareAnIsland) {
    const IslandLayout v0 = lay_out_island(4242, 0);
    const IslandLayout v1 = lay_out_island(4242, 1);
    const IslandLayout v2 = lay_out_island(4242, 2);
    EXPECT_NE(layout_hash(v0), layout_hash(v1));  // gen itself is stored
    IslandLayout v0_as_1 = v0;
    v0_as_1.gen = 1;
    EXPECT_EQ(layout_hash(v0_as_1), layout_hash(v1));
    // Version 2 changes the roads, not the towns.
    ASSERT_EQ(v2.towns.size(), v1.towns.size());
    for (std::size_t i = 0; i < v1.towns.size(); ++i) EXPECT_EQ(v2.towns[i].centre, v1.towns[i].centre);
}

TEST(WorldgenGenerate, WritesAMapPicture) {
    const IslandOnly& island = world_1337().second;
    const std::filesystem::path path = std::filesystem::current_path() / "island_map_1337.png";
    ASSERT_TRUE(write_map_png(island, path.string()));
    EXPECT_GT(std::filesystem::file_size(path), 10000u);
    std::printf("island map: %s\n", path.c_str());
    EXPECT_FALSE(write_map_png(IslandLayout{}, path.string()));
}

TEST(WorldgenGenerate, LayoutsAreTwoResources) {
    auto [world, island] = generate_world(5, 2, GenOptions{257});
    eng::World w;
    w.insert_resource(std::move(island));
    w.insert_resource(std::move(world));
    ASSERT_TRUE(w.has_resource<IslandOnly>());
    ASSERT_TRUE(w.has_resource<IslandLayout>());
    EXPECT_EQ(w.resource<IslandOnly>()->grid_width, 1025u);
    EXPECT_EQ(w.resource<IslandLayout>()->grid_width, 4097u);
    // Both answer the same queries.
    EXPECT_EQ(height_at(*w.resource<IslandOnly>(), 10.0f, 20.0f), height_at(*w.resource<IslandLayout>(), 10.0f, 20.0f));
}
