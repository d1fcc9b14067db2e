// An ordered vehicle's trip: the spot it is put down on, the orders, the drive in, the
// hand-over with its beam and label, and the inbound chip.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "chatter/say.h"
#include "common/common.h"
#include "delivery/delivery.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "entry/entry.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/bodies.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"

namespace {

namespace ui = eng::ui;
using eng::Entity;
using vehicles::VehicleKind;

constexpr float kGround = 5.0f;

// An island at 5 m within `radius` of the origin and sea beyond it, on the whole grid.
worldgen::IslandLayout island(float radius = 1e6f, std::vector<worldgen::Road> roads = {}) {
    worldgen::IslandLayout l = test::grid_layout(1025, 1025, [radius](std::size_t c, std::size_t r) {
        const glm::vec2 p = test::cell_position(c, r);
        return glm::length(p) < radius ? kGround : -3.0f;
    });
    l.roads = std::move(roads);
    return l;
}

// A straight road on the ground from `a` to `b` (x, z).
worldgen::Road street(glm::vec2 a, glm::vec2 b) { return test::road({{a.x, kGround, a.y}, {b.x, kGround, b.y}}); }

const glm::vec3 kPlayer{0.0f, kGround, 0.0f};
// The camera behind and over the player, looking north (-z).
const delivery::View kNorth{{0.0f, kGround + 3.0f, 5.0f}, {0.0f, 0.0f, -1.0f}};

// The horizontal way a yaw turns a vehicle's front.
glm::vec2 front_of(float yaw) { return {-std::sin(yaw), -std::cos(yaw)}; }

eng::GlobalTransform placed_turned(glm::vec3 at, glm::quat turn = glm::quat(1, 0, 0, 0)) {
    eng::GlobalTransform t;
    t.m = glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(turn);
    return t;
}

}  // namespace

// ---------------------------------------------------------------- the spot

TEST(DeliverySpot, PlainViewIsRefusedFirstAndTakenOnlyFarEnough) {
    eng::PhysicsWorld physics;
    const eng::QueryFilter all;
    // Samples clamp to 4 m short of the end: straight ahead at 125 m, or 100 m.
    const worldgen::IslandLayout far = island(1e6f, {street({0, 0}, {0, -129})});
    const delivery::Spot spot = delivery::find_spot(far, kPlayer, kNorth, physics, all);
    ASSERT_TRUE(spot.road);
    EXPECT_NEAR(spot.position.z, -125.0f, 1e-3f) << "the second pass takes it";
    EXPECT_NEAR(spot.position.y, kGround + 1.4f, 1e-4f);

    const worldgen::IslandLayout near = island(1e6f, {street({0, 0}, {0, -104})});
    const delivery::Spot circle = delivery::find_spot(near, kPlayer, kNorth, physics, all);
    EXPECT_FALSE(circle.road) << "100 m in plain view is refused in both passes";
    // The first circle point, due east, lies off to the side of the view.
    EXPECT_NEAR(circle.position.x, 130.0f, 1e-3f);
    EXPECT_NEAR(circle.position.z, 0.0f, 1e-3f);
    const glm::vec2 f = front_of(circle.yaw);
    EXPECT_NEAR(f.x, -1.0f, 1e-5f) << "it faces the player";
}

TEST(DeliverySpot, AWallHidesASpotAndTheSeaIsRefused) {
    eng::PhysicsWorld physics;
    physics.add_body(Entity{1, 0}, test::static_box({0, kGround + 2, -50}, {30, 20, 1}));
    physics.step(1.0f / 64.0f, 1);
    const eng::QueryFilter all;
    const worldgen::IslandLayout near = island(1e6f, {street({0, 0}, {0, -104})});
    const delivery::Spot hidden = delivery::find_spot(near, kPlayer, kNorth, physics, all);
    ASSERT_TRUE(hidden.road) << "behind the wall, 100 m is far enough";
    EXPECT_NEAR(hidden.position.z, -100.0f, 1e-3f);

    // The 125 m sample lies in the sea; the 100 m one behind the wall is taken instead.
    const worldgen::IslandLayout coast = island(112.0f, {street({0, 0}, {0, -129})});
    const delivery::Spot dry = delivery::find_spot(coast, kPlayer, kNorth, physics, all);
    ASSERT_TRUE(dry.road);
    EXPECT_NEAR(dry.position.z, -100.0f, 1e-3f);
}

