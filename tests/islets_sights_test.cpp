// The islets' sights on small worlds of their own (Mildly Chilly Isle's pond, snowman and
// pines, the Dunes' pyramid and cacti, the Speedway's dressing), the spawn's skips and the
// speedway's racers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "islets/islets.h"
#include "islets/systems.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/queries.h"

namespace {

constexpr float kGround = 4.0f;

worldgen::IslandLayout flat_world(float height = kGround, std::uint64_t seed = 1337) {
    worldgen::IslandLayout l = test::flat_layout(worldgen::island_cells, worldgen::island_cells, height);
    l.seed = seed;
    return l;
}

worldgen::Islet islet_at(worldgen::IsletKind kind, glm::vec2 centre, glm::vec2 second, float radius = 165.0f) {
    worldgen::Islet i;
    i.kind = kind;
    i.centre = centre;
    i.bridge_start = second;
    i.radius = radius;
    i.bridge_road = 0;
    return i;
}

// A ring of points about a centre: the speedway's track.
worldgen::Road loop(glm::vec2 centre, float radius, float y, int points) {
    std::vector<glm::vec3> p;
    for (int i = 0; i <= points; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * float(i) / float(points);
        p.push_back({centre.x + radius * std::cos(a), y, centre.y + radius * std::sin(a)});
    }
    return test::road(std::move(p), 7.0f);
}

// ---- Mildly Chilly Isle ------------------------------------------------------------------

TEST(IsletsChilly, PondSnowmanAndPinesKeepTheirDistances) {
    const worldgen::IslandLayout l = flat_world();
    const worldgen::Islet islet = islet_at(worldgen::IsletKind::Chilly, {200.0f, 300.0f}, {300.0f, 300.0f});
    const islets::ChillyIsle isle = islets::build_chilly_isle(l, islet);
    EXPECT_NEAR(isle.pond.x, 200.0f - 0.38f * 165.0f, 1e-3f);
    EXPECT_NEAR(isle.pond.z, 300.0f, 1e-3f);
    EXPECT_NEAR(isle.snowman.x, isle.pond.x + 40.0f, 1e-3f);
    EXPECT_NEAR(isle.snowman.z, 300.0f + 12.0f, 1e-3f);
    EXPECT_EQ(isle.pines.size(), 34u) << "flat open ground has room for all";
    for (const glm::vec3& pine : isle.pines) {
        const glm::vec2 q{pine.x, pine.z};
        EXPECT_GE(glm::distance(q, glm::vec2{isle.pond.x, isle.pond.z}), 40.0f);
        EXPECT_GE(glm::distance(q, glm::vec2{isle.snowman.x, isle.snowman.z}), 6.0f);
        EXPECT_FLOAT_EQ(pine.y, kGround - 0.2f);
    }
    // The snowman's ball, then a trunk per pine.
    ASSERT_EQ(isle.sight.parts.size(), 1 + isle.pines.size());
    EXPECT_EQ(isle.sight.parts.front().collider.kind(), eng::ColliderKind::Sphere);
    EXPECT_NEAR(isle.sight.parts.front().position.y, kGround + 1.5f, 1e-4f);

    const islets::ChillyIsle again = islets::build_chilly_isle(l, islet);
    EXPECT_EQ(again.pines, isle.pines) << "the same seed grows the same pines";
    const islets::ChillyIsle other = islets::build_chilly_isle(flat_world(kGround, 1338), islet);
    EXPECT_NE(other.pines, isle.pines);
}

TEST(IsletsChilly, ACentreOnItsSecondPointPutsThePondWestAndRoadSpotsStillBlock) {
    worldgen::IslandLayout l = flat_world();
    const worldgen::Islet same = islet_at(worldgen::IsletKind::Chilly, {200.0f, 300.0f}, {200.0f, 300.0f});
    const islets::ChillyIsle west = islets::build_chilly_isle(l, same);
    EXPECT_NEAR(west.pond.x, 200.0f - 0.38f * 165.0f, 1e-3f);
    EXPECT_NEAR(west.pond.z, 300.0f, 1e-3f);

    // A plain road across the isle: spots beside it are recorded but grow nothing, and still
    // keep later pines 6 m away; a street with pavement is no hindrance.
    l.roads.push_back(test::road({{60.0f, kGround, 320.0f}, {340.0f, kGround, 320.0f}}, 4.0f));
    const islets::ChillyIsle crossed = islets::build_chilly_isle(l, same);
    std::size_t by_road = 0;
    for (const glm::vec2& s : crossed.spots) {
        const bool near = worldgen::road_nearest(l.roads[0], s.x, s.y).d < 8.0f;
        by_road += near;
        for (const glm::vec2& t : crossed.spots) {
            if (&s == &t) continue;
            EXPECT_GE(glm::distance(s, t), 6.0f);
        }
    }
    EXPECT_GT(by_road, 0u);
    EXPECT_EQ(crossed.spots.size() - by_road, crossed.pines.size());
    for (const glm::vec3& p : crossed.pines) EXPECT_GE(worldgen::road_nearest(l.roads[0], p.x, p.z).d, 8.0f);

    l.roads[0].has_pavement = 1;
    EXPECT_EQ(islets::build_chilly_isle(l, same).pines, west.pines);
}

// ---- the Dunes ---------------------------------------------------------------------------

TEST(IsletsDunes, SevenLayersACapstoneAndSpacedCacti) {
    const worldgen::IslandLayout l = flat_world();
    const worldgen::Islet islet = islet_at(worldgen::IsletKind::Dunes, {-300.0f, 200.0f}, {-200.0f, 200.0f});
    const islets::Dunes dunes = islets::build_dunes(l, islet);
    const float g = kGround - 0.3f;
    EXPECT_FLOAT_EQ(dunes.base, g);
    ASSERT_EQ(dunes.sight.parts.size(), 7 + dunes.cacti.size());
    const eng::ColliderPart& top = dunes.sight.parts[6];
    EXPECT_EQ(top.collider.kind(), eng::ColliderKind::Cuboid);
    EXPECT_NEAR(top.position.y, g + 14.3f, 1e-4f) << "the top layer spans g + 13.2 to g + 15.4";
    // Layer i's box is 2 (15 - 2.1 i) across; the capstone sits above the top at g + 16.5.
    EXPECT_NEAR(top.collider.volume(), 4.8f * 2.2f * 4.8f, 1e-3f);
    bool capstone = false;
    for (const glm::vec3& p : dunes.sight.mesh.positions) capstone |= p.y > g + 15.5f;
    EXPECT_TRUE(capstone);

    EXPECT_EQ(dunes.cacti.size(), 26u);
    for (std::size_t i = 0; i < dunes.cacti.size(); ++i) {
        EXPECT_GE(glm::distance(dunes.cacti[i], islet.centre), 24.0f);
        for (std::size_t j = 0; j < i; ++j) EXPECT_GE(glm::distance(dunes.cacti[i], dunes.cacti[j]), 5.0f);
        EXPECT_EQ(dunes.sight.parts[7 + i].collider.kind(), eng::ColliderKind::Cylinder);
    }
    const islets::Dunes again = islets::build_dunes(l, islet);
    EXPECT_EQ(again.cacti, dunes.cacti);
    EXPECT_EQ(again.sight.mesh.positions, dunes.sight.mesh.positions) << "arms included";
}

// ---- the Speedway ------------------------------------------------------------------------

TEST(IsletsSpeedway, NoTrackOrABadIndexBuildsNothing) {
    worldgen::IslandLayout l = flat_world();
    l.roads.push_back(loop({0.0f, 0.0f}, 120.0f, kGround, 40));
    worldgen::Islet islet = islet_at(worldgen::IsletKind::Speedway, {0.0f, 0.0f}, {-200.0f, 0.0f});
    EXPECT_FALSE(islets::build_speedway(l, islet));
    islet.ring_road = 1;
    EXPECT_FALSE(islets::build_speedway(l, islet));
    islet.ring_road = 0;
    EXPECT_TRUE(islets::build_speedway(l, islet));
}

TEST(IsletsSpeedway, KerbsKeepTheirSegmentsColoursAndTheWallsHaveThirtyTwoParts) {
    worldgen::IslandLayout l = flat_world();
    // A track whose second segment is 5 cm long.
    l.roads.push_back(test::road({{-100.0f, kGround, 0.0f},
                                  {0.0f, kGround, 0.0f},
                                  {0.05f, kGround, 0.0f},
                                  {100.0f, kGround, 0.0f},
                                  {100.0f, kGround, 80.0f}},
                                 7.0f));
    worldgen::Islet islet = islet_at(worldgen::IsletKind::Speedway, {0.0f, 40.0f}, {0.0f, -200.0f});
    islet.ring_road = 0;
    const std::optional<islets::Sight> sight = islets::build_speedway(l, islet);
    ASSERT_TRUE(sight);
    EXPECT_EQ(sight->parts.size(), 32u) << "2 gantry posts, 4 tiers, 26 tyre stacks";
    // Kerbs come first, two boxes of 24 vertices per kerbed segment: segments 0, 2 and 3.
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4{0.9f, 0.08f, 0.06f, 1.0f});
    const glm::vec4 white = eng::srgb_to_linear(glm::vec4{0.96f, 0.96f, 0.96f, 1.0f});
    const std::vector<glm::vec4> expect{red, red, red, red, white, white};
    for (std::size_t k = 0; k < expect.size(); ++k)
        EXPECT_EQ(sight->mesh.colours[k * 24], expect[k]) << "kerb box " << k;
    // Kerbs stand h + 0.55 out from the centre line.
    EXPECT_NEAR(std::abs(sight->mesh.positions[0].z), 7.55f, 0.61f);
}

