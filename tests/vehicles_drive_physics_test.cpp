// The driving model on real physics: vehicles spawned as the game spawns them, on a flat
// floor, stepped at the game's 64 Hz with 4 substeps.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "player/boarding.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/drive.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr eng::Duration kDriveStep{15'625'000};  // one fixed step a frame
constexpr int kDriveHz = 64;

// The floor, high above the sea, reaches 500 m to each side and 2 km ahead and behind, a
// road long enough to reach top speed on; past it is open sea.
constexpr float kFloorHalf = 500.0f;
constexpr float kFloorHalfLength = 2000.0f;
constexpr float kDriveFloorY = 10.0f;

struct DriveWorld : test::HeadlessApp {
    DriveWorld() : HeadlessApp(kDriveStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        collect<common::GameEvent>();
        collect<common::SpawnFx>();
        collect<common::PlaySfx>();
        // A flat height field: rays meet its triangles exactly, where a box this large would
        // answer them centimetres off.
        world().spawn(eng::Collider::heightfield(std::vector<float>(65 * 65, 0.0f), 65, 65,
                                                 {2 * kFloorHalf, 1, 2 * kFloorHalfLength}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, kDriveFloorY, 0));
        frames(1);
    }
    // Driven by default: a vehicle nobody drives falls asleep once it has settled.
    Entity spawn(VehicleKind kind, glm::vec3 at, std::uint8_t controller = vehicles::kNonPlayer) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                                    *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *world().resource_mut<eng::Assets<eng::StandardMaterial>>(), kind,
                                                    at, 0.0f, std::nullopt, controller, 1);
        queue.apply(world());
        return root;
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s * kDriveHz))); }
    vehicles::VehicleInput& input(Entity e) { return *world().get_mut<vehicles::VehicleInput>(e); }
    const vehicles::Vehicle& vehicle(Entity e) { return *world().get<vehicles::Vehicle>(e); }
    glm::vec3 position(Entity e) { return world().get<eng::Position>(e)->value; }
    glm::vec3 velocity(Entity e) { return world().get<eng::LinearVelocity>(e)->value; }
    glm::vec3 forward(Entity e) { return world().get<eng::Rotation>(e)->value * glm::vec3(0, 0, -1); }
    glm::vec3 up(Entity e) { return world().get<eng::Rotation>(e)->value * glm::vec3(0, 1, 0); }
    // Heading about +Y, radians; turning right (toward +X) makes it fall.
    float heading(Entity e) {
        const glm::vec3 f = forward(e);
        return std::atan2(-f.x, -f.z);
    }
    void set_velocity(Entity e, glm::vec3 v) { world().get_mut<eng::LinearVelocity>(e)->value = v; }
    template <typename Event>
    int count_events() {
        int n = 0;
        for (const common::GameEvent& g : collected<common::GameEvent>()) n += std::holds_alternative<Event>(g) ? 1 : 0;
        return n;
    }
};

// Where a kind stands on the floor: its wheels' mounts a hand above the ground.
glm::vec3 standing_for_drive(VehicleKind kind, float z = 0.0f) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& w : spec.wheels) lowest = std::min(lowest, w.mount.y);
    return {0.0f, kDriveFloorY + spec.handling.suspension_length + spec.wheel_radius - lowest + 0.05f, z};
}

TEST(VehiclesDrivePhysics, TheDrivenCarsSweepStopsItAtAThinSlab) {
    // A sedan's boxes, centre and mass as the game spawns it, fired nose first at 40 m/s at a
    // slab 0.4 m thick, in steps of 0.1 s: each carries it 4 m, past the slab and more than its
    // own length, so only a sweep keeps it on the near side. The driven car's sweep stops it;
    // unswept, or swept only above its speed, it comes out behind.
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(VehicleKind::BeigeSedan);
    const struct {
        std::optional<eng::SweptCcd> sweep;
        bool stopped;
    } cases[] = {{std::nullopt, false}, {player::kDrivenSweep, true}, {eng::SweptCcd{.linear_threshold = 50.0f}, false}};
    for (const auto& c : cases) {
        eng::PhysicsWorld w;
        w.set_gravity(glm::vec3(0.0f));
        eng::BodyDesc slab;
        slab.kind = eng::RigidBody::Static;
        slab.collider = eng::Collider::cuboid(10.0f, 4.0f, 0.4f);
        w.add_body(Entity{1, 0}, slab);
        eng::BodyDesc car;
        car.collider = eng::Collider::compound(vehicles::collision_boxes(VehicleKind::BeigeSedan));
        car.mass = spec.handling.mass;
        car.center_of_mass = spec.body_centre;
        car.position = {0.0f, 0.0f, 7.0f};
        car.linear_velocity = {0.0f, 0.0f, -40.0f};  // forward is -Z
        car.swept_ccd = c.sweep;
        const eng::BodyId id = w.add_body(Entity{2, 0}, car);
        float farthest = car.position.z;
        for (int i = 0; i < 10; ++i) {
            w.step(0.1f, 1);
            farthest = std::min(farthest, w.position(id).z);
        }
        EXPECT_EQ(farthest > 0.0f, c.stopped)
            << "swept above " << (c.sweep ? c.sweep->linear_threshold : -1.0f) << " m/s: reached z " << farthest;
    }
}

