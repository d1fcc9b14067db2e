// Resetting a vehicle: upright and still where it stands, lifted clear of the ground (a
// tunnel's floor inside one), or exactly at a target; on real physics at the game's 64 Hz.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/layout.h"
#include "vehicles/reset.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

const glm::vec3 kUp(0.0f, 1.0f, 0.0f);
const glm::vec3 kAhead(0.0f, 0.0f, -1.0f);

glm::quat yaw(float angle) { return glm::angleAxis(angle, kUp); }
// Heading `angle`, then rolled half over about its own forward axis: on its roof.
glm::quat on_its_roof(float angle) { return yaw(angle) * glm::angleAxis(glm::pi<float>(), kAhead); }

void expect_turn(glm::quat got, glm::quat want, const char* what) {
    EXPECT_GT(std::abs(glm::dot(got, want)), 1.0f - 1e-5f) << what;
}

// A hillside rising 1 m for every 4 m toward +x, 0 at x = 0.
worldgen::IslandLayout hillside() {
    return test::grid_layout(worldgen::island_cells, worldgen::island_cells, [](std::size_t c, std::size_t) {
        return 0.5f * (static_cast<float>(c) - 512.0f);
    });
}

TEST(VehiclesReset, WhereItStandsUprightWithItsHeadingAboveTheHigherOfItselfAndTheGround) {
    const worldgen::IslandLayout hill = hillside();
    // Under x = 40 the hill stands 10 m high.
    ASSERT_NEAR(worldgen::height_at(hill, 40.0f, 6.0f), 10.0f, 1e-4f);
    struct Case {
        const char* what;
        const worldgen::IslandLayout* layout;
        glm::vec3 at;
        glm::quat turn;
        glm::vec3 expect;
        float expect_yaw;
    };
    const float nose_up = glm::half_pi<float>();
    const Case cases[] = {
        {"on its roof on the hillside", &hill, {40.0f, 10.4f, 6.0f}, on_its_roof(0.7f), {40.0f, 12.2f, 6.0f}, 0.7f},
        {"caught in the slope, below the ground", &hill, {40.0f, 9.0f, 6.0f}, on_its_roof(-2.0f), {40.0f, 11.8f, 6.0f}, -2.0f},
        {"up in the air above it", &hill, {40.0f, 30.0f, 6.0f}, yaw(1.0f), {40.0f, 31.8f, 6.0f}, 1.0f},
        {"on its side, facing back", &hill, {40.0f, 10.4f, 6.0f},
         yaw(glm::pi<float>()) * glm::angleAxis(nose_up, kAhead), {40.0f, 12.2f, 6.0f}, glm::pi<float>()},
        {"standing on its tail: no heading left", &hill, {40.0f, 12.0f, 6.0f},
         yaw(0.4f) * glm::angleAxis(nose_up, glm::vec3(1, 0, 0)), {40.0f, 13.8f, 6.0f}, 0.0f},
        {"sunk in the sea over the seabed", &hill, {-40.0f, -3.0f, 6.0f}, yaw(0.0f), {-40.0f, 1.8f, 6.0f}, 0.0f},
        {"no island: the sea's level is the ground", nullptr, {5.0f, -1.0f, 5.0f}, yaw(0.3f), {5.0f, 1.8f, 5.0f}, 0.3f},
    };
    for (const Case& c : cases) {
        const std::optional<vehicles::Placement> to = vehicles::reset_placement(c.layout, c.at, c.turn, std::nullopt);
        ASSERT_TRUE(to) << c.what;
        EXPECT_NEAR(glm::distance(to->position, c.expect), 0.0f, 1e-3f) << c.what;
        expect_turn(to->rotation, yaw(c.expect_yaw), c.what);
        EXPECT_NEAR(glm::dot(to->rotation * kUp, kUp), 1.0f, 1e-5f) << c.what << ": upright";
    }
}

TEST(VehiclesReset, InATunnelOnItsFloorNotOnTheMountainAbove) {
    // A mountain 80 m high with a tunnel through it, its floor rising from 20 m to 30 m.
    worldgen::IslandLayout mountain = test::flat_layout(worldgen::island_cells, worldgen::island_cells, 80.0f);
    mountain.tunnels.push_back({{0.0f, 20.0f, -50.0f}, {0.0f, 30.0f, 50.0f}, 5.0f, 6.0f});
    struct Case {
        const char* what;
        glm::vec3 at;
        float expect_y;
    };
    const Case cases[] = {
        {"halfway along, on its roof", {1.0f, 25.6f, 0.0f}, 27.4f},
        {"near the low portal", {-2.0f, 21.0f, -40.0f}, 22.8f},
        {"on the mountain beside the tunnel", {20.0f, 80.5f, 0.0f}, 82.3f},
    };
    for (const Case& c : cases) {
        const std::optional<vehicles::Placement> to =
            vehicles::reset_placement(&mountain, c.at, on_its_roof(0.0f), std::nullopt);
        ASSERT_TRUE(to) << c.what;
        EXPECT_NEAR(to->position.y, c.expect_y, 1e-3f) << c.what;
        EXPECT_EQ(to->position.x, c.at.x) << c.what;
        EXPECT_EQ(to->position.z, c.at.z) << c.what;
    }
}

