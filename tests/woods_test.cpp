// The woods in play: the population's guard and closing entities, the clear spot, the road
// dressing and the house on small layouts of their own; the forest's rules, the count line and the
// pinned population on seed 1337; the meshes' seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset.h"
#include "engine/ecs/hierarchy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "props/props.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/hash.h"
#include "support/layout.h"
#include "woods/woods.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

namespace {

constexpr float kHalfTurn = 3.14159265f;

// No height grid (the ground answers 0): the woods' ellipse round (6200, 0), radius 300.
worldgen::IslandLayout woods_world(std::size_t tunnels = 2) {
    worldgen::IslandLayout l;
    l.seed = 1337;
    l.woods_area = worldgen::WoodsArea{{6200.0f, 0.0f}, {300.0f, 300.0f}, 0.0f};
    for (std::size_t i = 0; i < tunnels; ++i)
        l.tunnels.push_back(worldgen::Tunnel{{3000.0f, 0.0f, 2000.0f + 100.0f * static_cast<float>(i)},
                                             {3200.0f, 0.0f, 2000.0f + 100.0f * static_cast<float>(i)}, 5.5f, 7.6f});
    return l;
}

// From (x0, z0) along (dx, dz) for `length` m, a point every 4 m.
worldgen::Road road_from(glm::vec2 from, glm::vec2 dir, float length, float half_width = 4.0f,
                         std::uint8_t pavement = 0) {
    worldgen::Road r;
    dir = glm::normalize(dir);
    for (float s = 0.0f;; s += 4.0f) {
        const float at = std::min(s, length);
        r.points.push_back({from.x + dir.x * at, 0.0f, from.y + dir.y * at});
        r.lengths.push_back(at);
        if (at >= length) break;
    }
    r.half_width = half_width;
    r.has_pavement = pavement;
    return r;
}

std::size_t count_named(eng::World& w, const std::string& name) {
    std::size_t n = 0;
    w.query<const eng::Name&>().each([&](const eng::Name& e) { n += e.text == name ? 1 : 0; });
    return n;
}

// One population into a world of its own.
struct Built {
    eng::World world;
    eng::Assets<eng::Mesh> meshes;
    std::optional<woods::WoodsCounts> counts;
    std::vector<std::string> log;
    explicit Built(const worldgen::IslandLayout& layout) {
        eng::LogCapture capture;
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        counts = woods::populate(commands, meshes, props::PropAssets{}, layout);
        queue.apply(world);
        for (const eng::LogRecord& r : capture.records()) log.push_back(r.text);
    }
    // Every entity of that name with its transform.
    std::vector<std::pair<eng::Entity, eng::Transform>> named(const std::string& name) {
        std::vector<std::pair<eng::Entity, eng::Transform>> out;
        world.query<eng::Entity, const eng::Name&, const eng::Transform&>().each(
            [&](eng::Entity e, const eng::Name& n, const eng::Transform& t) {
                if (n.text == name) out.emplace_back(e, t);
            });
        return out;
    }
    std::vector<const eng::Mesh*> meshes_named(const std::string& name) {
        std::vector<const eng::Mesh*> out;
        world.query<const eng::Name&, const eng::Mesh3d&>().each([&](const eng::Name& n, const eng::Mesh3d& m) {
            if (n.text == name) out.push_back(meshes.get(m.mesh));
        });
        return out;
    }
};

// Seed 1337 and the campsite its layout recorded, taken at once: other tests' worlds replace it.
struct World1337 {
    worldgen::IslandLayout layout;
    std::optional<woods::Campsite> site;
};
const World1337& generated_1337() {
    static const World1337 world = [] {
        World1337 w{worldgen::generate_world(1337, 2).first, std::nullopt};
        w.site = woods::CAMPSITE.copy();
        return w;
    }();
    return world;
}
const worldgen::IslandLayout& world_1337() { return generated_1337().layout; }
Built& built_1337() {
    static Built built(world_1337());
    return built;
}

// ---- the pass ----------------------------------------------------------------------------

TEST(WoodsPopulation, WaitsForTheWoodsAndBothTunnelsThenBuildsOnce) {
    test::HeadlessApp app;
    worldgen::IslandLayout l = woods_world(1);
    l.woods_area.reset();
    app.insert_resource(l);
    app.insert_resource(props::PropAssets{});
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.add_systems(eng::Update, eng::systems<woods::populate_woods>());
    app.frames(1);
    EXPECT_EQ(count_named(app.world(), "The Woods"), 0u) << "no ellipse";
    app.world().resource_mut<worldgen::IslandLayout>()->woods_area = woods_world().woods_area;
    app.frames(1);
    EXPECT_EQ(count_named(app.world(), "The Woods"), 0u) << "one tunnel";
    app.world().resource_mut<worldgen::IslandLayout>()->tunnels = woods_world().tunnels;
    app.frames(3);
    EXPECT_EQ(count_named(app.world(), "The Woods"), 1u) << "built once however often it runs";
    EXPECT_EQ(count_named(app.world(), "Gingerbread house"), 1u);
}

TEST(WoodsPopulation, EmptyWoodsStillGetTheirMeshButNoSolid) {
    Built b(woods_world());
    ASSERT_TRUE(b.counts);
    EXPECT_EQ(count_named(b.world, "The Woods"), 1u);
    EXPECT_EQ(count_named(b.world, "The Woods (solid)"), 0u) << "no pieces, no compound";
    EXPECT_EQ(b.counts->leaf_piles + b.counts->boulders + b.counts->boughs + b.counts->humps, 0);
    ASSERT_FALSE(b.log.empty());
    EXPECT_NE(b.log.back().find("The Woods: "), std::string::npos);
    EXPECT_FALSE(Built(woods_world(1)).counts) << "one tunnel builds nothing";
}

TEST(WoodsPopulation, TheCountLineOfSeed1337MatchesWhatStands) {
    Built& b = built_1337();
    ASSERT_TRUE(b.counts);
    const woods::WoodsCounts& c = *b.counts;
    EXPECT_EQ(woods::count_line(c),
              "The Woods: 22 toadstools, 2600 ferns, 43 leaf piles, 5215 fallen leaves, 58 boulders, 343 boughs "
              "over the road, 309 humps of moss and 97 roots by it");
    EXPECT_NE(std::find(b.log.begin(), b.log.end(), woods::count_line(c)), b.log.end());
    EXPECT_EQ(count_named(b.world, "Toadstool"), static_cast<std::size_t>(c.toadstools));
    EXPECT_EQ(count_named(b.world, "Fern"), static_cast<std::size_t>(c.ferns));
    EXPECT_EQ(count_named(b.world, "Leaf pile"), static_cast<std::size_t>(c.leaf_piles));
    EXPECT_EQ(count_named(b.world, "Boulder"), static_cast<std::size_t>(c.boulders));
    std::size_t leaves = 0;
    for (const eng::Mesh* m : b.meshes_named("Fallen leaves")) leaves += m->positions.size() / 4;
    EXPECT_EQ(leaves, static_cast<std::size_t>(c.fallen_leaves)) << "one quad a leaf";
    EXPECT_EQ(count_named(b.world, "Gingerbread house"), 1u);
    EXPECT_EQ(count_named(b.world, "The Woods"), 1u);
    EXPECT_EQ(count_named(b.world, "The Woods (solid)"), 1u);
}

TEST(WoodsPopulation, Seed1337GrowsThePinnedWoods) {
    Built& b = built_1337();
    const std::uint64_t h = test::spawned_hash(b.world, b.meshes);
    EXPECT_EQ(h, 0xc47cacbc7511cb58ull) << std::hex << "0x" << h;
}

// ---- the clear spot ----------------------------------------------------------------------

TEST(WoodsClearSpot, BearingsFactorsAndTheFallback) {
    EXPECT_FALSE(woods::clear_spot_in_woods(worldgen::IslandLayout{}));
    worldgen::IslandLayout flat = test::flat_layout(worldgen::island_cells, worldgen::island_cells, 7.0f);
    flat.woods_area = woods_world().woods_area;
    const float cx = 6200.0f, r = 300.0f;
    struct Case {
        const char* what;
        std::vector<worldgen::Road> roads;
        glm::vec2 expect;
    };
    const std::vector<Case> cases{
        {"bearing 0 clear", {}, {cx + 0.62f * r, 0.0f}},
        {"0.62 blocked, 0.5 clear", {road_from({cx + 0.62f * r, -50.0f}, {0.0f, 1.0f}, 100.0f)}, {cx + 0.5f * r, 0.0f}},
        {"all blocked", {road_from({0.0f, 0.0f}, {1.0f, 0.0f}, 9000.0f, 5000.0f)}, {cx + 0.62f * r, 0.0f}},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = flat;
        l.roads = c.roads;
        const std::optional<glm::vec3> spot = woods::clear_spot_in_woods(l);
        ASSERT_TRUE(spot) << c.what;
        EXPECT_NEAR(spot->x, c.expect.x, 1e-3f) << c.what;
        EXPECT_NEAR(spot->z, c.expect.y, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(spot->y, 7.0f) << c.what << ": the ground's own height";
    }
}

// ---- the road dressing -------------------------------------------------------------------

// The z between each sign's two posts, in push order.
std::vector<float> sign_sides(const worldgen::IslandLayout& l) {
    woods::Region region;
    woods::dress_woods_roads(region, l, woods::woods_roads(l));
    std::vector<float> out;
    for (std::size_t i = 0; i + 1 < region.solids.size(); i += 2)
        out.push_back((region.solids[i].position.z + region.solids[i + 1].position.z) / 2.0f);
    return out;
}

TEST(WoodsDressing, OldWoodsSignsAtEachCrossingOnAFreeSide) {
    worldgen::IslandLayout l = woods_world(0);
    const float off = 4.0f + 3.4f;
    // Inside the ellipse all the way: no crossing.
    l.roads = {road_from({6100.0f, 0.0f}, {1.0f, 0.0f}, 200.0f)};
    EXPECT_TRUE(sign_sides(l).empty());
    // In and out again along +x: the right-hand side going in (+z), the right-hand side of
    // someone coming the other way going out (-z).
    l.roads = {road_from({5700.0f, 0.0f}, {1.0f, 0.0f}, 1000.0f)};
    std::vector<float> sides = sign_sides(l);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_NEAR(sides[0], off, 0.01f);
    EXPECT_NEAR(sides[1], -off, 0.01f);
    // A street (not a woods road) beside the right-hand spots: both signs move across.
    l.roads.push_back(road_from({5700.0f, 15.0f}, {1.0f, 0.0f}, 1000.0f, 4.0f, 1));
    l.roads.push_back(road_from({5700.0f, -15.0f}, {1.0f, 0.0f}, 300.0f, 4.0f, 1));
    sides = sign_sides(l);
    ASSERT_EQ(sides.size(), 1u) << "the entry's both sides blocked";
    EXPECT_NEAR(sides[0], -off, 0.01f) << "the exit's right side is clear";
    // A town at the entry crossing keeps its sign away.
    l.roads.resize(1);
    l.towns.push_back(worldgen::Town{"Bad Dorvel", {5900.0f, 0.0f}, 40.0f});
    EXPECT_EQ(sign_sides(l).size(), 1u);
}

TEST(WoodsDressing, SignSpotsKeepOffRoadsAndTowns) {
    worldgen::IslandLayout l = woods_world(0);
    l.roads = {road_from({5700.0f, 0.0f}, {1.0f, 0.0f}, 100.0f), road_from({5700.0f, 30.0f}, {1.0f, 0.0f}, 100.0f)};
    l.towns.push_back(worldgen::Town{"Dorvelhausen", {5750.0f, -100.0f}, 20.0f});
    struct Case {
        glm::vec2 at;
        bool free;
    };
    for (const Case& c : {Case{{5750.0f, 7.01f}, true}, Case{{5750.0f, 6.99f}, false}, Case{{5750.0f, 13.99f}, true},
                          Case{{5750.0f, 14.5f}, false}, Case{{5750.0f, -64.9f}, true}, Case{{5750.0f, -65.1f}, false}})
        EXPECT_EQ(woods::sign_spot_free(l, 0, c.at), c.free) << c.at.x << "," << c.at.y;
}

TEST(WoodsDressing, OnlyTheFirstRoadAtThePortalGetsTheGantry) {
    worldgen::IslandLayout l = woods_world(2);
    const glm::vec3 mouth = l.tunnels[1].end;
    l.roads = {road_from({mouth.x, mouth.z}, {1.0f, 0.0f}, 400.0f), road_from({mouth.x, mouth.z}, {0.0f, 1.0f}, 400.0f)};
    woods::Region region;
    woods::dress_woods_roads(region, l, {0, 1});
    ASSERT_EQ(region.solids.size(), 2u) << "one gantry, two posts";
    for (const solids::SolidPiece& p : region.solids) EXPECT_GT(p.position.x, mouth.x + 50.0f) << "along the first road";
    woods::Region none;
    l.tunnels[1].end.x -= 10.0f;
    woods::dress_woods_roads(none, l, {0, 1});
    EXPECT_TRUE(none.solids.empty()) << "no road within 3 m of the mouth";
}

// ---- the gingerbread house ---------------------------------------------------------------

TEST(WoodsGingerbread, TheFrontFacesTheMiddleOfTheWoods) {
    const worldgen::WoodsArea area{{6200.0f, 0.0f}, {300.0f, 200.0f}, 0.0f};
    EXPECT_FLOAT_EQ(woods::gingerbread_yaw(area, {6200.0f, 5.0f, 0.0f}), kHalfTurn / 2.0f) << "at the centre: +X";
    for (float bearing : {0.0f, 0.7f, 2.0f, 3.1f, 4.4f, 5.9f}) {
        const glm::vec3 spot{6200.0f + 150.0f * std::cos(bearing), 0.0f, 100.0f * std::sin(bearing)};
        const glm::vec3 front =
            glm::angleAxis(woods::gingerbread_yaw(area, spot), glm::vec3{0.0f, 1.0f, 0.0f}) * glm::vec3{0.0f, 0.0f, 1.0f};
        const glm::vec3 to_centre = glm::normalize(glm::vec3{area.centre.x - spot.x, 0.0f, area.centre.y - spot.z});
        EXPECT_GT(glm::dot(front, to_centre), 0.9999f) << bearing;
    }
}

TEST(WoodsGingerbread, GablesShowBothWaysAndTheLollipopStandsOutside) {
    const meshgen::MeshBuilder m = woods::build_gingerbread_mesh();
    for (float side : {-1.0f, 1.0f}) {
        int out = 0, in = 0;
        for (std::size_t i = 0; i < m.positions.size(); ++i)
            if (std::abs(m.positions[i].x - 2.61f * side) < 1e-4f && std::abs(m.normals[i].x) > 0.99f)
                (m.normals[i].x * side > 0.0f ? out : in) += 1;
        EXPECT_EQ(out, 3) << side;
        EXPECT_EQ(in, 3) << side;
    }
    float lolly_min_x = 1e9f;
    for (const glm::vec3& p : m.positions)
        if (p.y > 1.5f && p.y < 3.0f && p.z > 3.0f) lolly_min_x = std::min(lolly_min_x, p.x);
    EXPECT_GT(lolly_min_x, 2.7f) << "the collider's half width";
}

// ---- the forest on seed 1337 -------------------------------------------------------------

TEST(WoodsForest, ToadstoolsStandNearTheRoadsAndOnlyTheGiantsBounce) {
    Built& b = built_1337();
    const worldgen::IslandLayout& l = world_1337();
    std::size_t giants = 0;
    for (const auto& [e, t] : b.named("Toadstool")) {
        EXPECT_TRUE(worldgen::near_road(l, t.translation.x, t.translation.z, 30.0f));
        EXPECT_FALSE(worldgen::near_road(l, t.translation.x, t.translation.z, 6.0f));
        const float s = t.scale.x;
        EXPECT_TRUE((s >= 0.8f && s <= 1.6f) || (s >= 2.5f && s <= 4.0f)) << s;
        const eng::Restitution* r = b.world.get<eng::Restitution>(e);
        EXPECT_EQ(r != nullptr, s > 2.0f) << s;
        if (r) {
            ++giants;
            EXPECT_FLOAT_EQ(r->coefficient, 1.1f);
            EXPECT_EQ(r->combine, eng::CombineRule::Max);
        }
    }
    EXPECT_GT(giants, 0u);
    for (const auto& [e, t] : b.named("Fern")) {
        ASSERT_NE(b.world.get<eng::VisibilityRange>(e), nullptr);
        EXPECT_FLOAT_EQ(b.world.get<eng::VisibilityRange>(e)->end_end, 140.0f);
        EXPECT_NE(b.world.get<eng::NotShadowCaster>(e), nullptr);
        EXPECT_FALSE(worldgen::near_road(l, t.translation.x, t.translation.z, 6.0f));
    }
}

TEST(WoodsForest, LeavesKeepOffTownsTunnelsOtherRoadsAndTheWest) {
    worldgen::IslandLayout l = woods_world(2);
    l.roads = {road_from({5100.0f, 0.0f}, {1.0f, 0.0f}, 900.0f), road_from({5100.0f, 6.0f}, {1.0f, 0.0f}, 900.0f),
               road_from({6500.0f, 200.0f}, {0.0f, 1.0f}, 45.0f)};
    l.towns.push_back(worldgen::Town{"Dorvelhausen", {5600.0f, 0.0f}, 30.0f});
    l.tunnels.push_back(worldgen::Tunnel{{6000.0f, 0.0f, 0.0f}, {6100.0f, 0.0f, 0.0f}, 5.5f, 7.6f});
    Built b(l);
    ASSERT_TRUE(b.counts);
    const std::vector<std::pair<eng::Entity, eng::Transform>> piles = b.named("Leaf pile");
    EXPECT_EQ(piles.size(), static_cast<std::size_t>(b.counts->leaf_piles));
    EXPECT_GT(piles.size(), 4u);
    for (const auto& [e, t] : piles) {
        const glm::vec3 q = t.translation;
        std::vector<float> d;
        for (const worldgen::Road& r : l.roads) d.push_back(worldgen::road_nearest(r, q.x, q.z).d);
        std::sort(d.begin(), d.end());
        EXPECT_GE(d[0], 4.4f - 1e-3f) << "its own road's verge";
        EXPECT_LE(d[0], 5.6f + 1e-3f);
        EXPECT_GE(d[1], 5.0f) << "clear of the other road by its half width and a metre";
        EXPECT_GT(glm::distance(glm::vec2{q.x, q.z}, glm::vec2{5600.0f, 0.0f}), 45.0f) << "the town's radius + 15";
        EXPECT_GT(q.x, 5120.0f);
        EXPECT_FALSE(q.x > 6000.0f && q.x < 6100.0f) << "in the tunnel";
        EXPECT_GT(glm::distance(glm::vec2{q.x, q.z}, glm::vec2{6500.0f, 220.0f}), 30.0f) << "a 45 m road gets none";
    }
    std::size_t leaves = 0, by_town = 0;
    for (const eng::Mesh* m : b.meshes_named("Fallen leaves")) {
        leaves += m->positions.size() / 4;
        for (const glm::vec3& p : m->positions) {
            const float to_town = glm::distance(glm::vec2{p.x, p.z}, glm::vec2{5600.0f, 0.0f});
            EXPECT_GT(to_town, 29.4f) << "no leaf inside the town";
            by_town += to_town < 44.0f;
            EXPECT_GT(p.x, 5119.4f);
            EXPECT_FALSE(p.x > 6000.6f && p.x < 6099.4f) << "in the tunnel";
        }
    }
    EXPECT_EQ(leaves, static_cast<std::size_t>(b.counts->fallen_leaves));
    EXPECT_GT(by_town, 0u) << "leaves lie right up to the town, where piles keep 15 m off";
}

TEST(WoodsForest, LeavesAndBouldersKeepTheirDistances) {
    Built& b = built_1337();
    const worldgen::IslandLayout& l = world_1337();
    auto far_from_towns = [&](glm::vec3 p, float extra) {
        for (const worldgen::Town& t : l.towns)
            if (glm::distance(glm::vec2{p.x, p.z}, t.centre) < t.radius + extra) return false;
        return true;
    };
    for (const auto& [e, t] : b.named("Leaf pile")) {
        EXPECT_GT(t.translation.x, woods::kWoodsLine - 10.0f);
        EXPECT_TRUE(far_from_towns(t.translation, 14.0f));
        ASSERT_NE(b.world.get<woods::LeafPile>(e), nullptr);
    }
    const std::optional<woods::Campsite> camp = woods::CAMPSITE.copy();
    for (const auto& [e, t] : b.named("Boulder")) {
        EXPECT_FALSE(worldgen::near_road(l, t.translation.x, t.translation.z, 2.5f));
        EXPECT_TRUE(far_from_towns(t.translation, 0.0f));
        if (camp) {
            EXPECT_GE(glm::distance(camp->position, glm::vec2{t.translation.x, t.translation.z}), 50.0f);
        }
        EXPECT_GE(t.scale.x, 0.6f);
        EXPECT_LE(t.scale.x, 2.2f);
        EXPECT_GE(t.scale.y / t.scale.x, 0.8f - 1e-4f);
        EXPECT_LE(t.scale.y / t.scale.x, 1.1f + 1e-4f);
        EXPECT_NE(b.world.get<props::Declutter>(e), nullptr);
    }
    for (const eng::Mesh* m : b.meshes_named("Fallen leaves"))
        for (const glm::vec3& p : m->positions) EXPECT_GT(p.x, woods::kWoodsLine - 2.0f);
}

TEST(WoodsForest, BoughLeavesSwayAndWoodAndEdgesStayStill) {
    Built& b = built_1337();
    for (const eng::Mesh* m : b.meshes_named("Boughs over the road")) {
        ASSERT_FALSE(m->colors.empty());
        for (const glm::vec4& c : m->colors) EXPECT_TRUE(c.a == 0.0f || c.a == 0.35f) << c.a;
    }
    for (const eng::Mesh* m : b.meshes_named("The Old Woods' edges"))
        for (const glm::vec4& c : m->colors) EXPECT_EQ(c.a, 0.0f);
}

TEST(WoodsForest, BoughsRiseFromTheForestEdgeOverTheRoad) {
    worldgen::IslandLayout l = woods_world(2);
    l.roads = {road_from({6000.0f, 0.0f}, {1.0f, 0.0f}, 400.0f)};
    Built b(l);
    ASSERT_TRUE(b.counts);
    std::size_t boughs = 0, batches = 0;
    for (const auto& [e, t] : b.named("Boughs over the road")) {
        ++batches;
        const eng::Mesh* m = b.meshes.get(b.world.get<eng::Mesh3d>(e)->mesh);
        ASSERT_NE(m, nullptr);
        // Each branch is a run of 14 still vertices, bottom and top ring interleaved.
        for (std::size_t i = 0; i + 14 <= m->colors.size();) {
            if (m->colors[i].a != 0.0f) {
                ++i;
                continue;
            }
            glm::vec3 base{0.0f}, tip{0.0f};
            for (std::size_t k = 0; k < 12; k += 2) {
                base += m->positions[i + k] / 6.0f;
                tip += m->positions[i + k + 1] / 6.0f;
            }
            base += t.translation;
            tip += t.translation;
            EXPECT_GE(tip.y - base.y, 1.5f - 1e-3f);
            EXPECT_LE(tip.y - base.y, 5.3f + 1e-3f);
            EXPECT_GE(std::abs(base.z), 4.0f + 5.0f - 1e-3f) << "beyond the verge";
            EXPECT_LE(std::abs(tip.z), 0.7f * 4.0f + 1e-3f) << "over the road";
            EXPECT_LE(glm::distance(glm::vec3(t.translation.x, 0.0f, 0.0f), glm::vec3(base.x, 0.0f, 0.0f)),
                      260.0f + 2.0f) << "a batch spans at most 260 m";
            ++boughs;
            i += 14;
        }
    }
    EXPECT_EQ(boughs, static_cast<std::size_t>(b.counts->boughs));
    EXPECT_GE(batches, 2u);
    // A woods road out of the forest floor all the way gets no batch at all.
    l.roads = {road_from({5000.0f, 0.0f}, {1.0f, 0.0f}, 121.0f)};
    Built none(l);
    EXPECT_EQ(count_named(none.world, "Boughs over the road"), 0u);
    EXPECT_EQ(none.counts->boughs, 0);
}

TEST(WoodsForest, AnEmptyBatchSpawnsNothing) {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    eng::Assets<eng::Mesh> meshes;
    woods::BoughsBatch none;
    woods::BoughsBatch empty{{1.0f, 2.0f, 3.0f}, meshgen::MeshBuilder{}};
    EXPECT_EQ(woods::flush_boughs_batch(props::PropAssets{}, commands, meshes, none), 0u);
    EXPECT_EQ(woods::flush_boughs_batch(props::PropAssets{}, commands, meshes, empty), 0u);
    EXPECT_FALSE(empty.builder) << "the batch holds none afterwards";
    queue.apply(world);
    EXPECT_EQ(count_named(world, "Boughs over the road"), 0u);
}

// ---- the meshes --------------------------------------------------------------------------

TEST(WoodsMeshes, FloorVariantsIgnoreTheWorldAndCaravansFollowIt) {
    using Build = meshgen::MeshBuilder (*)(std::uint64_t);
    for (Build build : {Build{woods::build_toadstool_mesh}, Build{woods::build_fern_mesh},
                        Build{woods::build_leaf_pile_mesh}}) {
        const meshgen::MeshBuilder a = build(41);
        EXPECT_EQ(a.positions, build(41 + (std::uint64_t{7} << 32)).positions) << "the seed's low 32 bits";
        EXPECT_NE(a.positions, build(42).positions);
    }
    bool differ = false;
    for (std::uint64_t seed = 1; seed < 8 && !differ; ++seed)
        differ = woods::build_caravan_mesh(3232 ^ seed).colours != woods::build_caravan_mesh(3232 ^ 1337).colours;
    EXPECT_TRUE(differ);
}

TEST(WoodsMeshes, ClockPartsSpawnInOrderUnderTheClock) {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    eng::Assets<eng::Mesh> meshes;
    const eng::Entity clock = commands.spawn(eng::Name{"The Very Big Cuckoo Clock"}).id();
    woods::spawn_clock_parts(commands, clock, woods::kHands, meshes, eng::Handle<eng::StandardMaterial>{});
    queue.apply(world);
    std::map<std::uint32_t, woods::ClockPart> parts;
    world.query<eng::Entity, const woods::ClockPart&, const eng::ChildOf&>().each(
        [&](eng::Entity e, const woods::ClockPart& p, const eng::ChildOf& c) {
            EXPECT_EQ(c.parent, clock);
            parts.emplace(e.index, p);
        });
    std::vector<woods::ClockPart::Kind> kinds;
    for (const auto& [i, p] : parts) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<woods::ClockPart::Kind>{woods::ClockPart::Kind::HourHand,
                                                           woods::ClockPart::Kind::MinuteHand,
                                                           woods::ClockPart::Kind::Pendulum,
                                                           woods::ClockPart::Kind::Cuckoo}));
    EXPECT_EQ(parts.rbegin()->second.rest, glm::vec3(0.0f, 16.5f, 1.2f));
}

