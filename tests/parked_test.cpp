// Parked cars: who parks where, which cars, and which ones go, on real physics with streets of
// our own around a player standing at the origin.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "noise/noise.h"
#include "parked/parked.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/roads.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"
#include "worldgen/queries.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

// An eighth of a second a frame: the cycles' timing stays exact and the physics takes eight
// steps a frame.
constexpr eng::Duration kFrame{125'000'000};
constexpr int kFramesPerSecond = 8;
constexpr float kFloorHalf = 1000.0f;

// A street along +X at distance `z` from the player, pavement on.
worldgen::Road street(float z, float from_x, float length) {
    return test::road({{from_x, 0.0f, z}, {from_x + length, 0.0f, z}}, 4.0f, true);
}

struct ParkWorld : test::HeadlessApp {
    explicit ParkWorld(std::vector<worldgen::Road> roads, std::uint64_t seed = 1337) : HeadlessApp(kFrame) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{}, parked::ParkedPlugin{});
        worldgen::IslandLayout layout;
        layout.roads = std::move(roads);
        layout.seed = seed;
        insert_resource(std::move(layout));
        world().spawn(eng::Collider::heightfield(std::vector<float>(65 * 65, 0.0f), 65, 65,
                                                 {2 * kFloorHalf, 1, 2 * kFloorHalf}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, 0, 0));
        body = world().spawn(eng::Transform::from_xyz(0, 1, 0));
        player::PlayerState state;
        state.body = body;
        insert_resource(state);
        frames(1);
    }

    parked::ParkedCars& cars() { return *world().resource_mut<parked::ParkedCars>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    // Runs up to the next cycle and through it.
    void cycle() {
        while (cars().timer > 1.0f / kFramesPerSecond) frames(1);
        frames(1);
    }
    void look(glm::vec3 from, glm::vec3 at) {
        world().spawn(eng::Transform::from_translation(from).looking_at(at), common::MainCamera{});
    }
    Entity park(VehicleKind kind, glm::vec3 at, std::uint8_t controller = vehicles::kNobody) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity car = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                                   *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                   *world().resource_mut<eng::Assets<eng::StandardMaterial>>(), kind,
                                                   at, 0.0f, std::nullopt, controller, 3);
        commands.entity(car).insert(parked::Parked{});
        queue.apply(world());
        return car;
    }
    std::vector<Entity> parked_cars() {
        std::vector<Entity> out;
        world().query<Entity, eng::With<parked::Parked>>().each([&](Entity e) { out.push_back(e); });
        return out;
    }
    void clear_cars() {
        for (Entity e : parked_cars()) world().despawn(e);
    }
    const vehicles::Vehicle& vehicle(Entity e) { return *world().get<vehicles::Vehicle>(e); }
    glm::vec3 position(Entity e) { return world().get<eng::Transform>(e)->translation; }
    glm::vec3 facing(Entity e) { return world().get<eng::Transform>(e)->rotation * glm::vec3(0, 0, -1); }

    Entity body;
};

struct Car {
    VehicleKind kind;
    glm::vec4 paint;
    glm::vec3 at;
    glm::vec3 facing;
};

std::optional<Car> the_car(ParkWorld& app) {
    const std::vector<Entity> cars = app.parked_cars();
    if (cars.size() != 1) return std::nullopt;
    return Car{app.vehicle(cars[0]).kind, app.vehicle(cars[0]).paint, app.position(cars[0]), app.facing(cars[0])};
}

TEST(Parked, TheFirstCycleRunsTwoSecondsInThenOneEverySecond) {
    ParkWorld app({street(150.0f, -200.0f, 400.0f)});
    app.frames(2 * kFramesPerSecond - 2);
    EXPECT_EQ(app.cars().spawned, 0u);
    EXPECT_TRUE(app.parked_cars().empty());
    app.frames(1);
    EXPECT_EQ(app.cars().spawned, 1u);
    EXPECT_EQ(app.parked_cars().size(), 1u) << "a long street far enough away takes a car at once";
    app.frames(kFramesPerSecond - 1);
    EXPECT_EQ(app.cars().spawned, 1u);
    app.frames(1);
    EXPECT_EQ(app.cars().spawned, 2u);
}