TEST(VehiclesDrivePhysics, ASedanSettlesOnItsSprings) {
    DriveWorld app;
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing_for_drive(VehicleKind::BeigeSedan));
    app.seconds(3.0f);
    const vehicles::Vehicle& v = app.vehicle(car);
    const vehicles::Handling& h = v.handling;
    ASSERT_EQ(v.grounded_wheels, v.wheels.size());
    // The springs share the weight: m g / (n k) each on average, no wheel far from it.
    const float share = h.mass * vehicles::kGravity / (static_cast<float>(v.wheels.size()) * h.spring_stiffness);
    float sum = 0.0f;
    for (const vehicles::WheelState& w : v.wheels) {
        EXPECT_NEAR(w.compression, share, 0.3f * share);
        sum += w.compression;
    }
    EXPECT_NEAR(sum / static_cast<float>(v.wheels.size()), share, 0.05f * share);
    // At rest: no creeping, no slip.
    EXPECT_LT(glm::length(app.velocity(car)), 0.05f);
    EXPECT_FLOAT_EQ(v.max_slip, 0.0f);
}

TEST(VehiclesDrivePhysics, ASedanAcceleratesToTheTopSpeedItsHandlingGives) {
    DriveWorld app;
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing_for_drive(VehicleKind::BeigeSedan, kFloorHalfLength - 50.0f));
    app.seconds(1.0f);
    app.input(car).throttle = 1.0f;
    app.seconds(3.0f);
    // From a standstill the launch boost and the grip make quick work of the first metres.
    EXPECT_GT(app.vehicle(car).forward_speed, 12.0f);
    app.seconds(27.0f);
    // Past 12 m/s the drive is E (1 - (s/V)^2) in all and the air takes c s^2; nothing else
    // acts along the road while driving. They balance at s* = V / sqrt(1 + c V^2 / E). Near
    // s* the net force falls by (2 E s / V^2 + 2 c s) per m/s, a time constant of about 4 s
    // for the sedan, so 27 s more is well past settling.
    const vehicles::Handling h = vehicles::vehicle_spec(VehicleKind::BeigeSedan).handling;
    const float top = h.top_speed / std::sqrt(1.0f + h.drag * h.top_speed * h.top_speed / h.engine_force);
    const float s = app.vehicle(car).forward_speed;
    EXPECT_GT(s, 0.95f * top);
    EXPECT_LT(s, 1.01f * top);
    EXPECT_LT(s, h.top_speed);
    // It ran straight.
    EXPECT_LT(std::abs(app.position(car).x), 2.0f);
}

TEST(VehiclesDrivePhysics, ASedanBrakesFromTwentyMetresASecond) {
    DriveWorld app;
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing_for_drive(VehicleKind::BeigeSedan));
    app.seconds(1.0f);
    app.set_velocity(car, {0, 0, -20});
    app.frames(1);
    const float start = app.position(car).z;
    app.input(car).throttle = -1.0f;
    int steps = 0;
    while (app.vehicle(car).forward_speed > 1.0f && steps < 10 * kDriveHz) {
        app.frames(1);
        ++steps;
    }
    // The brakes give brake_force in all, about 1 g for the sedan, within the tyres' grip:
    // 20 m/s stops in about 20 m and 2 s.
    const vehicles::Handling h = app.vehicle(car).handling;
    const float decel = h.brake_force / h.mass;
    const float distance = start - app.position(car).z;
    EXPECT_NEAR(distance, 400.0f / (2.0f * decel), 5.0f);
    EXPECT_NEAR(static_cast<float>(steps) / kDriveHz, 20.0f / decel, 0.5f);
}