TEST(DeliverySpot, NoRoadNearbyUsesTheCircleElseSixtyMetresBehind) {
    eng::PhysicsWorld physics;
    const eng::QueryFilter all;
    // A road 85 m off is out of reach.
    const worldgen::IslandLayout open = island(1e6f, {street({85, -300}, {85, 300})});
    const delivery::Spot circle = delivery::find_spot(open, kPlayer, kNorth, physics, all);
    EXPECT_FALSE(circle.road);
    EXPECT_NEAR(glm::length(glm::vec2(circle.position.x, circle.position.z)), 130.0f, 1e-3f);

    // A small island: the whole circle is sea, so the spot is behind the view.
    const worldgen::IslandLayout small = island(90.0f);
    const delivery::Spot behind = delivery::find_spot(small, kPlayer, kNorth, physics, all);
    EXPECT_FALSE(behind.road);
    EXPECT_NEAR(behind.position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(behind.position.z, 60.0f, 1e-4f);
    EXPECT_NEAR(behind.position.y, kGround + 1.4f, 1e-4f);
    EXPECT_NEAR(front_of(behind.yaw).y, -1.0f, 1e-5f);
}

TEST(DeliverySpot, TheVehicleFacesAlongTheRoadTowardThePlayer) {
    eng::PhysicsWorld physics;
    for (const worldgen::Road& road : {street({0, 0}, {0, -129}), street({0, -129}, {0, 0})}) {
        const delivery::Spot spot = delivery::find_spot(island(1e6f, {road}), kPlayer, kNorth, physics, {});
        ASSERT_TRUE(spot.road);
        const glm::vec2 f = front_of(spot.yaw);
        EXPECT_NEAR(f.x, 0.0f, 1e-5f);
        EXPECT_NEAR(f.y, 1.0f, 1e-5f) << "whichever way the road's points run";
    }
}

TEST(DeliverySpot, TheSeedSaturates) {
    struct Case {
        glm::vec3 at;
        std::uint64_t seed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{{1, 9, 1}, 20}, Case{{-1, 0, -1}, 20}, Case{{0.1f, 0, 0}, 1}, Case{{nan, 0, 0}, 0},
                          Case{{1e30f, 0, 0}, std::numeric_limits<std::uint64_t>::max()}})
        EXPECT_EQ(delivery::spot_seed(c.at), c.seed) << c.at.x;
}

TEST(DeliverySpot, TheHelicopterLandsTwentyMetresToTheRight) {
    const worldgen::IslandLayout l = island();
    const delivery::Spot spot = delivery::helicopter_spot(l, kPlayer, kNorth);
    EXPECT_NEAR(spot.position.x, 20.0f, 1e-4f);
    EXPECT_NEAR(spot.position.z, 0.0f, 1e-4f);
    EXPECT_NEAR(spot.position.y, kGround + 2.2f, 1e-4f);
    EXPECT_NEAR(front_of(spot.yaw).y, -1.0f, 1e-5f) << "facing the way the camera looks";
    // Looking straight down there is no right: it goes east.
    const delivery::Spot down = delivery::helicopter_spot(l, kPlayer, {{0, 50, 0}, {0, -1, 0}});
    EXPECT_NEAR(down.position.x, 20.0f, 1e-4f);
}

// ---------------------------------------------------------------- the drive

namespace {

struct DriveCall {
    float x, z, top, stop;
};

// The autopilot's stand-in: remembers what it was asked and answers `arrive`.
struct StubDrive {
    std::vector<DriveCall> calls;
    bool arrive = false;
    bool operator()(float x, float z, float top, float stop) {
        calls.push_back({x, z, top, stop});
        return arrive;
    }
};

vehicles::Vehicle driven_car() {
    vehicles::Vehicle v;
    v.controller = vehicles::kNonPlayer;
    v.half_extents = {1.0f, 0.7f, 2.2f};
    return v;
}

// An east-west road through the origin, 400 m long.
const worldgen::IslandLayout& east_west() {
    static const worldgen::IslandLayout l = island(1e6f, {street({-200, 0}, {200, 0})});
    return l;
}

delivery::DriveView seen_from(glm::vec3 player, bool riding = false) {
    delivery::DriveView v;
    v.player = player;
    v.riding = riding;
    v.right = {1, 0};
    v.ahead = {0, -1};
    v.looking = {0, -1};
    return v;
}

}  // namespace