TEST(Parked, TheSameSeedAndCycleParkTheSameCar) {
    const std::vector<worldgen::Road> roads{street(150.0f, -250.0f, 500.0f), street(-180.0f, -250.0f, 500.0f)};
    const auto park_once = [&](std::uint64_t seed, std::uint64_t cycle) {
        ParkWorld app(roads, seed);
        app.cars().spawned = cycle;
        app.cycle();
        return the_car(app);
    };
    const std::optional<Car> a = park_once(1337, 40), b = park_once(1337, 40);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->kind, b->kind);
    EXPECT_EQ(a->paint, b->paint);
    EXPECT_EQ(a->at, b->at);
    EXPECT_EQ(a->facing, b->facing);
    // Another seed or another cycle chooses afresh.
    const std::optional<Car> c = park_once(1338, 40), d = park_once(1337, 41);
    ASSERT_TRUE(c && d);
    EXPECT_NE(a->at, c->at);
    EXPECT_NE(a->at, d->at);
}

// Ten usable cars near the player: the cycle only clears away the far ones, and parks nothing.
TEST(Parked, WithTenUsableCarsNearACycleOnlyCleansUp) {
    ParkWorld app({street(150.0f, -250.0f, 500.0f)});
    for (int i = 0; i < 10; ++i) app.park(VehicleKind::BeigeSedan, {-200.0f + 40.0f * float(i), 1.2f, 100.0f});
    const Entity far = app.park(VehicleKind::Hatchback, {0.0f, 1.2f, 600.0f});
    app.cycle();
    EXPECT_FALSE(app.world().alive(far));
    EXPECT_EQ(app.parked_cars().size(), 10u);
    EXPECT_EQ(app.cars().spawned, 0u) << "no parking cycle ran";
}

// Cars the player took, or wrecks, are no longer usable: the cycle parks another. The
// player's car is kept however far away it is.
TEST(Parked, TakenAndWreckedCarsDoNotCountAndATakenCarIsKept) {
    ParkWorld app({street(150.0f, -250.0f, 500.0f)});
    // Nine usable: either of the other two counted would make ten.
    for (int i = 0; i < 9; ++i) app.park(VehicleKind::BeigeSedan, {-200.0f + 40.0f * float(i), 1.2f, 100.0f});
    const Entity wreck = app.park(VehicleKind::BeigeSedan, {180.0f, 1.2f, 100.0f});
    app.world().get_mut<vehicles::Vehicle>(wreck)->wrecked = true;
    const Entity taken = app.park(VehicleKind::Supercar, {0.0f, 1.2f, 900.0f}, vehicles::kPlayer);
    app.player().last_vehicle = taken;
    app.cycle();
    EXPECT_TRUE(app.world().alive(taken));
    EXPECT_TRUE(app.world().alive(wreck));
    EXPECT_EQ(app.cars().spawned, 1u);
    EXPECT_EQ(app.parked_cars().size(), 12u) << "one more was parked";
}

TEST(Parked, OnlyStreetsWithAPavementLongerThanThirtyMetresTakeCars) {
    const struct {
        float length;
        bool pavement;
        bool parkable;
    } cases[] = {{30.0f, true, false}, {31.0f, true, true}, {400.0f, false, false}, {0.0f, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        worldgen::Road r = street(0.0f, 0.0f, c.length);
        r.has_pavement = c.pavement ? 1 : 0;
        EXPECT_EQ(parked::parkable(r), c.parkable);
    }
    // A 30 m street gets nothing, cycle after cycle.
    ParkWorld exact({street(150.0f, -15.0f, 30.0f)});
    for (int i = 0; i < 5; ++i) exact.cycle();
    EXPECT_EQ(exact.cars().spawned, 5u);
    EXPECT_TRUE(exact.parked_cars().empty());
}

// On a 31 m street the spots lie 8 to 23 m along it, at either kerb, each car facing the way
// traffic goes on its side: along the street on the right, against it on the left.
TEST(Parked, CarsStandAwayFromTheEndsFacingTheirKerbsTraffic) {
    const glm::vec3 start(-15.0f, 0.0f, 150.0f);
    ParkWorld app({test::road({start, start + glm::vec3(31.0f, 0.0f, 0.0f)}, 4.0f, true)});
    int parked = 0, left = 0;
    for (int i = 0; i < 24; ++i) {
        app.cycle();
        const std::optional<Car> car = the_car(app);
        if (!car) continue;
        ++parked;
        const float along = car->at.x - start.x;
        EXPECT_GE(along, 8.0f - 1e-3f);
        EXPECT_LE(along, 23.0f + 1e-3f);
        const float across = car->at.z - start.z;  // the street runs along +X: its right is +Z
        EXPECT_NEAR(std::abs(across), 4.0f - 1.15f, 1e-3f);
        EXPECT_NEAR(car->facing.x, across > 0.0f ? 1.0f : -1.0f, 1e-4f);
        EXPECT_NEAR(car->at.y, 1.2f, 1e-3f) << "1.2 m over the ground the probe found";
        left += across < 0.0f ? 1 : 0;
        app.clear_cars();
    }
    EXPECT_GT(parked, 12);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, parked);
}