TEST(VehiclesDrivePhysics, ASedanTurnsTheWayItIsSteered) {
    DriveWorld app;
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing_for_drive(VehicleKind::BeigeSedan));
    app.seconds(1.0f);
    app.input(car).throttle = 0.5f;
    app.seconds(2.0f);
    app.input(car).steer = 1.0f;
    app.seconds(2.0f);
    // Steering right turns the nose toward +X and carries the car that way.
    EXPECT_GT(app.forward(car).x, 0.5f);
    EXPECT_GT(app.position(car).x, 2.0f);
    EXPECT_NEAR(app.vehicle(car).steer_angle, vehicles::steer_target(app.vehicle(car).handling.max_steer,
                                                                    app.vehicle(car).forward_speed, 1.0f),
                0.05f);
    // Still on its wheels.
    EXPECT_EQ(app.vehicle(car).grounded_wheels, app.vehicle(car).wheels.size());
}

TEST(VehiclesDrivePhysics, TheBathtubFloatsWhereACarSinks) {
    DriveWorld app;
    const Entity tub = app.spawn(VehicleKind::Bathtub, {kFloorHalf + 100.0f, 1.0f, 0.0f});
    const Entity car = app.spawn(VehicleKind::BeigeSedan, {kFloorHalf + 100.0f, 1.0f, 40.0f});
    app.seconds(30.0f);
    // Buoyancy 1.7 m g w carries the tub at w = 1/1.7, 1.5 - 2.4 / 1.7 = 0.09 m.
    EXPECT_NEAR(app.position(tub).y, vehicles::kSeaLevel - 2.4f / 1.7f, 0.2f);
    EXPECT_LT(glm::length(app.velocity(tub)), 0.2f);
    EXPECT_GT(app.vehicle(tub).submersion, 0.5f);
    // A car's buoyancy has fallen to 0.75 of its weight by now: it is on its way down.
    EXPECT_LT(app.position(car).y, -2.0f);
    EXPECT_FLOAT_EQ(app.vehicle(car).submersion, 1.0f);
}

TEST(VehiclesDrivePhysics, TheHelicopterClimbsAndHoldsItsHeightHandsOff) {
    DriveWorld app;
    const Entity heli = app.spawn(VehicleKind::Helicopter, standing_for_drive(VehicleKind::Helicopter));
    app.seconds(1.0f);
    const float ground = app.position(heli).y;
    app.input(heli).power = 1.0f;
    app.seconds(5.0f);
    EXPECT_GT(app.position(heli).y, ground + 5.0f);
    EXPECT_EQ(app.vehicle(heli).grounded_wheels, 0u);
    app.input(heli).power = 0.0f;
    app.seconds(4.0f);
    const float held = app.position(heli).y;
    app.seconds(3.0f);
    // Released, the rotor carries the weight and damps the climb: it hovers.
    EXPECT_NEAR(app.position(heli).y, held, 0.3f);
    EXPECT_LT(glm::length(app.velocity(heli)), 0.2f);
    EXPECT_FLOAT_EQ(app.vehicle(heli).throttle, 1.0f);
}

// The balance of drive and air drag that the sedan's test derives, for any wheeled kind.
float balanced_top_speed(const vehicles::Handling& h) {
    return h.top_speed / std::sqrt(1.0f + h.drag * h.top_speed * h.top_speed / h.engine_force);
}