// ---- the towns' sights and the campsite -----------------------------------------------

// Steps 6 to 9 alone into a world of their own.
struct Raised {
    eng::World world;
    eng::Assets<eng::Mesh> meshes;
    woods::Region region;
    test::TestCharacterAssets people;
    Raised(const worldgen::IslandLayout& layout, const std::optional<woods::Campsite>& site) {
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        woods::raise_woods_features(region, commands, meshes, {}, layout, &people.set, site);
        queue.apply(world);
    }
    std::vector<std::pair<eng::Entity, eng::Transform>> named(const std::string& name) {
        std::vector<std::pair<eng::Entity, eng::Transform>> out;
        world.query<eng::Entity, const eng::Name&, const eng::Transform&>().each(
            [&](eng::Entity e, const eng::Name& n, const eng::Transform& t) {
                if (n.text == name) out.emplace_back(e, t);
            });
        return out;
    }
};

worldgen::IslandLayout towns_world(float angle, bool with_bad_dorvel = true) {
    worldgen::IslandLayout l = woods_world();
    if (with_bad_dorvel) l.towns.push_back(worldgen::Town{"Bad Dorvel", {6100.0f, 40.0f}, 60.0f, 0.0f, angle});
    l.towns.push_back(worldgen::Town{"Dorvelhausen", {6350.0f, -90.0f}, 50.0f, 0.0f, angle + 0.5f});
    return l;
}