TEST(DeliveryTrip, FollowsTheRoadOnItsRightThenGoesStraightForThePlayer) {
    const glm::vec3 player{0, kGround, 10};
    delivery::Delivering d;
    StubDrive stub;
    // 40 m along the road and 41 m straight: still on the road, heading west.
    EXPECT_EQ(delivery::step_delivery(d, driven_car(), false, {40, kGround, 0}, glm::vec3(0), east_west(),
                                      seen_from(player), 0.1f, stub),
              delivery::DriveStep::Driving);
    ASSERT_EQ(stub.calls.size(), 1u);
    EXPECT_NEAR(stub.calls[0].x, 31.0f, 1e-3f) << "9 m ahead at a standstill";
    EXPECT_NEAR(stub.calls[0].z, -2.2f, 1e-3f) << "the right side of a car heading west is north";
    EXPECT_EQ(stub.calls[0].top, 17.0f);
    EXPECT_EQ(stub.calls[0].stop, 0.0f);
    EXPECT_TRUE(d.on_road);

    struct Case {
        glm::vec3 vehicle, player;
        const char* why;
    };
    for (const Case& c : {Case{{25, kGround, 0}, {0, kGround, 10}, "within 30 m along the road"},
                          Case{{0, kGround, 0}, {34, kGround, 0.5f}, "within 35 m straight"}}) {
        delivery::Delivering e;
        StubDrive s;
        delivery::step_delivery(e, driven_car(), false, c.vehicle, glm::vec3(0), east_west(), seen_from(c.player), 0.1f,
                                s);
        EXPECT_FALSE(e.on_road) << c.why;
        EXPECT_TRUE(s.calls.empty()) << "the switch leaves the inputs as they were";
    }

    // The last stretch: 4 m ahead and 4.5 m (on foot) or 6.5 m (riding) right of the camera.
    for (const bool riding : {false, true}) {
        delivery::Delivering e;
        e.on_road = false;
        StubDrive s;
        delivery::step_delivery(e, driven_car(), false, {20, kGround, 0}, glm::vec3(0, 0, 5), east_west(),
                                seen_from(player, riding), 0.1f, s);
        ASSERT_EQ(s.calls.size(), 1u);
        EXPECT_NEAR(s.calls[0].x, riding ? 6.5f : 4.5f, 1e-5f);
        EXPECT_NEAR(s.calls[0].z, 6.0f, 1e-5f);
        EXPECT_EQ(s.calls[0].top, 11.0f);
        EXPECT_EQ(s.calls[0].stop, 3.0f);
    }
}

TEST(DeliveryTrip, ArrivesWhenTheAutopilotSaysSoOrWhenStoppedCloseForLong) {
    const glm::vec3 player{0, kGround, 0};
    delivery::Delivering d;
    d.on_road = false;
    StubDrive arrive;
    arrive.arrive = true;
    EXPECT_EQ(delivery::step_delivery(d, driven_car(), false, {0, kGround, -30}, glm::vec3(0), east_west(),
                                      seen_from(player), 0.1f, arrive),
              delivery::DriveStep::Arrived);

    struct Case {
        float distance;
        delivery::DriveStep after;
    };
    for (const Case& c : {Case{10.0f, delivery::DriveStep::Arrived}, Case{13.0f, delivery::DriveStep::Driving}}) {
        delivery::Delivering e;
        e.on_road = false;
        StubDrive s;
        const glm::vec3 at{0, kGround, -c.distance};
        // Half a second a frame at a standstill: 1 s is not yet over 1.2 s.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(delivery::step_delivery(e, driven_car(), false, at, glm::vec3(0), east_west(), seen_from(player),
                                              0.5f, s),
                      delivery::DriveStep::Driving);
        EXPECT_EQ(
            delivery::step_delivery(e, driven_car(), false, at, glm::vec3(0), east_west(), seen_from(player), 0.5f, s),
            c.after)
            << c.distance << " m";
    }
}

TEST(DeliveryTrip, TheDriverGivesUpWhenThePlayerGetsInOrTheCarIsTakenOrWrecked) {
    struct Case {
        bool inside;
        std::uint8_t controller;
        bool wrecked;
    };
    for (const Case& c : {Case{true, vehicles::kNonPlayer, false}, Case{false, vehicles::kPlayer, false},
                          Case{false, vehicles::kNobody, false}, Case{false, vehicles::kNonPlayer, true}}) {
        vehicles::Vehicle v = driven_car();
        v.controller = c.controller;
        v.wrecked = c.wrecked;
        delivery::Delivering d;
        StubDrive s;
        s.arrive = true;
        EXPECT_EQ(delivery::step_delivery(d, v, c.inside, {0, kGround, -5}, glm::vec3(0), east_west(),
                                          seen_from(kPlayer), 0.1f, s),
                  delivery::DriveStep::Ended);
        EXPECT_TRUE(s.calls.empty());
        EXPECT_EQ(d.age, 0.0f);
    }
}