TEST(VehiclesDrivePhysics, EveryClassSettlesUprightAndReachesItsTopSpeed) {
    for (VehicleKind kind : {VehicleKind::Supercar, VehicleKind::SchoolBus, VehicleKind::GoKart,
                             VehicleKind::MonsterTruck, VehicleKind::Tank}) {
        SCOPED_TRACE(vehicles::vehicle_spec(kind).name);
        DriveWorld app;
        const Entity v = app.spawn(kind, standing_for_drive(kind, kFloorHalfLength - 50.0f));
        app.seconds(3.0f);
        const vehicles::Vehicle& veh = app.vehicle(v);
        const vehicles::Handling& h = veh.handling;
        ASSERT_EQ(veh.grounded_wheels, veh.wheels.size());
        float sum = 0.0f;
        for (const vehicles::WheelState& w : veh.wheels) sum += w.compression;
        const float n = static_cast<float>(veh.wheels.size());
        EXPECT_NEAR(sum / n, h.mass * vehicles::kGravity / (n * h.spring_stiffness), 0.1f * h.suspension_length);

        app.input(v).throttle = 1.0f;
        app.seconds(35.0f);
        const float top = balanced_top_speed(h);
        EXPECT_GT(app.vehicle(v).forward_speed, 0.93f * top);
        EXPECT_LT(app.vehicle(v).forward_speed, 1.01f * top);
        const glm::vec3 up = app.world().get<eng::Rotation>(v)->value * glm::vec3(0, 1, 0);
        EXPECT_GT(up.y, 0.95f);
        EXPECT_LT(std::abs(app.position(v).x), 0.05f * (kFloorHalfLength - 50.0f - app.position(v).z) + 1.0f);
    }
}

TEST(VehiclesDrivePhysics, ThePrivateJetTakesOffOnFullThrottle) {
    DriveWorld app;
    const Entity jet = app.spawn(VehicleKind::PrivateJet, standing_for_drive(VehicleKind::PrivateJet, kFloorHalfLength - 50.0f));
    app.seconds(2.0f);
    const float runway = app.position(jet).y;
    ASSERT_EQ(app.vehicle(jet).grounded_wheels, app.vehicle(jet).wheels.size());
    // W on the ground does nothing for an aircraft; the lever does.
    app.input(jet).throttle = 1.0f;
    app.seconds(2.0f);
    EXPECT_LT(std::abs(app.vehicle(jet).forward_speed), 0.5f);
    app.input(jet).throttle = 0.0f;
    app.input(jet).power = 1.0f;
    app.seconds(20.0f);
    // Level wings lift their weight at about 73 m/s, which the thrust reaches in well under 20 s.
    EXPECT_EQ(app.vehicle(jet).grounded_wheels, 0u);
    EXPECT_GT(app.position(jet).y, runway + 10.0f);
    EXPECT_FLOAT_EQ(app.vehicle(jet).throttle, 1.0f);
    EXPECT_GT(app.vehicle(jet).forward_speed, 60.0f);
}

TEST(VehiclesDrivePhysics, OnlyThePlayersLongDropsAreAnnounced) {
    DriveWorld app;
    // Dropped from 6 m the wheels are off the ground for about a second.
    const glm::vec3 high = standing_for_drive(VehicleKind::BeigeSedan) + glm::vec3(0, 6, 0);
    app.spawn(VehicleKind::BeigeSedan, high, vehicles::kPlayer);
    app.spawn(VehicleKind::BeigeSedan, high + glm::vec3(10, 0, 0), vehicles::kNonPlayer);
    app.seconds(3.0f);
    EXPECT_EQ(app.count_events<common::event::Airtime>(), 1);
    EXPECT_EQ(app.count_events<common::event::Flip>(), 0);
    for (const common::GameEvent& g : app.collected<common::GameEvent>()) {
        if (const auto* a = std::get_if<common::event::Airtime>(&g)) {
            EXPECT_NEAR(a->secs, 1.0f, 0.2f);
        }
    }
}

TEST(VehiclesDrivePhysics, AFastCarSplashesIntoTheSeaOnce) {
    DriveWorld app;
    const Entity fast = app.spawn(VehicleKind::BeigeSedan, {kFloorHalf + 100.0f, 3.0f, 0.0f});
    app.frames(1);
    app.set_velocity(fast, {0, -8, 0});
    app.seconds(6.0f);
    EXPECT_EQ(app.count_events<common::event::Splash>(), 1);
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.collected<common::SpawnFx>().size(), 1u);
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].kind, common::FxKind::Splash);
    // One dropped in gently makes no splash.
    const Entity slow = app.spawn(VehicleKind::BeigeSedan, {kFloorHalf + 100.0f, 1.6f, 40.0f});
    app.seconds(6.0f);
    EXPECT_EQ(app.count_events<common::event::Splash>(), 1);
    EXPECT_GT(app.vehicle(slow).time_in_water, 5.0f);
}