TEST(IsletsSpeedway, TheGrandstandAndTyreWallsStandOnTheTrackNotTheTerrain) {
    worldgen::IslandLayout l = flat_world(kGround);
    l.roads.push_back(loop({0.0f, 0.0f}, 120.0f, kGround + 3.0f, 40));
    worldgen::Islet islet = islet_at(worldgen::IsletKind::Speedway, {0.0f, 0.0f}, {-300.0f, 0.0f});
    islet.ring_road = 0;
    const std::optional<islets::Sight> sight = islets::build_speedway(l, islet);
    ASSERT_TRUE(sight);
    // Parts: two posts, the four tiers, then the stacks.
    const eng::ColliderPart& tier0 = sight->parts[2];
    EXPECT_NEAR(tier0.position.y, kGround + 3.0f + 0.5f, 1e-4f);
    EXPECT_NEAR(tier0.position.x, 120.0f + 7.0f + 9.0f, 1e-3f) << "out along the way from the bridge";
    for (std::size_t i = 6; i < sight->parts.size(); ++i) {
        EXPECT_NEAR(sight->parts[i].position.y, kGround + 3.0f + 0.4f, 1e-4f);
        EXPECT_EQ(sight->parts[i].collider.kind(), eng::ColliderKind::Cylinder);
    }
}

