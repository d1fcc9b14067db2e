// Hitchhikers: which road one waits by, where it stands, when the next try comes, and how a
// waiting one hails and is let go.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "chatter/chatter.h"
#include "encounters/encounters.h"
#include "engine/ecs.h"
#include "noise/noise.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "support/encounter_world.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
using test::placed_at;
using vehicles::VehicleKind;

TEST(EncountersHitchhikers, TheNearestSuitableRoadWinsAndTiesKeepTheFirst) {
    const std::vector<worldgen::Road> roads{
        test::road({{-30, 0, 10}, {30, 0, 10}}),                // 60 m: too short
        test::road({{-100, 0, 20}, {100, 0, 20}}, 4, true),      // a street
        test::road({{-100, 0, 30}, {100, 0, 30}}),              // a lane
        test::road({{-100, 0, -30}, {100, 0, -30}}),            // as near, later
    };
    const glm::vec3 point(0.0f, 0.0f, 0.0f);
    const struct {
        bool taxi, town;
        std::size_t nearest;
    } cases[] = {{false, false, 2}, {true, false, 1}, {false, true, 1}};
    for (const auto& c : cases) {
        const std::optional<encounters::NearRoad> got = encounters::nearest_hitch_road(roads, c.taxi, c.town, point);
        ASSERT_TRUE(got);
        EXPECT_EQ(std::size_t(got->road - roads.data()), c.nearest) << c.taxi << c.town;
    }
    EXPECT_FALSE(encounters::nearest_hitch_road({roads[0], roads[1]}, false, false, point));
    EXPECT_FALSE(encounters::nearest_hitch_road({}, true, true, point));
}