TEST(VehiclesDrivePhysics, ReverseTopSpeedIsTheBalanceOfTheReversePedalAndTheAir) {
    DriveWorld app;
    const float start = -(kFloorHalfLength - 50.0f);
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing_for_drive(VehicleKind::BeigeSedan, start));
    app.seconds(1.0f);
    app.input(car).throttle = -1.0f;
    app.seconds(45.0f);
    // Reverse gives 55 % of the drive, fading by the same (s/V)^2 as forward, so it balances
    // the air at s* = V / sqrt(1 + c V^2 / (0.55 E)): a touch under the forward balance,
    // since the fade and not the pedal sets where drive runs out. Near s* the net force falls
    // by (2 0.55 E s / V^2 + 2 c s) per m/s, a time constant near 7 s for the sedan.
    const vehicles::Handling h = vehicles::vehicle_spec(VehicleKind::BeigeSedan).handling;
    const float reverse = h.top_speed / std::sqrt(1.0f + h.drag * h.top_speed * h.top_speed / (0.55f * h.engine_force));
    const float s = -app.vehicle(car).forward_speed;
    EXPECT_GT(s, 0.93f * reverse);
    EXPECT_LT(s, 1.01f * reverse);
    EXPECT_LT(s, balanced_top_speed(h));
    EXPECT_GT(app.position(car).z, start) << "it went backwards";
}

TEST(VehiclesDrivePhysics, ACarOnItsRoofHasNoWheelOnTheGround) {
    for (VehicleKind kind : {VehicleKind::BeigeSedan, VehicleKind::MonsterTruck, VehicleKind::GoKart}) {
        SCOPED_TRACE(vehicles::vehicle_spec(kind).name);
        DriveWorld app;
        const Entity v = app.spawn(kind, {0.0f, kDriveFloorY + 4.0f, 0.0f});
        const glm::quat upside_down = glm::angleAxis(std::numbers::pi_v<float>, glm::vec3(0, 0, 1));
        app.world().get_mut<eng::Transform>(v)->rotation = upside_down;
        app.seconds(3.0f);
        ASSERT_LT(app.up(v).y, -0.9f) << "it lies on its roof";
        EXPECT_EQ(app.vehicle(v).grounded_wheels, 0u);
        for (const vehicles::WheelState& w : app.vehicle(v).wheels) EXPECT_FALSE(w.grounded);
        // Wheels in the air drive nothing: the throttle does not push it along the floor.
        const glm::vec3 before = app.position(v);
        app.input(v).throttle = 1.0f;
        app.seconds(2.0f);
        EXPECT_LT(glm::distance(app.position(v), before), 0.3f);
        EXPECT_EQ(app.vehicle(v).grounded_wheels, 0u);
    }
}

// Front axle to the middle of the rear wheels, from the catalogue.
float wheelbase(VehicleKind kind) {
    float front = 0.0f, rear = 0.0f;
    int nf = 0, nr = 0;
    for (const vehicles::WheelSpec& w : vehicles::vehicle_spec(kind).wheels) {
        if (w.steers) front += w.mount.z, ++nf;
        else rear += w.mount.z, ++nr;
    }
    return rear / float(std::max(nr, 1)) - front / float(std::max(nf, 1));
}

TEST(VehiclesDrivePhysics, AtEightMetresASecondTheTurningCircleIsWhatTheLockAndGripAllow) {
    constexpr float kSpeed = 8.0f;
    for (VehicleKind kind : {VehicleKind::BeigeSedan, VehicleKind::SchoolBus, VehicleKind::GoKart}) {
        SCOPED_TRACE(vehicles::vehicle_spec(kind).name);
        // The steering asks for the circle L / tan(lock) at this speed's lock; the tyres hold at
        // most grip g sideways, which asks for v^2 / (grip g). Whichever is wider wins; the
        // tyres' slide and the load moving onto the outer wheels widen it by up to a third.
        const vehicles::Handling h = vehicles::vehicle_spec(kind).handling;
        const float lock = vehicles::steer_target(h.max_steer, kSpeed, 1.0f);
        const float asked = std::max(wheelbase(kind) / std::tan(lock), kSpeed * kSpeed / (h.grip * vehicles::kGravity));

        DriveWorld app;
        const Entity v = app.spawn(kind, standing_for_drive(kind));
        app.seconds(1.0f);
        const auto hold_speed = [&] {
            app.input(v).throttle = std::clamp(0.3f + 0.5f * (kSpeed - app.vehicle(v).forward_speed), 0.0f, 1.0f);
            app.frames(1);
        };
        app.input(v).steer = 1.0f;
        for (int i = 0; i < 6 * kDriveHz; ++i) hold_speed();
        // The circle's extent over a whole lap of the widest circle allowed.
        const int lap = static_cast<int>(std::ceil(2.0f * std::numbers::pi_v<float> * 1.4f * asked / kSpeed * kDriveHz));
        glm::vec2 lo(1e9f), hi(-1e9f);
        float speed = 0.0f;
        for (int i = 0; i < lap; ++i) {
            hold_speed();
            const glm::vec3 p = app.position(v);
            lo = glm::min(lo, glm::vec2(p.x, p.z));
            hi = glm::max(hi, glm::vec2(p.x, p.z));
            speed += app.vehicle(v).forward_speed / float(lap);
        }
        const float radius = 0.25f * ((hi.x - lo.x) + (hi.y - lo.y));
        EXPECT_NEAR(speed, kSpeed, 0.5f);
        EXPECT_GT(radius, 0.95f * asked);
        EXPECT_LT(radius, 1.35f * asked);
    }
}