glm::vec2 level(glm::vec3 v) { return {v.x, v.z}; }

TEST(WoodsFeatures, TheClockFacesTheTownAndTheGardenStandsBeforeItAtAnyAngle) {
    for (const float angle : {0.0f, 0.7f, 2.0f, -2.6f, 3.1f}) {
        const worldgen::IslandLayout l = towns_world(angle);
        Raised r(l, std::nullopt);
        const worldgen::Town& town = l.towns[0];
        const auto clock = r.named("The Very Big Cuckoo Clock");
        ASSERT_EQ(clock.size(), 1u) << angle;
        EXPECT_TRUE(r.world.get<woods::CuckooClock>(clock[0].first));
        const glm::vec2 g = woods::town_feature_spot(town);
        EXPECT_NEAR(glm::distance(level(clock[0].second.translation), g), 0.0f, 1e-3f);
        EXPECT_NEAR(glm::distance(g, town.centre), 26.0f * std::sqrt(2.0f), 1e-3f);
        const glm::vec2 f = glm::normalize(town.centre - g);
        const glm::vec2 p{-f.y, f.x};
        EXPECT_GT(glm::dot(level(clock[0].second.rotation * glm::vec3(0.0f, 0.0f, 1.0f)), f), 0.9999f)
            << "the face looks at the town centre at angle " << angle;
        std::size_t parts = 0;
        r.world.query<const woods::ClockPart&, const eng::ChildOf&>().each(
            [&](const woods::ClockPart&, const eng::ChildOf& c) { parts += c.parent == clock[0].first; });
        EXPECT_EQ(parts, 4u);

        const auto benches = r.named("Beer garden bench");
        ASSERT_EQ(benches.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const glm::vec2 d = level(benches[i].second.translation) - g;
            EXPECT_NEAR(glm::dot(d, f), woods::kBenchSpots[i].x, 1e-3f) << "toward the town, bench " << i;
            EXPECT_NEAR(glm::dot(d, p), woods::kBenchSpots[i].y, 1e-3f) << "across, bench " << i;
            EXPECT_NEAR(std::abs(glm::dot(benches[i].second.rotation, clock[0].second.rotation)), 1.0f, 1e-5f)
                << "one yaw with the clock";
            EXPECT_EQ(r.world.get<eng::CollisionLayers>(benches[i].first)->memberships, 16u);
        }
        EXPECT_NEAR(glm::distance(benches[0].second.translation, benches[1].second.translation), 16.0f, 1e-3f);
        EXPECT_NEAR(glm::distance(benches[2].second.translation, benches[3].second.translation), 7.0f, 1e-3f);

        const auto tubs = r.named("tub of geraniums");
        ASSERT_EQ(tubs.size(), 2u);
        EXPECT_NEAR(glm::distance(tubs[0].second.translation, tubs[1].second.translation), 11.0f, 1e-3f);
        for (const auto& [e, t] : tubs) {
            EXPECT_FLOAT_EQ(t.translation.y, 0.02f) << "2 cm over the ground";
            EXPECT_NEAR(glm::dot(level(t.translation) - g, f), 3.0f, 1e-3f);
            EXPECT_EQ(*r.world.get<eng::RigidBody>(e), eng::RigidBody::Dynamic);
            EXPECT_FLOAT_EQ(r.world.get<eng::Mass>(e)->value, 60.0f);
            ASSERT_TRUE(r.world.get<common::Grabbable>(e));
            EXPECT_EQ(r.world.get<common::Grabbable>(e)->name, "tub of geraniums");
        }

        const auto pole = r.named("Maypole");
        ASSERT_EQ(pole.size(), 1u);
        EXPECT_NEAR(glm::distance(level(pole[0].second.translation), woods::town_feature_spot(l.towns[1])), 0.0f, 1e-3f);
        const glm::vec3 x = pole[0].second.rotation * glm::vec3(1.0f, 0.0f, 0.0f);
        EXPECT_NEAR(std::atan2(-x.z, x.x), std::remainder(-(angle + 0.5f), 6.2831855f), 1e-4f) << "a yaw of minus the angle";
        EXPECT_NEAR(r.world.get<eng::Collider>(pole[0].first)->volume(), 3.14159265f * 0.25f * 0.25f * 18.0f, 1e-3f)
            << "18 m tall, 0.5 m thick";
    }
}

