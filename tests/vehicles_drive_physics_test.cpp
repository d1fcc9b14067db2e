// The driving model on real physics: vehicles spawned as the game spawns them, on a flat
// floor, stepped at the game's 64 Hz with 4 substeps.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry.h"
#include "support/app.h"
#include "vehicle_catalogue.h"
#include "vehicles/drive.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr eng::Duration kStep{15'625'000};  // one fixed step a frame
constexpr int kHz = 64;

// The floor, high above the sea, reaches 500 m to each side and 2 km ahead and behind, a
// road long enough to reach top speed on; past it is open sea.
constexpr float kFloorHalf = 500.0f;
constexpr float kFloorHalfLength = 2000.0f;
constexpr float kFloorY = 10.0f;

struct DriveWorld : test::HeadlessApp {
    DriveWorld() : HeadlessApp(kStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        insert_resource(eng::SubstepCount{4});
        insert_resource(eng::PhysicsTransformConfig{true, false, true, true});
        add_systems(eng::FixedPostUpdate,
                    eng::systems<entry::sync_moved_bodies>().in_set(eng::PhysicsTransformToPosition));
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
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, kFloorY, 0));
        frames(1);
    }
    Entity spawn(VehicleKind kind, glm::vec3 at, std::uint8_t controller = vehicles::kNobody) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                                    *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *world().resource_mut<eng::Assets<eng::StandardMaterial>>(), kind,
                                                    at, 0.0f, std::nullopt, controller, 1);
        queue.apply(world());
        return root;
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s * kHz))); }
    vehicles::VehicleInput& input(Entity e) { return *world().get_mut<vehicles::VehicleInput>(e); }
    const vehicles::Vehicle& vehicle(Entity e) { return *world().get<vehicles::Vehicle>(e); }
    glm::vec3 position(Entity e) { return world().get<eng::Position>(e)->value; }
    glm::vec3 velocity(Entity e) { return world().get<eng::LinearVelocity>(e)->value; }
    glm::vec3 forward(Entity e) { return world().get<eng::Rotation>(e)->value * glm::vec3(0, 0, -1); }
    void set_velocity(Entity e, glm::vec3 v) { world().get_mut<eng::LinearVelocity>(e)->value = v; }
    template <typename Event>
    int count_events() {
        int n = 0;
        for (const common::GameEvent& g : collected<common::GameEvent>()) n += std::holds_alternative<Event>(g) ? 1 : 0;
        return n;
    }
};

// Where a kind stands on the floor: its wheels' mounts a hand above the ground.
glm::vec3 standing(VehicleKind kind, float z = 0.0f) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& w : spec.wheels) lowest = std::min(lowest, w.mount.y);
    return {0.0f, kFloorY + spec.handling.suspension_length + spec.wheel_radius - lowest + 0.05f, z};
}

TEST(VehiclesDrivePhysics, ASedanSettlesOnItsSprings) {
    DriveWorld app;
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing(VehicleKind::BeigeSedan));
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
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing(VehicleKind::BeigeSedan, kFloorHalfLength - 50.0f));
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
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing(VehicleKind::BeigeSedan));
    app.seconds(1.0f);
    app.set_velocity(car, {0, 0, -20});
    app.frames(1);
    const float start = app.position(car).z;
    app.input(car).throttle = -1.0f;
    int steps = 0;
    while (app.vehicle(car).forward_speed > 1.0f && steps < 10 * kHz) {
        app.frames(1);
        ++steps;
    }
    // The brakes give brake_force in all, about 1 g for the sedan, within the tyres' grip:
    // 20 m/s stops in about 20 m and 2 s.
    const vehicles::Handling h = app.vehicle(car).handling;
    const float decel = h.brake_force / h.mass;
    const float distance = start - app.position(car).z;
    EXPECT_NEAR(distance, 400.0f / (2.0f * decel), 5.0f);
    EXPECT_NEAR(static_cast<float>(steps) / kHz, 20.0f / decel, 0.5f);
}

TEST(VehiclesDrivePhysics, ASedanTurnsTheWayItIsSteered) {
    DriveWorld app;
    const Entity car = app.spawn(VehicleKind::BeigeSedan, standing(VehicleKind::BeigeSedan));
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
    const Entity heli = app.spawn(VehicleKind::Helicopter, standing(VehicleKind::Helicopter));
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
        const Entity v = app.spawn(kind, standing(kind, kFloorHalfLength - 50.0f));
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
    const Entity jet = app.spawn(VehicleKind::PrivateJet, standing(VehicleKind::PrivateJet, kFloorHalfLength - 50.0f));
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
    const glm::vec3 high = standing(VehicleKind::BeigeSedan) + glm::vec3(0, 6, 0);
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

}  // namespace