TEST(DeliveryTrip, AStuckOrLateDeliveryAsksForOneFreshSpotAwayFromThePlayer) {
    struct Case {
        float distance, speed, dt;
        int frames;
        bool replaced;
        bool asks;
    };
    // Stuck over 7 s, or older than 75 s, more than 20 m away, and only the once.
    for (const Case& c : {Case{50, 0, 1.0f, 8, false, true}, Case{50, 0, 1.0f, 7, false, false},
                          Case{50, 5, 10.0f, 8, false, true}, Case{50, 5, 10.0f, 7, false, false},
                          Case{19, 0, 1.0f, 20, false, false}, Case{50, 0, 1.0f, 100, true, false}}) {
        delivery::Delivering d;
        d.on_road = false;
        d.replaced = c.replaced;
        StubDrive s;
        bool asked = false;
        for (int i = 0; i < c.frames; ++i)
            asked = asked || delivery::step_delivery(d, driven_car(), false, {0, kGround, -c.distance},
                                                     glm::vec3(0, 0, -c.speed), east_west(), seen_from(kPlayer), c.dt,
                                                     s) == delivery::DriveStep::Replace;
        EXPECT_EQ(asked, c.asks) << c.distance << " m, " << c.speed << " m/s, " << c.frames << " frames";
        if (asked) {
            EXPECT_EQ(d.stuck, 0.0f);
        }
    }
}

TEST(DeliveryTrip, AWedgedDeliveryIsHandedOverWhereItStandsWhenNoFreshSpotCanHelp) {
    struct Case {
        float distance, speed;
        bool replaced;
        int arrives_on;  // the 1 s frame it is handed over on; 0: never in 100
    };
    // Too near for a fresh spot, or the one already spent: over 7 s at a standstill does it. A
    // car that still rolls, or one the re-placement can still move, drives on.
    for (const Case& c : {Case{15, 0, false, 8}, Case{19.5f, 0, false, 8}, Case{50, 0, true, 8},
                          Case{300, 0, true, 8}, Case{15, 5, false, 0}, Case{50, 5, true, 0}}) {
        delivery::Delivering d;
        d.on_road = false;
        d.replaced = c.replaced;
        StubDrive s;
        int arrived = 0;
        for (int i = 1; i <= 100 && !arrived; ++i) {
            const delivery::DriveStep step =
                delivery::step_delivery(d, driven_car(), false, {0, kGround, -c.distance}, glm::vec3(0, 0, -c.speed),
                                        east_west(), seen_from(kPlayer), 1.0f, s);
            EXPECT_NE(step, delivery::DriveStep::Replace) << c.distance << " m";
            if (step == delivery::DriveStep::Arrived) arrived = i;
        }
        EXPECT_EQ(arrived, c.arrives_on) << c.distance << " m, " << c.speed << " m/s, replaced " << c.replaced;
    }
}

TEST(DeliveryTrip, AFreshSpotIsTheBestFreeSampleNearTheRoad) {
    eng::PhysicsWorld physics;
    const glm::vec3 player{0, kGround, 10};
    const glm::vec3 half{1.0f, 0.7f, 2.2f};
    const Entity car{7, 0};
    // The van itself stands on the best sample: its own body is no obstacle.
    physics.add_body(car, test::static_box({-30, kGround + 1.4f, 0}, 2.0f * half));
    physics.step(1.0f / 64.0f, 1);
    std::optional<delivery::Replacement> r =
        delivery::find_replacement(east_west(), player, {0, -1}, half, car, physics);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->road, 0u);
    EXPECT_NEAR(r->point.x, -30.0f, 1e-3f) << "the nearest, first of a tie";
    EXPECT_NEAR(front_of(r->yaw).x, 1.0f, 1e-5f) << "headed along the road toward the player";

    // Something parked there: the next best.
    physics.add_body(Entity{8, 0}, test::static_box({-30, kGround + 1.0f, 0}, {2, 2, 4}));
    physics.step(1.0f / 64.0f, 1);
    r = delivery::find_replacement(east_west(), player, {0, -1}, half, car, physics);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->point.x, 30.0f, 1e-3f);
    EXPECT_NEAR(front_of(r->yaw).x, -1.0f, 1e-5f);

    // Only samples 20 to 70 m off count.
    EXPECT_FALSE(delivery::find_replacement(east_west(), {0, kGround, 75}, {0, -1}, half, car, physics));
    delivery::Delivering d;
    d.on_road = false;
    delivery::take_replacement(d, *r);
    EXPECT_TRUE(d.on_road && d.replaced);
}