// ---- the spawn ---------------------------------------------------------------------------

TEST(IsletsSpawn, ALinkRoadOutOfRangeGetsNeitherBridgeNorSight) {
    test::HeadlessApp app;
    worldgen::IslandLayout l = flat_world();
    worldgen::Islet dunes = islet_at(worldgen::IsletKind::Dunes, {-300.0f, 200.0f}, {-200.0f, 200.0f});
    dunes.bridge_road = 5;
    l.islets.push_back(dunes);
    l.roads.push_back(loop({300.0f, -300.0f}, 120.0f, kGround, 40));
    worldgen::Islet speedway = islet_at(worldgen::IsletKind::Speedway, {300.0f, -300.0f}, {300.0f, -600.0f});
    speedway.bridge_road = 0;
    speedway.ring_road = 3;  // past the road list: a bridge, no sight
    l.islets.push_back(speedway);
    app.insert_resource(std::move(l));
    app.insert_resource(props::PropAssets{});
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_systems(eng::Update, eng::systems<islets::spawn_islets>());
    app.frames(2);
    std::vector<std::string> names;
    app.world().query<const eng::Name&>().each([&](const eng::Name& n) { names.push_back(n.text); });
    EXPECT_EQ(names, std::vector<std::string>{}) << "the loop stands on land: no bridge segments either";
}