TEST(WoodsFeatures, WithoutBadDorvelNeitherClockNorGardenButTheMaypoleStands) {
    Raised r(towns_world(0.3f, false), std::nullopt);
    EXPECT_TRUE(r.named("The Very Big Cuckoo Clock").empty());
    EXPECT_TRUE(r.named("Beer garden bench").empty());
    EXPECT_TRUE(r.named("tub of geraniums").empty());
    EXPECT_EQ(r.named("Maypole").size(), 1u);
    EXPECT_TRUE(r.region.builder.positions.empty());
}

TEST(WoodsFeatures, TheClocksColliderLeavesTheRoofAbove18m) {
    const auto& pieces = woods::clock_pieces();
    for (const solids::SolidPiece& p : pieces) {
        EXPECT_FALSE(p.cylinder);
        EXPECT_LE(p.position.y + p.half_extents.y, 18.0f);
    }
    EXPECT_FLOAT_EQ(pieces[0].position.y - pieces[0].half_extents.y, 0.0f) << "the plinth stands on the ground";
    const meshgen::MeshBuilder m = woods::build_cuckoo_clock_mesh();
    float top = 0.0f, front = 0.0f;
    for (const glm::vec3& v : m.positions) {
        top = std::max(top, v.y);
        front = std::max(front, v.z);
    }
    EXPECT_GT(top, 19.4f) << "the ridge bird";
    EXPECT_LT(top, 20.0f);
    EXPECT_NEAR(front, 2.65f, 1e-4f) << "the perch stands out furthest";
}

