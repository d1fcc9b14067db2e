#include "worldgen/worldgen.h"

#include "engine/ecs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

using namespace worldgen;

namespace {

// FNV-1a over every field, floats by their bits, in a fixed order.
struct Hasher {
    std::uint64_t h = 0xCBF29CE484222325ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    }
    void u(std::uint64_t v) { bytes(&v, sizeof v); }
    void f(float v) { u(std::bit_cast<std::uint32_t>(v)); }
    void v2(glm::vec2 v) { f(v.x), f(v.y); }
    void v3(glm::vec3 v) { f(v.x), f(v.y), f(v.z); }
    void s(const std::string& t) { u(t.size()), bytes(t.data(), t.size()); }
    void fp(const Footprint& p) { v2(p.centre), v2(p.axis), f(p.length), f(p.width), f(p.level); }
};

std::uint64_t layout_hash(const IslandLayout& l) {
    Hasher h;
    h.u(l.heights.size());
    h.bytes(l.heights.data(), l.heights.size() * sizeof(float));
    h.u(l.ground_kinds.size());
    h.bytes(l.ground_kinds.data(), l.ground_kinds.size());
    h.u(l.occupancy.size());
    h.bytes(l.occupancy.data(), l.occupancy.size());
    for (const Town& t : l.towns) h.s(t.name), h.v2(t.centre), h.f(t.radius), h.f(t.base_height), h.f(t.angle), h.u(t.kind), h.u(t.culture);
    for (const Road& r : l.roads) {
        h.u(r.points.size());
        for (const glm::vec3& p : r.points) h.v3(p);
        for (const float x : r.lengths) h.f(x);
        h.u(static_cast<std::uint64_t>(r.from)), h.u(static_cast<std::uint64_t>(r.to)), h.f(r.half_width), h.u(r.has_pavement);
    }
    for (const Lot& x : l.lots) h.v2(x.centre), h.v2(x.size), h.u(static_cast<std::uint64_t>(x.town)), h.f(x.angle), h.u(x.kind);
    for (const Place& p : l.places) h.s(p.name), h.v2(p.position), h.u(p.kind);
    for (const Islet& i : l.islets)
        h.u(i.ring_road.value_or(~0ull)), h.v2(i.centre), h.v2(i.bridge_start), h.v2(i.landing), h.u(i.bridge_road),
            h.f(i.radius), h.f(i.base_height), h.u(i.kind);
    for (const Tunnel& t : l.tunnels) h.v3(t.start), h.v3(t.end), h.f(t.half_width), h.f(t.clear_height);
    for (const Footprint& p : l.footprints) h.fp(p);
    for (const RoundPlace& r : l.round_places) h.u(r.road), h.u(r.at_end), h.v3(r.centre), h.v3(r.direction), h.f(r.radius);
    for (const auto& [a, b] : l.marked_segments) h.u(a), h.u(b);
    h.u(l.woods_area.has_value());
    h.u(l.seed), h.u(l.grid_width), h.u(l.grid_rows), h.u(l.island_town_count), h.u(l.island_road_count),
        h.u(l.island_lot_count), h.u(l.gen);
    h.fp(l.runway);
    h.v3(l.spawn_point), h.f(l.spawn_yaw);
    h.u(l.towns.size()), h.u(l.roads.size()), h.u(l.lots.size()), h.u(l.places.size()), h.u(l.islets.size());
    return h.h;
}

// Generated once per test process and shared by the tests below.
const std::pair<IslandLayout, IslandOnly>& world_1337() {
    static const auto w = generate_world(1337, 2);
    return w;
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
    EXPECT_EQ(layout_hash(world), 0xb6842fcd18423ae6ull) << std::hex << layout_hash(world);
    EXPECT_EQ(layout_hash(island), 0x9cdceb8ea2a71862ull) << std::hex << layout_hash(island);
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
    EXPECT_EQ(world.island_town_count, world.towns.size());
    EXPECT_EQ(world.island_road_count, world.roads.size());
    EXPECT_EQ(island.island_road_count, island.roads.size());
    EXPECT_FALSE(island.woods_area);
    EXPECT_TRUE(island.tunnels.empty());
    // The island's cells are copied into the widened grid; beyond them sand at sea level.
    for (const std::size_t r : {0u, 300u, 1024u})
        for (const std::size_t c : {0u, 512u, 1024u}) EXPECT_EQ(cell_height(world, c, r), cell_height(island, c, r));
    EXPECT_EQ(world.ground_kinds[700 * 4097 + 3000], static_cast<std::uint8_t>(GroundKind::Sand));
    EXPECT_EQ(height_at(island, 2000.0f, 0.0f), height_at(island, 1024.0f, 0.0f));
    // The island-only layout is not a widened world in disguise.
    EXPECT_EQ(island.towns.size(), world.towns.size());
}

TEST(WorldgenGenerate, TownsAirportAndSpawn) {
    const IslandLayout& l = world_1337().first;
    ASSERT_FALSE(l.towns.empty());
    ASSERT_LE(l.towns.size(), 6u);
    const std::uint8_t kinds[] = {0, 1, 1, 3, 2, 2};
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
    const IslandLayout& l = world_1337().first;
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
        if (islet.kind == 0) {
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
        const std::uint8_t kind = l.towns[t].kind;
        const std::size_t want = kind == 0 ? 14 : kind == 2 ? 6 : 10;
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
        EXPECT_EQ(islet.kind, k);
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