TEST(VehiclesDrivePhysics, TheHelicopterLeansIntoForwardFlightOnThePitchKey) {
    DriveWorld app;
    const Entity heli = app.spawn(VehicleKind::Helicopter, standing_for_drive(VehicleKind::Helicopter));
    app.seconds(1.0f);
    app.input(heli).power = 1.0f;
    app.seconds(4.0f);
    app.input(heli).power = 0.0f;
    app.seconds(3.0f);
    const glm::vec3 start = app.position(heli);
    app.input(heli).pitch = 1.0f;
    app.seconds(3.0f);
    // W tips the nose down toward the lean it asks for and the tilted lift pulls it forward.
    const glm::vec3 f = app.forward(heli);
    EXPECT_LT(f.y, -0.2f);
    EXPECT_GT(app.vehicle(heli).forward_speed, 3.0f);
    EXPECT_LT(app.position(heli).z, start.z - 5.0f);
    EXPECT_LT(std::abs(app.position(heli).x - start.x), 1.0f);
    // Released, it levels itself again.
    app.input(heli).pitch = 0.0f;
    app.seconds(2.0f);
    EXPECT_GT(app.up(heli).y, 0.97f);
}

TEST(VehiclesDrivePhysics, TheHelicoptersRotorWindsDownAfterLandingAndRestartsOnTheYawKey) {
    DriveWorld app;
    const Entity heli = app.spawn(VehicleKind::Helicopter, standing_for_drive(VehicleKind::Helicopter));
    app.seconds(1.0f);
    app.input(heli).power = 1.0f;
    app.seconds(3.0f);
    // Down on Ctrl, held until it has sat on its skids for a second, as a pilot lands.
    app.input(heli).power = -1.0f;
    int steps = 0, standing = 0;
    for (; standing < kDriveHz && steps < 30 * kDriveHz; ++steps) {
        app.frames(1);
        const bool down = app.vehicle(heli).grounded_wheels == app.vehicle(heli).wheels.size();
        standing = down ? standing + 1 : 0;
    }
    ASSERT_EQ(standing, kDriveHz) << "it landed";
    app.input(heli).power = 0.0f;
    ASSERT_GT(app.vehicle(heli).throttle, 0.9f);
    app.seconds(3.5f);
    // Released on the ground it stays down, its rotor at speed for 4 s, then winding down
    // over 4 s more.
    EXPECT_EQ(app.vehicle(heli).grounded_wheels, app.vehicle(heli).wheels.size()) << "it stays down";
    EXPECT_FLOAT_EQ(app.vehicle(heli).throttle, 1.0f);
    app.seconds(1.0f);
    EXPECT_LT(app.vehicle(heli).throttle, 0.95f);
    EXPECT_GT(app.vehicle(heli).throttle, 0.5f);
    app.seconds(4.0f);
    EXPECT_FLOAT_EQ(app.vehicle(heli).throttle, 0.0f);
    // The yaw key alone starts it again.
    app.input(heli).yaw = -1.0f;
    app.seconds(1.0f);
    EXPECT_GT(app.vehicle(heli).throttle, 0.3f);
    app.seconds(2.0f);
    EXPECT_FLOAT_EQ(app.vehicle(heli).throttle, 1.0f);
    EXPECT_EQ(app.vehicle(heli).grounded_wheels, app.vehicle(heli).wheels.size()) << "without lifting off";
}