// ---------------------------------------------------------------- the hand-over

TEST(DeliveryHandOver, OneVehicleAlwaysGetsTheSameDriverAndLine) {
    const std::uint64_t bits = Entity{42, 3}.bits();
    const delivery::HandOverDraw a = delivery::hand_over_draw(bits), b = delivery::hand_over_draw(bits);
    EXPECT_EQ(a.look, b.look);
    EXPECT_EQ(a.yaw, b.yaw);
    EXPECT_EQ(a.line, b.line);
    EXPECT_GE(a.yaw, 0.0f);
    EXPECT_LT(a.yaw, 2.0f * std::numbers::pi_v<float>);
    bool lines_differ = false;
    for (std::uint32_t i = 0; i < 16; ++i) {
        const delivery::HandOverDraw d = delivery::hand_over_draw(Entity{i, 0}.bits());
        ASSERT_LT(d.line, delivery::kDriverLines.size());
        lines_differ = lines_differ || d.line != a.line;
    }
    EXPECT_TRUE(lines_differ);
}

TEST(DeliveryHandOver, TheDriverStepsOutOnTheLeftAndWalksAwayFromThePlayer) {
    const glm::vec3 spot = delivery::driver_spot(placed_turned({10, 5, 0}), 1.0f);
    EXPECT_NEAR(spot.x, 7.9f, 1e-5f);
    EXPECT_NEAR(spot.y, 5.9f, 1e-5f);
    // Turned a quarter left, the car's -X side faces +z.
    const glm::vec3 turned = delivery::driver_spot(
        placed_turned({0, 0, 0}, glm::angleAxis(std::numbers::pi_v<float> / 2, glm::vec3(0, 1, 0))), 1.0f);
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 2.1f, 1e-5f);

    const glm::vec2 away = delivery::driver_destination({3, 0, 4}, {0, 0, 0});
    EXPECT_NEAR(away.x, 21.0f, 1e-4f);
    EXPECT_NEAR(away.y, 28.0f, 1e-4f);
    const glm::vec2 east = delivery::driver_destination({3, 1, 4}, {3, 0, 4});
    EXPECT_NEAR(east.x, 33.0f, 1e-4f);
    EXPECT_NEAR(east.y, 4.0f, 1e-4f);
}

TEST(DeliveryHandOver, TheLabelStaysOnScreenAndHidesBehindTheCamera) {
    struct Case {
        std::optional<glm::vec2> projected;
        glm::vec2 viewport;
        std::optional<glm::vec2> corner;
    };
    const glm::vec2 size{100, 20};
    for (const Case& c :
         {Case{glm::vec2(800, 400), {1600, 900}, glm::vec2(750, 376)},
          Case{glm::vec2(-300, -50), {1600, 900}, glm::vec2(8, 8)},
          Case{glm::vec2(1590, 2000), {1600, 900}, glm::vec2(1492, 872)},
          Case{glm::vec2(40, 40), {60, 20}, glm::vec2(8, 8)}, Case{std::nullopt, {1600, 900}, std::nullopt}}) {
        const std::optional<glm::vec2> got = delivery::label_corner(c.projected, size, c.viewport);
        ASSERT_EQ(got.has_value(), c.corner.has_value());
        if (got) {
            EXPECT_NEAR(got->x, c.corner->x, 1e-4f);
            EXPECT_NEAR(got->y, c.corner->y, 1e-4f);
        }
    }
}

TEST(DeliveryHandOver, TheBeamStandsUprightAndShrinksClose) {
    const glm::quat rolled = glm::angleAxis(2.5f, glm::normalize(glm::vec3(0.3f, 0.2f, 1.0f)));
    const delivery::BeamPose far = delivery::beam_pose(rolled, 20.0f, 0.5f);
    const glm::vec3 up = rolled * (far.rotation * glm::vec3(0, 1, 0));
    EXPECT_NEAR(up.y, 1.0f, 1e-5f) << "upright in the world on a rolled car";
    EXPECT_NEAR(far.scale, 1.0f + 0.08f * std::sin(2.0f), 1e-6f);
    EXPECT_EQ(delivery::beam_pose(rolled, 6.9f, 0.5f).scale, 0.001f);

    // It rises from the vehicle's origin to 44 m, fading out toward the top.
    const eng::Mesh beam = delivery::beam_mesh();
    ASSERT_TRUE(beam.aabb());
    EXPECT_NEAR(beam.aabb()->min.y, 0.0f, 1e-4f);
    EXPECT_NEAR(beam.aabb()->max.y, 44.0f, 1e-4f);
    ASSERT_FALSE(beam.colors.empty());
    for (std::size_t i = 0; i < beam.positions.size(); ++i)
        EXPECT_EQ(beam.colors[i].a, beam.positions[i].y > 22.0f ? 0.0f : 1.0f);
    const eng::StandardMaterial glow = delivery::beam_material();
    EXPECT_EQ(glow.alpha_mode, eng::AlphaMode::Add);
}