TEST(Parked, TheKerbSpotIsBesideTheStreetPointFacingItsTraffic) {
    const glm::vec3 at(10.0f, 2.0f, -5.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        glm::vec3 dir;
        float half_width;
        float side;
        std::optional<glm::vec2> xz;
        glm::vec2 facing;
    } cases[] = {
        {{1, 0, 0}, 4.0f, 1.0f, glm::vec2(10.0f, -2.15f), {1, 0}},    // right of +X is +Z
        {{1, 0, 0}, 4.0f, -1.0f, glm::vec2(10.0f, -7.85f), {-1, 0}},  // the left kerb faces back
        {{0, 0, -1}, 4.0f, 1.0f, glm::vec2(12.85f, -5.0f), {0, -1}},
        {{0, 0, -1}, 2.0f, 1.0f, glm::vec2(11.4f, -5.0f), {0, -1}},  // a narrow street keeps 1.4 m
        {{2, 0.5f, 0}, 4.0f, 1.0f, glm::vec2(10.0f, -2.15f), {1, 0}},  // a climbing, unnormalised direction
        {{0, 1, 0}, 4.0f, 1.0f, std::nullopt, {}},                     // straight up: no way along
        {{nan, 0, 0}, 4.0f, 1.0f, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dir.x << "," << c.dir.y << "," << c.dir.z << " side " << c.side);
        const std::optional<parked::KerbSpot> spot = parked::kerb_spot(at, c.dir, c.half_width, c.side);
        ASSERT_EQ(spot.has_value(), c.xz.has_value());
        if (!spot) continue;
        EXPECT_NEAR(spot->xz.x, c.xz->x, 1e-4f);
        EXPECT_NEAR(spot->xz.y, c.xz->y, 1e-4f);
        const glm::vec3 forward = glm::angleAxis(spot->yaw, glm::vec3(0, 1, 0)) * glm::vec3(0, 0, -1);
        EXPECT_NEAR(forward.x, c.facing.x, 1e-5f);
        EXPECT_NEAR(forward.z, c.facing.y, 1e-5f);
    }
}

TEST(Parked, SpotsAheadOfTheCameraAndNearAreHidden) {
    const glm::vec3 eye(0.0f, 5.0f, 0.0f), forward(0.0f, 0.0f, -1.0f);
    const struct {
        glm::vec3 spot;
        float reach;
        bool hidden;
    } cases[] = {
        {{0, 5, -150}, 150.0f, true},    // straight ahead
        {{0, 5, 150}, 150.0f, false},    // behind
        {{0, 5, -230}, 219.9f, true},
        {{0, 5, -230}, 220.0f, false},   // far enough to be let through
        {{100, 5, -40}, 110.0f, false},  // off to the side: cosine 0.37
        {{100, 5, -60}, 120.0f, true},   // cosine 0.51
        {{0, 5, 0}, 50.0f, false},       // on the camera: no direction to test
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spot.x << "," << c.spot.z << " at " << c.reach);
        EXPECT_EQ(parked::in_view(eye, forward, c.spot, c.reach), c.hidden);
    }
    // A camera looking at the only street hides it; looking away, the street takes cars.
    const std::vector<worldgen::Road> roads{street(-150.0f, -60.0f, 120.0f)};
    ParkWorld watched(roads);
    watched.look({0.0f, 2.0f, 0.0f}, {0.0f, 2.0f, -150.0f});
    for (int i = 0; i < 6; ++i) watched.cycle();
    EXPECT_TRUE(watched.parked_cars().empty());
    ParkWorld unwatched(roads);
    unwatched.look({0.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 150.0f});
    for (int i = 0; i < 6; ++i) unwatched.cycle();
    EXPECT_FALSE(unwatched.parked_cars().empty());
}