// ---- the racers --------------------------------------------------------------------------

TEST(IsletsRacers, SlotsSkipThePlayersSpotAndGoByDistance) {
    worldgen::IslandLayout l = flat_world();
    l.roads.push_back(loop({0.0f, 0.0f}, 120.0f, kGround, 60));
    worldgen::Islet islet = islet_at(worldgen::IsletKind::Speedway, {0.0f, 0.0f}, {-300.0f, 0.0f});
    islet.ring_road = 0;
    l.islets.push_back(islet);
    ASSERT_EQ(islets::speedway_of(l), &l.islets[0]);
    const islets::RacerStart slot0 = islets::racer_start(l.roads[0], 0);
    EXPECT_NEAR(slot0.along, 0.35f * l.roads[0].lengths.back(), 1e-3f);
    EXPECT_NEAR(slot0.position.y, kGround + 1.2f, 1e-4f);

    struct Case {
        const char* name;
        glm::vec3 player;
        std::size_t racers;
        bool clear;
        std::vector<std::uint32_t> slots;
    };
    for (const Case& c : {Case{"at slot 0's point", slot0.position, 0, false, {1, 2}},
                          Case{"the next second, with two out", slot0.position, 2, false, {2}},
                          Case{"three out", {0.0f, kGround, 0.0f}, 3, false, {}},
                          Case{"at 420 m", {420.0f, kGround, 0.0f}, 0, false, {0, 1, 2}},
                          Case{"at 500 m", {500.0f, kGround, 0.0f}, 2, false, {}},
                          Case{"at 650 m", {0.0f, kGround, 650.0f}, 3, false, {}},
                          Case{"at 651 m", {0.0f, kGround, 651.0f}, 3, true, {}}}) {
        const islets::RacerCall call = islets::racer_call(l, islet, c.player, c.racers);
        EXPECT_EQ(call.clear, c.clear) << c.name;
        EXPECT_EQ(call.slots, c.slots) << c.name;
    }

    // No speedway, or one without a track the layout knows, never races.
    worldgen::IslandLayout none = l;
    none.islets[0].kind = worldgen::IsletKind::Dunes;
    EXPECT_EQ(islets::speedway_of(none), nullptr);
    none.islets[0].kind = worldgen::IsletKind::Speedway;
    none.islets[0].ring_road.reset();
    EXPECT_EQ(islets::speedway_of(none), nullptr);
    none.islets[0].ring_road = 7;
    EXPECT_EQ(islets::speedway_of(none), nullptr);
}

TEST(IsletsRacers, TheTopUpCountsTheCarNotTheBody) {
    test::HeadlessApp app;
    worldgen::IslandLayout l = flat_world();
    l.roads.push_back(loop({0.0f, 0.0f}, 120.0f, kGround, 60));
    worldgen::Islet islet = islet_at(worldgen::IsletKind::Speedway, {0.0f, 0.0f}, {-300.0f, 0.0f});
    islet.ring_road = 0;
    l.islets.push_back(islet);
    app.insert_resource(std::move(l));
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    const eng::Entity body =
        app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation({0.0f, kGround, 0.0f}).matrix()});
    const eng::Entity car =
        app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation({0.0f, kGround, 700.0f}).matrix()});
    // Three racers out already, while the body stands at the centre and the car is 700 m off.
    for (int i = 0; i < 3; ++i) app.world().spawn(islets::SpeedwayRacer{});
    player::PlayerState p;
    p.body = body;
    p.vehicle = car;
    app.insert_resource(p);
    app.add_systems(eng::Update, eng::systems<islets::speedway_racers>());
    app.frames(1);
    std::size_t left = 0;
    app.world().query<const islets::SpeedwayRacer&>().each([&](const islets::SpeedwayRacer&) { ++left; });
    EXPECT_EQ(left, 0u) << "driving 700 m off takes the racers away";
}

}  // namespace