// ---------------------------------------------------------------- in a small world

namespace {

// The delivery plugin with the vehicles, physics and people it needs, on a flat island with one
// long road, the player on foot at the origin and a camera behind them looking north.
struct DeliveryWorld : test::HeadlessApp {
    test::TestCharacterAssets people;
    Entity body;
    Entity camera;

    DeliveryWorld() : HeadlessApp(std::chrono::milliseconds(50)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        collect<common::Notify>().collect<npc::Say>().collect<common::PlaySfx>();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(island(1e6f, {street({-10, 0}, {-10, -400})}));
        insert_resource(people.set);
        add_plugins(vehicles::VehiclePlugin{}, delivery::DeliveryPlugin{});
        body = world().spawn(eng::Transform::from_xyz(0, kGround + 1, 0));
        camera = world().spawn(eng::Transform::from_xyz(0, kGround + 4, 6).looking_at(glm::vec3(0, kGround + 2, -10)),
                               eng::Camera{}, eng::Perspective{}, common::MainCamera{});
        player::PlayerState state;
        state.body = body;
        insert_resource(state);
        frames(1);
    }

    void order(std::uint8_t kind) { world().write_message(delivery::OrderVehicle{kind}); }
    std::vector<common::Notify>& notices() { return collected<common::Notify>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    std::vector<Entity> vehicles_of(VehicleKind kind) {
        std::vector<Entity> out;
        for (auto [e, v] : world().query<Entity, const vehicles::Vehicle&>())
            if (v.kind == kind) out.push_back(e);
        return out;
    }
};

}  // namespace

TEST(DeliveryOrders, TheHelicopterIsSetDownBesideThePlayerAtOnce) {
    DeliveryWorld app;
    app.order(28);
    app.frames(2);
    const std::vector<Entity> helis = app.vehicles_of(VehicleKind::Helicopter);
    ASSERT_EQ(helis.size(), 1u);
    EXPECT_FALSE(app.world().has<delivery::Delivering>(helis[0]));
    const glm::vec3 at = app.world().get<eng::Transform>(helis[0])->translation;
    EXPECT_NEAR(at.x, 20.0f, 0.5f);
    EXPECT_NEAR(at.z, 0.0f, 0.5f);
    ASSERT_EQ(app.notices().size(), 1u);
    EXPECT_EQ(app.notices()[0].text,
              "Your helicopter's been set down beside you. By another helicopter. It's left now. Don't ask.");
    EXPECT_FALSE(app.world().resource<delivery::Inbound>()->active);
}

TEST(DeliveryOrders, TwoOrdersInAFrameGiveTwoVehiclesAndTwoNotices) {
    DeliveryWorld app;
    app.order(5);
    app.order(0);
    app.frames(1);
    const std::vector<Entity> cars = app.vehicles_of(VehicleKind::Supercar);
    const std::vector<Entity> trucks = app.vehicles_of(VehicleKind::PickupTruck);
    ASSERT_EQ(cars.size(), 1u);
    ASSERT_EQ(trucks.size(), 1u);
    for (const Entity e : {cars[0], trucks[0]}) {
        EXPECT_TRUE(app.world().has<delivery::Delivering>(e));
        EXPECT_EQ(app.world().get<vehicles::Vehicle>(e)->controller, vehicles::kNonPlayer);
    }
    ASSERT_EQ(app.notices().size(), 2u);
    EXPECT_EQ(app.notices()[0].text, "Your Legally Distinct Supercar is on its way. Look out for it.");
    EXPECT_EQ(app.notices()[1].text, "Your Pickup Truck of Destiny is on its way. Look out for it.");
    EXPECT_EQ(app.notices()[0].kind, 2);
}

TEST(DeliveryOrders, AnOrderWaitsWhileThePlayerIsNowhereAndABadKindIsDropped) {
    DeliveryWorld app;
    // Riding something that has no place in the world.
    struct Unseen {};
    const Entity unseen = app.world().spawn(Unseen{});
    app.player().body.reset();
    app.player().vehicle = unseen;
    app.order(5);
    app.order(200);
    app.frames(3);
    EXPECT_TRUE(app.vehicles_of(VehicleKind::Supercar).empty());
    EXPECT_TRUE(app.notices().empty());

    app.player().vehicle.reset();
    app.player().body = app.body;
    app.frames(1);
    EXPECT_EQ(app.vehicles_of(VehicleKind::Supercar).size(), 1u) << "paid for, so served once the player is back";
    ASSERT_EQ(app.notices().size(), 1u) << "the bad byte brings nothing";
    app.frames(2);
    EXPECT_EQ(app.vehicles_of(VehicleKind::Supercar).size(), 1u) << "served only once";
}

TEST(DeliveryOrders, ArrivalHandsOverWithDriverLineNoticeBeamAndLabel) {
    DeliveryWorld app;
    vehicles::Vehicle v = driven_car();
    v.kind = VehicleKind::Supercar;
    delivery::Delivering d;
    d.on_road = false;
    // Standing 8 m off for over 1.2 s counts as arrived.
    const Entity car = app.world().spawn(std::move(v), vehicles::VehicleInput{}, d, eng::LinearVelocity{},
                                         eng::Transform::from_xyz(0, kGround + 0.7f, -8), eng::Visibility{});
    app.frames(30);
    EXPECT_FALSE(app.world().has<delivery::Delivering>(car));
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(car)->controller, vehicles::kNobody);
    EXPECT_TRUE(app.world().get<vehicles::VehicleInput>(car)->handbrake);
    EXPECT_EQ(app.player().last_vehicle, car);
    const delivery::HandOverDraw draw = delivery::hand_over_draw(car.bits());
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].text, delivery::kDriverLines[draw.line]);
    const npc::Pedestrian* walker = app.world().get<npc::Pedestrian>(app.collected<npc::Say>()[0].speaker);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->roam_radius, 40.0f);
    EXPECT_EQ(walker->wander_timer, 8.0f);
    ASSERT_EQ(app.notices().size(), 1u);
    EXPECT_EQ(app.notices()[0].text, "YOUR LEGALLY DISTINCT SUPERCAR IS HERE");
    EXPECT_EQ(app.notices()[0].kind, 1);
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Success);

    const delivery::Highlight* h = app.world().get<delivery::Highlight>(car);
    ASSERT_NE(h, nullptr);
    const Entity beam = h->beam, label = h->label;
    EXPECT_EQ(app.world().get<eng::ChildOf>(beam)->parent, car);
    EXPECT_TRUE(app.world().has<eng::Mesh3d>(beam));
    const eng::Children* text = app.world().get<eng::Children>(label);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(app.world().get<ui::Text>(*text->begin())->text, "v  YOUR LEGALLY DISTINCT SUPERCAR");

    // The player gets in: the marks go.
    app.player().body.reset();
    app.player().vehicle = car;
    app.frames(1);
    EXPECT_FALSE(app.world().has<delivery::Highlight>(car));
    EXPECT_FALSE(app.world().alive(beam));
    EXPECT_FALSE(app.world().alive(label));
}