TEST(EncountersHitchhikers, HeadingAndOffsetWithoutALengthOnTheGround) {
    EXPECT_EQ(encounters::ground_heading({0.0f, 1.0f, 0.0f}), glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(encounters::ground_heading({0.0f, -1.0f, 0.0f}), glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(encounters::ground_heading({0.0f, 0.0f, 0.0f}), glm::vec2(1.0f, 0.0f));
    const glm::vec2 ahead = encounters::ground_heading({0.0f, 0.6f, -0.8f});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.y, -1.0f, 1e-6f);

    EXPECT_EQ(encounters::roadside_offset({0.0f, 1.0f, 0.0f}, 4.0f, 1.0f), glm::vec2(0.0f));
    const glm::vec2 left = encounters::roadside_offset({1.0f, 0.0f, 0.0f}, 4.0f, 1.0f);
    EXPECT_NEAR(left.x, 0.0f, 1e-6f);
    EXPECT_NEAR(left.y, 5.6f, 1e-5f);
    EXPECT_NEAR(encounters::roadside_offset({1.0f, 0.0f, 0.0f}, 4.0f, -1.0f).y, -5.6f, 1e-5f);
}

worldgen::Town town_at(glm::vec2 centre) {
    worldgen::Town t;
    t.name = "Puddleford";
    t.centre = centre;
    t.radius = 50.0f;
    return t;
}

struct HitchWorld : test::EncounterWorld {
    explicit HitchWorld(std::vector<worldgen::Road> roads, std::vector<worldgen::Town> towns = {town_at({0, -700})},
                        std::uint64_t seed = 7)
        : EncounterWorld(5.0f, std::move(roads)) {
        auto& l = *world().resource_mut<worldgen::IslandLayout>();
        l.towns = std::move(towns);
        l.seed = seed;
    }
    std::vector<Entity> hitchhikers() {
        std::vector<Entity> out;
        world().query<Entity, eng::With<encounters::Hitchhiker>>().each([&](Entity e) { out.push_back(e); });
        return out;
    }
};

// A lane across the look-ahead point of a car at the origin facing -z.
worldgen::Road lane_at(float z, float half_width = 4.0f) {
    return test::road({{-200, 5, z}, {200, 5, z}}, half_width);
}

TEST(EncountersHitchhikers, OneWaitsBesideTheRoadAheadWithSomewhereToGo) {
    HitchWorld w({lane_at(-150.0f)});
    w.drive(VehicleKind::BeigeSedan, {0.0f, 6.0f, 0.0f});
    w.state().hitch_timer = 0.05f;
    w.app.update();
    const std::vector<Entity> waiting = w.hitchhikers();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(w.state().roll_count, 1u);
    EXPECT_GE(w.state().hitch_timer, 140.0f);
    EXPECT_LT(w.state().hitch_timer, 260.0f);

    const Entity h = waiting[0];
    const encounters::Hitchhiker& hiker = *w.world().get<encounters::Hitchhiker>(h);
    EXPECT_EQ(hiker.destination_name, "Puddleford");
    EXPECT_EQ(hiker.destination, glm::vec3(0.0f, 5.0f, -700.0f));
    EXPECT_FALSE(hiker.hailed);
    const npc::Pedestrian& ped = *w.world().get<npc::Pedestrian>(h);
    EXPECT_FLOAT_EQ(ped.home.x, 0.0f);
    EXPECT_NEAR(std::abs(ped.home.y + 150.0f), 5.6f, 1e-4f) << "half the road and 1.6 m out, either side";
    EXPECT_EQ(ped.target, ped.home);
    EXPECT_FLOAT_EQ(ped.roam_radius, 2.0f);
    EXPECT_FLOAT_EQ(ped.remark_cooldown, 9999.0f);
    EXPECT_FLOAT_EQ(w.world().get<npc::PedNav>(h)->chat_timer, 9999.0f);
    const glm::vec3 at = w.world().get<eng::Transform>(h)->translation;
    EXPECT_NEAR(at.y, 5.0f + 0.83f + 0.3f, 1e-5f);
    // It faces away from the road it stands beside.
    EXPECT_NEAR(std::cos(w.world().get<characters::Character>(h)->yaw), ped.home.y < -150.0f ? -1.0f : 1.0f, 1e-5f);
}

TEST(EncountersHitchhikers, TriesAgainSoonerWhenTheRoadIsFarOrTooClose) {
    // The side roll that puts the stand on the near side of an east-west road.
    std::uint64_t near_side_seed = 0;
    for (;; ++near_side_seed) {
        SplitMix64 rng{encounters::roll_seed(1, 7907, near_side_seed)};
        rng.next_unit();
        if (rng.next_unit() < 0.5f) break;
    }
    const struct {
        const char* what;
        std::vector<worldgen::Road> roads;
        std::vector<worldgen::Town> towns;
        std::uint64_t seed;
        float retry;  // 0: the full delay
    } cases[] = {
        {"70 m off the point", {lane_at(-80.0f)}, {town_at({0, -700})}, 7, 0.0f},
        {"70.5 m off the point", {lane_at(-79.5f)}, {town_at({0, -700})}, 7, 15.0f},
        {"a broad road's near edge", {lane_at(-85.0f, 40.0f)}, {town_at({0, -700})}, near_side_seed, 10.0f},
        {"no road at all", {}, {town_at({0, -700})}, 7, 0.0f},
        {"nowhere to go", {lane_at(-150.0f)}, {}, 7, 0.0f},
    };
    for (const auto& c : cases) {
        HitchWorld w(c.roads, c.towns, c.seed);
        w.drive(VehicleKind::BeigeSedan, {0.0f, 6.0f, 0.0f});
        w.state().hitch_timer = 0.05f;
        w.app.update();
        if (c.retry > 0.0f) {
            EXPECT_FLOAT_EQ(w.state().hitch_timer, c.retry) << c.what;
            EXPECT_TRUE(w.hitchhikers().empty()) << c.what;
        } else {
            EXPECT_GE(w.state().hitch_timer, 140.0f) << c.what;
            EXPECT_EQ(w.hitchhikers().size(), c.roads.empty() || c.towns.empty() ? 0u : 1u) << c.what;
        }
    }
}

TEST(EncountersHitchhikers, StraightUpTheLookAheadGoesEast) {
    HitchWorld w({test::road({{150, 5, -200}, {150, 5, 200}})}, {town_at({150, -700})});
    const Entity car = w.drive(VehicleKind::BeigeSedan, {0.0f, 6.0f, 0.0f});
    // Nose up: forward (-z of the body) is world +y, exactly.
    eng::GlobalTransform nose_up;
    nose_up.m[1] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    nose_up.m[2] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
    nose_up.m[3] = glm::vec4(0.0f, 6.0f, 0.0f, 1.0f);
    *w.world().get_mut<eng::GlobalTransform>(car) = nose_up;
    w.state().hitch_timer = 0.05f;
    w.app.update();
    ASSERT_EQ(w.hitchhikers().size(), 1u);
    EXPECT_NEAR(std::abs(w.world().get<npc::Pedestrian>(w.hitchhikers()[0])->home.x - 150.0f), 5.6f, 1e-4f);
}

TEST(EncountersHitchhikers, TheCartTheWashingMachineAndTheBathtubPickNobodyUp) {
    const struct {
        VehicleKind kind;
        float left;  // of 1 s, after 0.1 s
    } cases[] = {{VehicleKind::ShoppingCart, 1.0f},
                 {VehicleKind::WashingMachine, 1.0f},
                 {VehicleKind::Bathtub, 1.0f},
                 {VehicleKind::NotATaxi, 0.75f},
                 {VehicleKind::BeigeSedan, 0.9f}};
    for (const auto& c : cases) {
        HitchWorld w({lane_at(-150.0f)});
        w.drive(c.kind, {0.0f, 6.0f, 0.0f});
        w.state().hitch_timer = 1.0f;
        w.app.update();
        EXPECT_NEAR(w.state().hitch_timer, c.left, 1e-5f) << int(eng::code_of(c.kind));
    }
}

TEST(EncountersHitchhikers, AWaitingOneHailsOnceAndIsLetGoFarAwayOrLate) {
    const struct {
        const char* what;
        VehicleKind kind;
        glm::vec3 player;  // after the hail
        float age;
        bool kept;
    } cases[] = {
        {"450 m away", VehicleKind::Bathtub, {450.0f, 5.0f, 0.0f}, 0.0f, true},
        {"450.5 m away", VehicleKind::Bathtub, {450.5f, 5.0f, 0.0f}, 0.0f, false},
        {"under 150 s old", VehicleKind::BeigeSedan, {40.0f, 5.0f, 0.0f}, 149.8f, true},
        {"older", VehicleKind::BeigeSedan, {40.0f, 5.0f, 0.0f}, 150.0f, false},
    };
    for (const auto& c : cases) {
        HitchWorld w({});
        const Entity car = w.drive(c.kind, {45.0f, 5.0f, 0.0f});
        const Entity h = w.world().spawn(encounters::Hitchhiker{"Puddleford", {}, {}, 0.0f, false},
                                         characters::Character{}, npc::Pedestrian{},
                                         npc::PedNav{0.0f, 0.0f, 0.0f, 9999.0f}, placed_at({0.0f, 5.0f, 0.0f}));
        w.app.update();
        EXPECT_TRUE(w.says().empty()) << "45 m is not near enough";
        EXPECT_FLOAT_EQ(w.world().get<characters::Character>(h)->wave, 0.5f);
        w.move(car, {44.9f, 5.0f, 0.0f});
        w.app.frames(3);
        ASSERT_EQ(w.says().size(), 1u) << c.what;
        EXPECT_EQ(w.says()[0].text, chatter::line_ref_text(16, 90));
        EXPECT_EQ(w.says()[0].speaker, h);
        EXPECT_TRUE(w.world().get<encounters::Hitchhiker>(h)->hailed);

        w.move(car, c.player);
        w.world().get_mut<encounters::Hitchhiker>(h)->age = c.age;
        w.app.update();
        EXPECT_EQ(w.world().get<encounters::Hitchhiker>(h) != nullptr, c.kept) << c.what;
        EXPECT_EQ(w.world().get<npc::PedNav>(h)->chat_timer, c.kept ? 9999.0f : 0.0f) << c.what;
        EXPECT_TRUE(w.world().alive(h));
    }
}

TEST(EncountersHitchhikers, WalkingAwayStopsPlacingButKeepsTheOneWaiting) {
    HitchWorld w({lane_at(-150.0f)});
    const Entity h = w.world().spawn(encounters::Hitchhiker{}, characters::Character{}, npc::Pedestrian{},
                                     placed_at({0.0f, 5.0f, -100.0f}));
    w.state().hitch_timer = 0.05f;
    w.app.frames(3);  // on foot
    EXPECT_FLOAT_EQ(w.state().hitch_timer, 0.05f);
    EXPECT_EQ(w.hitchhikers(), std::vector<Entity>{h});

    // While somebody waits no second one comes, however the timer stands.
    w.drive(VehicleKind::BeigeSedan, {0.0f, 6.0f, 0.0f});
    w.app.frames(3);
    EXPECT_EQ(w.hitchhikers(), std::vector<Entity>{h});
    EXPECT_EQ(w.state().roll_count, 0u);
}

}  // namespace