// A slope rising to the north, so the site's own height shows against the ground's.
worldgen::IslandLayout sloped_world(std::uint64_t seed) {
    worldgen::IslandLayout l = test::grid_layout(worldgen::world_columns, worldgen::island_cells,
                                                 [](std::size_t, std::size_t row) { return 0.05f * float(row); });
    l.seed = seed;
    l.woods_area = woods_world().woods_area;
    l.tunnels = woods_world().tunnels;
    return l;
}

TEST(WoodsCampsite, NoSiteNoCamp) {
    Raised r(sloped_world(1337), std::nullopt);
    for (const char* name : {"Caravan", "Snackbar"}) EXPECT_TRUE(r.named(name).empty()) << name;
    EXPECT_EQ(r.world.query<const npc::Pedestrian&>().count(), 0u);
    EXPECT_TRUE(r.region.builder.positions.empty());
    EXPECT_TRUE(r.region.solids.empty());
}

TEST(WoodsCampsite, TheSeedChoosesTheSlotsAndTheSiteKeepsItsLevel) {
    const woods::Campsite site{{6200.0f, 30.0f}, 0.6f};
    std::size_t total = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        const worldgen::IslandLayout l = sloped_world(seed);
        Raised a(l, site);
        Raised b(l, site);
        const auto caravans = a.named("Caravan");
        const auto again = b.named("Caravan");
        ASSERT_EQ(caravans.size(), again.size()) << seed;
        for (std::size_t i = 0; i < caravans.size(); ++i) {
            EXPECT_EQ(caravans[i].second.translation, again[i].second.translation);
            EXPECT_EQ(caravans[i].second.rotation, again[i].second.rotation);
            EXPECT_EQ(a.world.get<eng::Mesh3d>(caravans[i].first)->mesh.id(),
                      a.world.get<eng::Mesh3d>(caravans[i].first)->mesh.id());
        }
        EXPECT_LE(caravans.size(), 10u);
        total += caravans.size();
        if (seed > 1) continue;
        const float h0 = worldgen::height_at(l, site.position.x, site.position.y);
        for (const auto& [e, t] : caravans) EXPECT_FLOAT_EQ(t.translation.y, h0) << "on the levelled site";
        const auto bar = a.named("Snackbar");
        ASSERT_EQ(bar.size(), 1u);
        EXPECT_FLOAT_EQ(bar[0].second.translation.y, h0);
        EXPECT_TRUE(a.world.get<woods::Snackbar>(bar[0].first));
        std::size_t campers = 0;
        a.world.query<const npc::Pedestrian&, const eng::Transform&>().each(
            [&](const npc::Pedestrian& walker, const eng::Transform& t) {
                ++campers;
                EXPECT_EQ(walker.home, site.position);
                EXPECT_LE(std::abs(walker.target.x - site.position.x), 20.0f) << "40 m along x";
                EXPECT_LE(std::abs(walker.target.y - site.position.y), 6.0f) << "12 m along z";
                EXPECT_FLOAT_EQ(walker.roam_radius, 30.0f);
                EXPECT_GE(walker.wander_timer, 4.0f);
                EXPECT_LE(walker.wander_timer, 12.0f);
                EXPECT_GE(walker.remark_cooldown, 3.0f);
                EXPECT_LE(walker.remark_cooldown, 12.0f);
                EXPECT_NEAR(t.translation.y, worldgen::height_at(l, t.translation.x, t.translation.z) + 1.13f, 1e-3f)
                    << "campers stand on the ground where they are";
            });
        EXPECT_EQ(campers, 6u);
        // The pole and the two sign posts: the pole on the site's level, the posts on the slope.
        ASSERT_EQ(a.region.solids.size(), 3u);
        EXPECT_TRUE(a.region.solids[0].cylinder);
        EXPECT_FLOAT_EQ(a.region.solids[0].position.y, h0 + 4.5f);
        float lowest = 1e9f;
        for (const glm::vec3& v : a.region.builder.positions) lowest = std::min(lowest, v.y);
        EXPECT_LT(lowest, h0 - 0.5f) << "the sign 30 m down the slope stands on its own ground";
    }
    EXPECT_GT(total, 24u * 7u) << "most slots are taken";
}