TEST(DeliveryOrders, AWedgedCarWithNoFreeRoadNearThePlayerIsHandedOverWhereItStands) {
    DeliveryWorld app;
    // Open country: the one road lies 210 m off, so no fresh spot is to be had.
    app.world().get_mut<eng::Transform>(app.body)->translation = {200, kGround + 1, 0};
    vehicles::Vehicle v = driven_car();
    v.kind = VehicleKind::PickupTruck;
    delivery::Delivering d;
    d.on_road = false;
    const glm::vec3 wedged{200, kGround + 0.7f, -40};
    const Entity car = app.world().spawn(std::move(v), vehicles::VehicleInput{}, d, eng::LinearVelocity{},
                                         eng::Transform::from_translation(wedged), eng::Visibility{});
    app.frames(130);  // 6.5 s at a standstill
    EXPECT_TRUE(app.world().has<delivery::Delivering>(car)) << "still trying";
    app.frames(20);
    EXPECT_FALSE(app.world().has<delivery::Delivering>(car));
    EXPECT_TRUE(app.world().has<delivery::Highlight>(car)) << "marked where it stands";
    EXPECT_EQ(app.player().last_vehicle, car);
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(car)->controller, vehicles::kNobody);
    EXPECT_LT(glm::distance(app.world().get<eng::Transform>(car)->translation, wedged), 0.01f) << "not moved";
    ASSERT_FALSE(app.notices().empty());
    EXPECT_EQ(app.notices().back().text, "YOUR PICKUP TRUCK OF DESTINY IS HERE");
}