TEST(VehiclesReset, ToATargetExactlyWithNoLiftAndNothingOfNoNumber) {
    const worldgen::IslandLayout hill = hillside();
    const glm::vec3 target(40.0f, 3.0f, 6.0f);  // below the hill's surface: the target is taken as given
    const std::optional<vehicles::Placement> to =
        vehicles::reset_placement(&hill, {0.0f, 50.0f, 0.0f}, on_its_roof(2.0f), std::pair{target, 1.2f});
    ASSERT_TRUE(to);
    EXPECT_EQ(to->position, target);
    const glm::vec3 forward = to->rotation * kAhead;
    EXPECT_NEAR(forward.x, -std::sin(1.2f), 1e-5f);
    EXPECT_NEAR(forward.z, -std::cos(1.2f), 1e-5f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-6f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(vehicles::reset_placement(&hill, {}, yaw(0.0f), std::pair{glm::vec3(nan, 0.0f, 0.0f), 0.0f}));
    EXPECT_FALSE(vehicles::reset_placement(&hill, {}, yaw(0.0f), std::pair{target, nan}));
    EXPECT_FALSE(vehicles::reset_placement(&hill, {0.0f, nan, 0.0f}, yaw(0.0f), std::nullopt));
}

// ---------------------------------------------------------------- the system on real physics

constexpr eng::Duration kResetStep{15'625'000};  // one fixed step a frame
constexpr int kResetHz = 64;
constexpr float kResetFloorY = 10.0f;

// A flat floor 10 m up, an island layout that agrees with it, and the vehicle plugin.
struct ResetWorld : test::HeadlessApp {
    ResetWorld() : HeadlessApp(kResetStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(test::flat_layout(worldgen::island_cells, worldgen::island_cells, kResetFloorY));
        add_plugins(vehicles::VehiclePlugin{});
        world().spawn(eng::Collider::heightfield(std::vector<float>(65 * 65, 0.0f), 65, 65, {400, 1, 400}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, kResetFloorY, 0));
        frames(1);
    }
    Entity spawn(glm::vec3 at, glm::quat turn) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                                    *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                                    VehicleKind::BeigeSedan, at, 0.0f, std::nullopt,
                                                    vehicles::kNonPlayer, 1);
        queue.apply(world());
        world().get_mut<eng::Transform>(root)->rotation = turn;
        return root;
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s * kResetHz))); }
    void reset(Entity e, std::optional<std::pair<glm::vec3, float>> target = std::nullopt) {
        world().write_message(vehicles::ResetVehicle{e, target});
    }
    const vehicles::Vehicle& vehicle(Entity e) { return *world().get<vehicles::Vehicle>(e); }
    glm::vec3 position(Entity e) { return world().get<eng::Position>(e)->value; }
    glm::quat rotation(Entity e) { return world().get<eng::Rotation>(e)->value; }
    glm::vec3 velocity(Entity e) { return world().get<eng::LinearVelocity>(e)->value; }
    glm::vec3 spin(Entity e) { return world().get<eng::AngularVelocity>(e)->value; }
};