TEST(VehiclesDrivePhysics, TheFlyingWashingMachineTakesOff) {
    DriveWorld app;
    const Entity wm = app.spawn(VehicleKind::WashingMachine,
                                standing_for_drive(VehicleKind::WashingMachine, kFloorHalfLength - 50.0f));
    app.seconds(2.0f);
    const float ground = app.position(wm).y;
    ASSERT_EQ(app.vehicle(wm).grounded_wheels, app.vehicle(wm).wheels.size());
    app.input(wm).power = 1.0f;
    for (int i = 0; i < 40 * kDriveHz && app.vehicle(wm).grounded_wheels > 0; ++i) app.frames(1);
    ASSERT_EQ(app.vehicle(wm).grounded_wheels, 0u) << "it left the ground";
    // Level, its two wings lift its weight where q A 0.45 = m g, q = 0.6125 v^2: about 43 m/s.
    const vehicles::Handling h = app.vehicle(wm).handling;
    const float level = std::sqrt(h.mass * vehicles::kGravity / (0.6125f * h.wing_area * 0.45f));
    EXPECT_NEAR(app.vehicle(wm).forward_speed, level, 0.15f * level);
    app.seconds(5.0f);
    EXPECT_GT(app.position(wm).y, ground + 5.0f);
    EXPECT_EQ(app.vehicle(wm).grounded_wheels, 0u);
    EXPECT_GT(app.up(wm).y, 0.8f) << "flying level, not tumbling";
}

TEST(VehiclesDrivePhysics, OnTheGroundThePrivateJetTurnsAgainstTheSteering) {
    DriveWorld app;
    const Entity jet = app.spawn(VehicleKind::PrivateJet, standing_for_drive(VehicleKind::PrivateJet, kFloorHalfLength - 50.0f));
    app.seconds(2.0f);
    app.input(jet).power = 1.0f;
    for (int i = 0; i < 20 * kDriveHz && app.vehicle(jet).forward_speed < 10.0f; ++i) app.frames(1);
    app.input(jet).power = -1.0f;  // lever back to idle: taxiing
    app.seconds(1.5f);
    const float heading = app.heading(jet);
    app.input(jet).steer = 1.0f;
    app.seconds(3.0f);
    // Its nose wheel steers the other way round, so steering right turns it left.
    EXPECT_GT(app.heading(jet) - heading, 0.2f);
    EXPECT_LT(app.position(jet).x, -1.0f);
    EXPECT_EQ(app.vehicle(jet).grounded_wheels, app.vehicle(jet).wheels.size());
}

}  // namespace

// A car nobody drives is no longer pushed once it has settled: asleep it stays put on its
// wheels and costs the step nothing. A driven car beside it never sleeps.
TEST(VehiclesDrivePhysics, ASettledCarNobodyDrivesFallsAsleep) {
    DriveWorld app;
    const Entity parked = app.spawn(VehicleKind::BeigeSedan, standing_for_drive(VehicleKind::BeigeSedan), vehicles::kNobody);
    const Entity driven =
        app.spawn(VehicleKind::BeigeSedan, standing_for_drive(VehicleKind::BeigeSedan, 20.0f), vehicles::kNonPlayer);
    app.seconds(1.0f);
    EXPECT_FALSE(app.world().has<eng::Sleeping>(parked)) << "not yet two seconds still";
    app.seconds(3.0f);
    ASSERT_TRUE(app.world().has<eng::Sleeping>(parked));
    EXPECT_FALSE(app.world().has<eng::Sleeping>(driven));
    const glm::vec3 at = app.position(parked);
    app.seconds(2.0f);
    EXPECT_TRUE(app.world().has<eng::Sleeping>(parked));
    EXPECT_EQ(app.position(parked), at);
    EXPECT_EQ(app.vehicle(parked).grounded_wheels, app.vehicle(parked).wheels.size());
    EXPECT_TRUE(app.world().get<eng::ExternalForces>(parked)->empty());
}