TEST(DeliveryOrders, TheMarksGoAfterThirtySeconds) {
    DeliveryWorld app;
    const Entity car = app.world().spawn(eng::Transform::from_xyz(0, kGround, -20));
    const Entity beam = app.world().spawn(eng::Transform{}, eng::ChildOf{car});
    const Entity label = app.world().spawn(ui::Node{}, delivery::HighlightLabel{});
    app.world().insert(car, delivery::Highlight{beam, label, 29.9f});
    app.frames(1);
    EXPECT_TRUE(app.world().has<delivery::Highlight>(car));
    EXPECT_NEAR(app.world().get<eng::Transform>(beam)->scale.x, 1.0f + 0.08f * std::sin(4.0f * 29.95f), 1e-3f);
    app.frames(2);
    EXPECT_FALSE(app.world().has<delivery::Highlight>(car));
    EXPECT_FALSE(app.world().alive(beam) || app.world().alive(label));
}

// ---------------------------------------------------------------- the inbound chip

TEST(DeliveryInbound, TheChipCountsTheDeliveryDownAndWritesOnlyChanges) {
    DeliveryWorld app;
    struct Writes {
        int chips = 0, texts = 0;
    };
    app.init_resource<Writes>();
    app.add_systems(
        eng::Last,
        eng::system("count_writes",
                    [](eng::ResMut<Writes> w,
                       eng::Query<eng::Entity, eng::Changed<ui::Node>, eng::With<delivery::InboundChip>> chips,
                       eng::Query<eng::Entity, eng::Changed<ui::Text>, eng::With<delivery::InboundText>> texts) {
                        w->chips += static_cast<int>(chips.count());
                        w->texts += static_cast<int>(texts.count());
                    }));
    app.world().spawn(ui::Node{}, hud::HudColumn{});
    app.frames(3);
    const auto chip = [&] {
        for (const ui::Node& n : app.world().query<const ui::Node&, eng::With<delivery::InboundChip>>())
            return n.display;
        return ui::Display::Flex;
    };
    const auto text = [&] {
        for (const ui::Text& t : app.world().query<const ui::Text&, eng::With<delivery::InboundText>>()) return t.text;
        return std::string("none");
    };
    EXPECT_EQ(chip(), ui::Display::None);
    const delivery::Inbound& in = *app.world().resource<delivery::Inbound>();
    EXPECT_FALSE(in.active);
    EXPECT_TRUE(in.name.empty());
    *app.world().resource_mut<Writes>() = {};
    app.frames(3);
    EXPECT_EQ(app.world().resource<Writes>()->chips, 0) << "nothing changes, nothing is written";

    // A supercar parked 123.6 m off that the driver cannot move.
    vehicles::Vehicle v = driven_car();
    v.kind = VehicleKind::Supercar;
    delivery::Delivering d;
    d.on_road = false;
    const Entity car = app.world().spawn(std::move(v), vehicles::VehicleInput{}, d, eng::LinearVelocity{},
                                         eng::Transform::from_xyz(0, kGround + 1, -123.6f));
    app.frames(2);
    EXPECT_EQ(chip(), ui::Display::Flex);
    EXPECT_EQ(text(), "YOUR LEGALLY DISTINCT SUPERCAR IS ON ITS WAY  124 m");
    EXPECT_TRUE(in.active);
    EXPECT_EQ(in.name, "LEGALLY DISTINCT SUPERCAR");
    *app.world().resource_mut<Writes>() = {};
    app.frames(3);
    EXPECT_EQ(app.world().resource<Writes>()->chips, 0);
    EXPECT_EQ(app.world().resource<Writes>()->texts, 0);

    app.world().remove<delivery::Delivering>(car);
    app.frames(1);
    EXPECT_EQ(chip(), ui::Display::None);
    EXPECT_FALSE(in.active);
    EXPECT_TRUE(in.name.empty());
    EXPECT_EQ(text(), "YOUR LEGALLY DISTINCT SUPERCAR IS ON ITS WAY  124 m") << "the last distance stays";

    app.order(28);
    app.frames(2);
    EXPECT_EQ(chip(), ui::Display::None) << "the helicopter is never on its way";
}
