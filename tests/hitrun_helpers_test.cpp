// The hit-and-run searches and measures, on small worlds; and the state the plugin starts with.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <unordered_map>

#include "common/common.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "hitrun/hitrun.h"
#include "player_state/player_state.h"
#include "spray/spray.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;

eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{eng::Transform::from_translation(p).matrix()}; }

TEST(HitRunSearch, TheNearestWitnessWithinThirtyMetresOfTheScene) {
    eng::World w;
    const Entity far_away = w.spawn(at({31, 0, 0}));
    auto q = w.query<Entity, const eng::GlobalTransform&>();
    EXPECT_FALSE(hitrun::nearest_witness(q, glm::vec3(0), glm::vec3(0))) << "nobody within 30 m";

    const Entity first = w.spawn(at({0, 0, 20}));
    const Entity tie = w.spawn(at({20, 0, 0}));
    auto q2 = w.query<Entity, const eng::GlobalTransform&>();
    auto found = hitrun::nearest_witness(q2, glm::vec3(0), glm::vec3(0));
    ASSERT_TRUE(found);
    EXPECT_EQ(std::get<0>(*found), first) << "a tie keeps the earlier";

    // The reference ranks, the centre only limits.
    found = hitrun::nearest_witness(q2, glm::vec3(0), glm::vec3(20, 0, 1));
    EXPECT_EQ(std::get<0>(*found), tie);
    EXPECT_NE(std::get<0>(*found), far_away);

    // A NaN distance never beats a number, nor is it kept over one met later.
    eng::World n;
    const Entity broken = n.spawn(at({0, 0, 5}));
    const Entity plain = n.spawn(at({0, 0, 10}));
    auto q3 = n.query<Entity, const eng::GlobalTransform&>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    found = hitrun::nearest_witness(q3, glm::vec3(0), glm::vec3(nan, 0, 0));
    ASSERT_TRUE(found);
    EXPECT_EQ(std::get<0>(*found), broken) << "all NaN: the first stays";
    EXPECT_NE(std::get<0>(*found), plain);
}

TEST(HitRunSearch, TheNearestTrafficCruiserWithinOneHundredAndTenMetres) {
    struct Car {
        glm::vec3 p;
        vehicles::VehicleKind kind = vehicles::VehicleKind::PoliceCruiser;
        std::uint8_t controller = vehicles::kNonPlayer;
        bool wrecked = false;
    };
    struct Case {
        const char* what;
        std::vector<Car> cars;
        int expect;  // index into cars, −1 for none
    };
    const Case cases[] = {
        {"one at 109 m", {{{109, 0, 0}}}, 0},
        {"one at 110 m", {{{110, 0, 0}}}, -1},
        {"driven by the player", {{{109, 0, 0}, vehicles::VehicleKind::PoliceCruiser, vehicles::kPlayer}}, -1},
        {"wrecked", {{{109, 0, 0}, vehicles::VehicleKind::PoliceCruiser, vehicles::kNonPlayer, true}}, -1},
        {"not a cruiser", {{{10, 0, 0}, vehicles::VehicleKind::BeigeSedan}}, -1},
        {"two as near: the first", {{{0, 0, 50}}, {{50, 0, 0}}}, 0},
        {"the nearer of two", {{{0, 0, 50}}, {{0, 30, 30}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::World w;
        std::vector<Entity> cars;
        for (const Car& car : c.cars) {
            vehicles::Vehicle v;
            v.kind = car.kind;
            v.controller = car.controller;
            v.wrecked = car.wrecked;
            cars.push_back(w.spawn(at(car.p), v));
        }
        auto q = w.query<Entity, const vehicles::Vehicle&, const eng::GlobalTransform&>();
        const auto found = hitrun::nearest_police_car(q, glm::vec3(0), glm::vec3(0));
        ASSERT_EQ(found.has_value(), c.expect >= 0);
        if (found) {
            EXPECT_EQ(std::get<0>(*found), cars[static_cast<std::size_t>(c.expect)]);
        }
    }
}

TEST(HitRunMeasure, AlongTheFlattenedLocalZAxis) {
    struct Case {
        const char* what;
        glm::quat turn;
        glm::vec3 v;
        float expect;
    };
    const glm::vec3 up{0, 1, 0};
    const Case cases[] = {
        {"unturned", glm::quat(1, 0, 0, 0), {2, 7, 3}, 3.0f},
        {"a quarter turn", glm::angleAxis(glm::half_pi<float>(), up), {2, 0, 3}, 2.0f},
        {"pitched down: only the heading counts", glm::angleAxis(0.6f, glm::vec3(1, 0, 0)), {0, 5, 4}, 4.0f},
        {"pointing straight up", glm::angleAxis(-glm::half_pi<float>(), glm::vec3(1, 0, 0)), {2, 3, 4}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const eng::GlobalTransform t{eng::Transform::from_rotation(c.turn).with_scale(glm::vec3(3.0f)).matrix()};
        EXPECT_NEAR(hitrun::flat_z_axis_dot(c.v, t), c.expect, 1e-5f);
    }
    EXPECT_EQ(hitrun::flat_z_axis_dot({1, 2, 3}, eng::GlobalTransform{glm::mat4(0.0f)}), 0.0f) << "no axis at all";
}

TEST(HitRunMeasure, ThePlayersVelocityAgainstADirection) {
    eng::World w;
    const Entity car = w.spawn(eng::LinearVelocity{{4, 9, -2}});
    const Entity other = w.spawn(eng::LinearVelocity{{1, 0, 0}});
    auto live = w.query<const eng::LinearVelocity&>();
    std::unordered_map<Entity, glm::vec3> kept;
    player::PlayerState player;
    const glm::vec3 v{1, 5, 2};
    EXPECT_EQ(hitrun::player_velocity_against(player, kept, live, v), 0.0f) << "on foot";

    player.vehicle = car;
    EXPECT_FLOAT_EQ(hitrun::player_velocity_against(player, kept, live, v), -(4.0f - 4.0f)) << "live, y ignored";
    kept[other] = {100, 0, 0};
    kept[car] = {3, 0, 1};
    EXPECT_FLOAT_EQ(hitrun::player_velocity_against(player, kept, live, v), -(3.0f + 2.0f)) << "last frame's first";
    player.vehicle = Entity{77, 1};
    EXPECT_EQ(hitrun::player_velocity_against(player, kept, live, v), 0.0f) << "a vehicle without a velocity";
}

TEST(HitRunPlugin, StartsTheCountdownAtTwoAndAHalfMinutes) {
    test::HeadlessApp app;
    app.add_plugins(hitrun::HitRunPlugin{});
    const hitrun::HitRunState& s = *app.world().resource<hitrun::HitRunState>();
    EXPECT_EQ(s.countdown, 150.0f);
    EXPECT_TRUE(s.recent_hits.empty());
    EXPECT_FALSE(s.hint_shown);
}

TEST(SprayPlugin, KeepsStationsAlreadyRecorded) {
    test::HeadlessApp app;
    spray::Stations stations;
    stations.built = true;
    stations.list.push_back(spray::Station{});
    app.insert_resource(std::move(stations));
    app.add_plugins(spray::SprayPlugin{});
    EXPECT_TRUE(app.world().resource<spray::Stations>()->built);
    EXPECT_EQ(app.world().resource<spray::Stations>()->list.size(), 1u);
    EXPECT_FALSE(app.world().resource<spray::Escape>()->front);
}

}  // namespace