// Whatever wakes a sleeping car, it is driven again from the next step: a driver getting in,
// an input asking it to move, a hit, or something landing on it.
TEST(VehiclesDrivePhysics, ASleepingCarWakesForADriverAHitOrAContact) {
    enum class Wake { Driver, Input, Hit, Contact };
    for (Wake wake : {Wake::Driver, Wake::Input, Wake::Hit, Wake::Contact}) {
        SCOPED_TRACE(static_cast<int>(wake));
        DriveWorld app;
        const Entity car = app.spawn(VehicleKind::BeigeSedan, standing_for_drive(VehicleKind::BeigeSedan), vehicles::kNobody);
        app.seconds(4.0f);
        ASSERT_TRUE(app.world().has<eng::Sleeping>(car));
        const glm::vec3 top = app.position(car) + glm::vec3(0.0f, 3.0f, 0.0f);
        switch (wake) {
            case Wake::Driver: app.world().get_mut<vehicles::Vehicle>(car)->controller = vehicles::kNonPlayer; break;
            case Wake::Input: app.input(car).steer = 0.5f; break;
            case Wake::Hit: app.world().write_message(common::Hit{car, std::nullopt, top, {}, 1.0f, 0.0f}); break;
            case Wake::Contact:
                app.world().spawn(eng::RigidBody::Dynamic, eng::Collider::cuboid(0.6f, 0.6f, 0.6f), eng::Mass{200.0f},
                                  eng::Transform::from_xyz(top.x, top.y, top.z));
                break;
        }
        int steps = 0;
        for (; steps < kDriveHz && app.world().has<eng::Sleeping>(car); ++steps) app.frames(1);
        EXPECT_LT(steps, kDriveHz) << "awake within a second";
        // Driven again: its springs push, so a throttle moves it.
        app.input(car).throttle = 1.0f;
        const glm::vec3 before = app.position(car);
        app.seconds(1.0f);
        EXPECT_GT(glm::distance(app.position(car), before), 1.0f);
    }
}

namespace {

TEST(VehiclesDrivePhysics, TheBoostOnFlatGrassKeepsATruckOnItsWheels) {
    // Boost and throttle held from a standstill until the reserve runs out, beside a twin on
    // throttle alone: the boost only pushes along the body, so nose and sides stay level and
    // every wheel stays on the grass, while the boosted one pulls well ahead.
    struct Case {
        VehicleKind kind;
        bool rocket;
        float nitro;
    };
    const Case cases[] = {{VehicleKind::PickupTruck, false, 1.0f},
                          {VehicleKind::PickupTruck, true, 1.8f},
                          {VehicleKind::MonsterTruck, true, 1.8f},
                          {VehicleKind::DeliveryVan, false, 1.0f}};
    for (const Case& c : cases) {
        DriveWorld app;
        app.insert_resource(worldgen::IslandLayout{});  // no cells: grass everywhere
        const glm::vec3 start = standing_for_drive(c.kind, kFloorHalfLength - 50.0f);
        const Entity boosted = app.spawn(c.kind, start);
        const Entity plain = app.spawn(c.kind, start + glm::vec3(30.0f, 0.0f, 0.0f));
        app.seconds(1.0f);
        const float rest = app.position(boosted).y;
        vehicles::Vehicle& truck = *app.world().get_mut<vehicles::Vehicle>(boosted);
        truck.rocket_boost = c.rocket;
        truck.nitro = c.nitro;
        float tilt = 0.0f, bob = 0.0f;
        std::size_t fewest = 99;
        // The rocket with the garage's full nitro lasts 1.8 / 0.22 s, a little over 8 s.
        for (int step = 0; step < 9 * kDriveHz; ++step) {
            app.input(boosted).throttle = app.input(plain).throttle = 1.0f;
            app.input(boosted).boost = true;
            app.frames(1);
            tilt = std::max(tilt, std::acos(std::clamp(app.up(boosted).y, -1.0f, 1.0f)));
            bob = std::max(bob, std::abs(app.position(boosted).y - rest));
            fewest = std::min<std::size_t>(fewest, app.vehicle(boosted).grounded_wheels);
        }
        const std::string what(vehicles::vehicle_spec(c.kind).name);
        EXPECT_LT(tilt, 0.07f) << what << (c.rocket ? " with the rocket" : "");
        EXPECT_LT(bob, 0.15f) << what;
        EXPECT_EQ(fewest, app.vehicle(boosted).wheels.size()) << what;
        EXPECT_LT(app.vehicle(boosted).boost_charge, 0.01f) << what << ": the reserve was spent";
        EXPECT_GT(app.vehicle(boosted).forward_speed, app.vehicle(plain).forward_speed + 5.0f) << what;
    }
}

}  // namespace