// The share of each kind over many cycles' generators, per region.
TEST(Parked, EachRegionParksItsOwnCarsInTheirShares) {
    constexpr int kDraws = 40000;
    const struct {
        float x;
        VehicleKind kind;
        double share;
    } cases[] = {
        {6000.0f, VehicleKind::CarCaravan, 0.225},  {6000.0f, VehicleKind::SnowBrick, 0.225},
        {6000.0f, VehicleKind::BeigeSedan, 0.165},  {4000.0f, VehicleKind::Snowmobile, 0.18},
        {4000.0f, VehicleKind::SnowBrick, 0.42},    {4000.0f, VehicleKind::Hatchback, 0.104},
        {5120.0f, VehicleKind::Snowmobile, 0.18},   {5120.0f, VehicleKind::CarCaravan, 0.0},
        {3072.0f, VehicleKind::SnowBrick, 0.0},     {0.0f, VehicleKind::BeigeSedan, 0.30},
        {0.0f, VehicleKind::Hatchback, 0.26},       {0.0f, VehicleKind::PickupTruck, 0.14},
        {0.0f, VehicleKind::DeliveryVan, 0.10},     {0.0f, VehicleKind::Supercar, 0.06},
        {0.0f, VehicleKind::NotATaxi, 0.04},        {0.0f, VehicleKind::IceCreamVan, 0.03},
        {0.0f, VehicleKind::WienerMobile, 0.03},    {0.0f, VehicleKind::Limo, 0.02},
        {0.0f, VehicleKind::PoliceCruiser, 0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " kind " << int(c.kind));
        int hits = 0;
        for (int i = 0; i < kDraws; ++i) {
            SplitMix64 rng{std::uint64_t(i) * 4099u ^ 0x9E3779B97F4A70B0ull};
            hits += parked::choose_car(rng, c.x).kind == c.kind ? 1 : 0;
        }
        EXPECT_NEAR(double(hits) / kDraws, c.share, 0.01);
    }
}

// Everyday cars and snow bricks get the parked-car palette; the others their own colours.
TEST(Parked, OnlyEverydayCarsAndSnowBricksArePainted) {
    std::map<VehicleKind, int> painted, plain;
    for (int i = 0; i < 4000; ++i) {
        SplitMix64 rng{std::uint64_t(i) * 0x51ED27u};
        for (float x : {0.0f, 4000.0f, 6000.0f}) {
            const parked::CarChoice car = parked::choose_car(rng, x);
            ++(car.paint ? painted : plain)[car.kind];
        }
    }
    for (VehicleKind k : {VehicleKind::BeigeSedan, VehicleKind::Hatchback, VehicleKind::PickupTruck,
                          VehicleKind::DeliveryVan, VehicleKind::Supercar, VehicleKind::SnowBrick}) {
        EXPECT_GT(painted[k], 0) << int(k);
        EXPECT_EQ(plain[k], 0) << int(k);
    }
    for (VehicleKind k : {VehicleKind::NotATaxi, VehicleKind::IceCreamVan, VehicleKind::WienerMobile, VehicleKind::Limo,
                          VehicleKind::PoliceCruiser, VehicleKind::CarCaravan, VehicleKind::Snowmobile}) {
        EXPECT_GT(plain[k], 0) << int(k);
        EXPECT_EQ(painted[k], 0) << int(k);
    }
    // Ten colours, each as likely, all opaque.
    std::map<std::uint32_t, int> colours;
    SplitMix64 rng{99};
    for (int i = 0; i < 10000; ++i) {
        const glm::vec4 c = parked::random_paint(rng);
        EXPECT_EQ(c.a, 1.0f);
        ++colours[std::uint32_t(std::lround(c.r * 1e4f)) * 7919u + std::uint32_t(std::lround(c.b * 1e4f))];
    }
    EXPECT_EQ(colours.size(), 10u);
    for (const auto& [colour, n] : colours) EXPECT_NEAR(n, 1000, 150);
}

// A car left alone at the kerb settles and falls asleep, so ten of them cost the step little.
TEST(Parked, SettledParkedCarsSleep) {
    ParkWorld app({street(150.0f, -250.0f, 500.0f)});
    app.cycle();
    ASSERT_EQ(app.parked_cars().size(), 1u);
    const Entity car = app.parked_cars()[0];
    EXPECT_EQ(app.vehicle(car).controller, vehicles::kNobody);
    app.frames(5 * kFramesPerSecond);
    EXPECT_TRUE(app.world().has<eng::Sleeping>(car));
    EXPECT_EQ(app.vehicle(car).grounded_wheels, app.vehicle(car).wheels.size()) << "asleep on its wheels";
}

}  // namespace