TEST(VehiclesResetSystem, ARolledCarStandsUpStillWhereItWasAndLandsOnItsWheels) {
    ResetWorld app;
    const Entity car = app.spawn({3.0f, kResetFloorY + 2.0f, -4.0f}, on_its_roof(0.9f));
    app.seconds(2.0f);
    ASSERT_LT(glm::dot(app.rotation(car) * kUp, kUp), -0.9f) << "it lies on its roof";
    {
        vehicles::Vehicle& v = *app.world().get_mut<vehicles::Vehicle>(car);
        v.airtime = 2.0f;
        v.flip_roll = 1.0f;
        v.flip_pitch = -1.0f;
        v.prev_velocity = {1.0f, 2.0f, 3.0f};
        v.impact_cooldown = 0.0f;
        v.wrecked = true;
        v.health = 12.0f;
    }
    app.world().get_mut<eng::LinearVelocity>(car)->value = {0.5f, 0.0f, 0.2f};
    app.world().get_mut<eng::AngularVelocity>(car)->value = {0.0f, 0.3f, 0.0f};
    const glm::vec3 before = app.position(car);
    app.reset(car);
    app.frames(1);

    // The frame's physics step drifts it a little (it was still moving) before the reset.
    const glm::vec3 lifted(before.x, before.y + vehicles::kResetLift, before.z);
    EXPECT_LT(glm::distance(app.position(car), lifted), 0.02f);
    EXPECT_EQ(app.world().get<eng::Transform>(car)->translation, app.position(car));
    const glm::quat turn = app.rotation(car);
    EXPECT_NEAR(glm::dot(turn * kUp, kUp), 1.0f, 1e-5f) << "upright";
    const glm::vec3 forward = turn * kAhead;
    EXPECT_NEAR(std::atan2(-forward.x, -forward.z), 0.9f, 0.05f) << "with its heading";
    EXPECT_EQ(app.world().get<eng::Transform>(car)->rotation, turn);
    EXPECT_EQ(app.velocity(car), glm::vec3(0.0f));
    EXPECT_EQ(app.spin(car), glm::vec3(0.0f));
    const vehicles::Vehicle& v = app.vehicle(car);
    EXPECT_EQ(v.airtime, 0.0f);
    EXPECT_EQ(v.flip_roll, 0.0f);
    EXPECT_EQ(v.flip_pitch, 0.0f);
    EXPECT_EQ(v.prev_velocity, glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(v.impact_cooldown, 0.5f);
    EXPECT_TRUE(v.wrecked) << "a reset mends nothing";
    EXPECT_EQ(v.health, 12.0f);
    app.world().get_mut<vehicles::Vehicle>(car)->wrecked = false;

    // The body went too: it drops onto its wheels and stays where it was put.
    app.seconds(3.0f);
    EXPECT_GT(glm::dot(app.rotation(car) * kUp, kUp), 0.98f);
    EXPECT_LT(glm::distance(glm::vec2(app.position(car).x, app.position(car).z), glm::vec2(before.x, before.z)), 0.3f);
    EXPECT_EQ(app.vehicle(car).grounded_wheels, app.vehicle(car).wheels.size());
}

TEST(VehiclesResetSystem, ToATargetAndRequestsForVehiclesGoneAreDropped) {
    ResetWorld app;
    const Entity car = app.spawn({0.0f, kResetFloorY + 1.0f, 0.0f}, yaw(0.0f));
    const Entity gone = app.spawn({10.0f, kResetFloorY + 1.0f, 0.0f}, yaw(0.0f));
    app.seconds(1.0f);
    app.world().despawn(gone);
    const glm::vec3 target(-20.0f, kResetFloorY + 1.2f, 30.0f);
    app.reset(gone);
    app.reset(car, std::pair{target, -0.5f});
    app.reset(gone, std::pair{glm::vec3(0.0f), 0.0f});
    app.frames(1);
    EXPECT_EQ(app.position(car), target);
    expect_turn(app.rotation(car), yaw(-0.5f), "the target's heading");
    EXPECT_EQ(app.velocity(car), glm::vec3(0.0f));
    EXPECT_FALSE(app.world().alive(gone));
    // The body went there too: it drops from the target onto its wheels.
    app.seconds(2.0f);
    EXPECT_LT(glm::distance(glm::vec2(app.position(car).x, app.position(car).z), glm::vec2(target.x, target.z)), 0.3f);
    EXPECT_LT(app.position(car).y, target.y - 0.1f);
    EXPECT_EQ(app.vehicle(car).grounded_wheels, app.vehicle(car).wheels.size());
}

// ---------------------------------------------------------------- the plugin's schedule

TEST(VehiclesLightsAndReset, RunInThePluginOnlyWhilePlaying) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Loading);
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    sky::TimeOfDay midnight;
    midnight.time = 0.0f;
    midnight.speed = 0.0f;
    app.insert_resource(midnight);
    app.add_plugins(vehicles::VehiclePlugin{});
    vehicles::Vehicle v;
    v.controller = vehicles::kPlayer;
    const glm::vec3 at(0.0f, 5.0f, 0.0f);
    const Entity car = app.world().spawn(std::move(v), vehicles::VehicleInput{}, eng::Transform::from_translation(at),
                                         eng::Visibility{}, eng::Position{at}, eng::Rotation{},
                                         eng::LinearVelocity{}, eng::AngularVelocity{});
    eng::SpotLight dark;
    dark.intensity = 0.0f;
    const Entity light = app.world().spawn(vehicles::Headlight{}, dark, eng::Transform{}, eng::Visibility{},
                                           eng::ChildOf{car});
    const auto reset_and_run = [&](int frames) {
        app.world().write_message(vehicles::ResetVehicle{car, std::nullopt});
        app.frames(frames);
    };
    reset_and_run(3);
    EXPECT_EQ(app.world().get<eng::SpotLight>(light)->intensity, 0.0f);
    EXPECT_EQ(app.world().get<eng::Position>(car)->value, at);

    app.set_state(common::AppState::Playing);
    app.frames(1);
    reset_and_run(1);
    EXPECT_GT(app.world().get<eng::SpotLight>(light)->intensity, 0.0f);
    EXPECT_EQ(app.world().get<eng::Position>(car)->value.y, at.y + vehicles::kResetLift);
}

}  // namespace