TEST(WoodsCampsite, Seed1337PitchesTheSameCampEveryTime) {
    const World1337& w = generated_1337();
    ASSERT_TRUE(w.site) << "seed 1337 has a campsite";
    Raised r(w.layout, w.site);
    std::vector<int> slots;
    for (const auto& [e, t] : r.named("Caravan")) {
        const glm::vec2 d = level(t.translation) - w.site->position;
        const glm::vec2 d1{std::cos(w.site->facing), std::sin(w.site->facing)};
        const glm::vec2 d2{-d1.y, d1.x};
        slots.push_back(int(std::lround(glm::dot(d, d2) / 13.0f)) * 10 + int(std::lround(glm::dot(d, d1) / 13.0f)));
    }
    EXPECT_EQ(slots, (std::vector<int>{-12, -11, -9, -8, 9, 12})) << "side × 10 + slot of each caravan, in order";
    // Each camper's place follows the draws of the looks before it.
    std::vector<std::pair<int, int>> campers;
    r.world.query<const npc::Pedestrian&, const eng::Transform&>().each(
        [&](const npc::Pedestrian&, const eng::Transform& t) {
            campers.emplace_back(int(std::lround(t.translation.x * 10.0f)), int(std::lround(t.translation.z * 10.0f)));
        });
    EXPECT_EQ(campers, (std::vector<std::pair<int, int>>{
                           {59174, -2014}, {59452, -1761}, {59123, -2003}, {59473, -1715}, {59251, -1950}, {59322, -1861}}))
        << "decimetres";
}

TEST(WoodsWolfRoad, Seed1337KeepsItsLoopClosedExactly) {
    const worldgen::IslandLayout& l = world_1337();
    const std::optional<std::size_t> loop = woods::wolf_road(l);
    ASSERT_TRUE(loop) << "the wolves have a road to live by";
    const worldgen::Road& r = l.roads[*loop];
    EXPECT_EQ(r.points.front(), r.points.back()) << "closed to the last bit, through the road's settling";
    EXPECT_GT(worldgen::total_length(r), 300.0f);
}

}  // namespace
