// Traffic far out of sight drives without a body: along its lane at its speed, on the ground,
// and back to a body where it stands and at its speed as the camera comes near, never inside
// another body. Real vehicles on the game's physics, over a flat floor at the road's height.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chase_state/chase_state.h"
#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "npc/traffic.h"
#include "npc/traffic_systems.h"
#include "support/app.h"
#include "support/roads.h"
#include "terrain_parts/terrain_parts.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace {

using eng::Entity;

constexpr eng::Duration kFarStep{15'625'000};  // one fixed step a frame, as the game's 64 Hz
constexpr int kFarHz = 64;
constexpr float kFarLane = 2.3f;
// Roads and floor stand high above the sea; the layout has no grid, so the terrain it
// answers lies at 0 and the cars go by the roads' height, as on a bridge.
constexpr float kFarFloorY = 10.0f;

struct FarWorld : test::HeadlessApp {
    explicit FarWorld(std::vector<worldgen::Road> roads) : HeadlessApp(kFarStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        add_message<npc::Say>();
        worldgen::IslandLayout layout;
        layout.seed = 1337;
        layout.roads = std::move(roads);
        insert_resource(npc::number_road_ends(layout.roads));
        insert_resource(std::move(layout));
        init_resource<npc::NpcDirector>();
        add_systems(eng::Update,
                    eng::systems<npc::drive_traffic, npc::move_kinematic_traffic, npc::settle_traffic_bodies,
                                 npc::look_along_far_lanes>());
        world().spawn(eng::Collider::heightfield(std::vector<float>(65 * 65, 0.0f), 65, 65, {2400, 1, 2400}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, kFarFloorY, 0), terrain::TerrainColliderChunk{});
        camera = world().spawn(eng::Transform{}, common::MainCamera{});
        frames(1);
    }

    // The camera's global transform at once, so the next frame already sees it there.
    void look(glm::vec3 from, glm::vec3 at) {
        const eng::Transform t = eng::Transform::from_translation(from).looking_at(at);
        *world().get_mut<eng::Transform>(camera) = t;
        world().get_mut<eng::GlobalTransform>(camera)->m = t.matrix();
    }

    // A traffic sedan on road 0, `along` it, heading its way, as the spawner makes one.
    Entity car(float along, float cruise, float direction = 1.0f) {
        const worldgen::Road& road = world().resource<worldgen::IslandLayout>()->roads[0];
        const worldgen::RoadPoint q = worldgen::road_point_at(road, along);
        const glm::vec2 t = direction * glm::normalize(glm::vec2(q.direction.x, q.direction.z));
        const glm::vec3 at = q.point + kFarLane * glm::vec3(-t.y, 0.0f, t.x) + glm::vec3(0.0f, 1.3f, 0.0f);
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity e = vehicles::spawn_vehicle(
            commands, *world().resource<vehicles::VehicleModelCache>(), *world().resource_mut<eng::Assets<eng::Mesh>>(),
            *world().resource_mut<eng::Assets<eng::StandardMaterial>>(), vehicles::VehicleKind::BeigeSedan, at,
            std::atan2(-t.x, -t.y), std::nullopt, vehicles::kNonPlayer, 1);
        npc::TrafficAi ai;
        ai.road = 0;
        ai.along = along;
        ai.direction = direction;
        ai.cruise_speed = cruise;
        ai.honk_cooldown = 100.0f;
        commands.entity(e).insert(ai, npc::TrafficCar{});
        queue.apply(world());
        return e;
    }

    void seconds(float s) { frames(static_cast<int>(std::lround(s * kFarHz))); }
    bool bodiless(Entity e) { return world().get<npc::KinematicTraffic>(e) != nullptr; }
    bool has_body(Entity e) { return world().resource<eng::PhysicsWorld>()->find(e).valid(); }
    glm::vec3 at(Entity e) { return world().get<eng::Transform>(e)->translation; }
    glm::vec3 velocity(Entity e) { return world().get<eng::LinearVelocity>(e)->value; }
    glm::vec3 up(Entity e) { return world().get<eng::Transform>(e)->rotation * glm::vec3(0, 1, 0); }
    float rest_height(Entity e) {
        vehicles::Vehicle copy = *world().get<vehicles::Vehicle>(e);
        return kFarFloorY + npc::rest_on_wheels(copy, 0.0f).height;
    }
    // Whether the car's boxes meet `other` where it stands.
    bool inside(Entity e, Entity other) {
        std::vector<eng::OverlapHit> hits;
        eng::QueryFilter filter;
        filter.excluded = {e};
        const eng::Transform* t = world().get<eng::Transform>(e);
        world().resource<eng::PhysicsWorld>()->overlap_collider(
            eng::Collider::compound(vehicles::collision_boxes(vehicles::VehicleKind::BeigeSedan)),
            eng::Transform{t->translation, t->rotation}, filter, hits);
        return std::any_of(hits.begin(), hits.end(), [&](const eng::OverlapHit& h) { return h.body == other; });
    }
    glm::vec3 camera_at() { return world().get<eng::Transform>(camera)->translation; }
    // Whether the car's boxes meet anything but the ground where it stands.
    bool overlaps(Entity e) {
        std::vector<eng::OverlapHit> hits;
        eng::QueryFilter filter;
        filter.excluded = {e};
        const eng::Transform* t = world().get<eng::Transform>(e);
        world().resource<eng::PhysicsWorld>()->overlap_collider(
            eng::Collider::compound(vehicles::collision_boxes(vehicles::VehicleKind::BeigeSedan)),
            eng::Transform{t->translation, t->rotation}, filter, hits);
        for (const eng::OverlapHit& h : hits)
            if (!world().get<terrain::TerrainColliderChunk>(h.body)) return true;
        return false;
    }

    Entity camera;
};

worldgen::Road far_straight() { return test::road({{-1000, kFarFloorY, 0}, {1000, kFarFloorY, 0}}); }

TEST(FarTraffic, WhenACarNeedsABodyAndWhenItMayDropIt) {
    const npc::Viewer viewer{glm::vec3(0.0f), glm::vec3(1, 0, 0)};
    struct Case {
        std::string name;
        glm::vec3 at;
        std::optional<npc::Viewer> viewer;
        std::optional<glm::vec3> player;
        bool needs, may_drop;
    };
    const Case cases[] = {
        {"near, behind", {-90, 0, 0}, viewer, std::nullopt, true, false},
        {"in sight at 160 m", {160, 0, 0}, viewer, std::nullopt, true, false},
        {"in sight at 200 m keeps its body", {200, 0, 0}, viewer, std::nullopt, false, false},
        {"behind at 120 m keeps what it has", {-120, 0, 0}, viewer, std::nullopt, false, false},
        {"behind at 200 m", {-200, 0, 0}, viewer, std::nullopt, false, true},
        {"beside the cone at 200 m keeps what it has", {20, 0, 199}, viewer, std::nullopt, false, false},
        {"the player near though the camera is far", {-300, 0, 0}, viewer, glm::vec3(-250, 0, 0), true, false},
        {"no camera, the player near", {0, 0, 0}, std::nullopt, glm::vec3(50, 0, 0), true, false},
        {"no camera never drops", {0, 0, 0}, std::nullopt, glm::vec3(500, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        const npc::Sighting s = npc::sighting(c.at, c.viewer, c.player);
        EXPECT_EQ(npc::needs_body(s), c.needs) << c.name;
        EXPECT_EQ(npc::may_drop_body(s), c.may_drop) << c.name;
    }
}

TEST(FarTraffic, ACarSpawnedOutOfSightFollowsItsLaneAtItsSpeedOnTheGround) {
    // Along +x, then a bend onto +z: the lane is 2.3 m right of the centre line on both legs.
    FarWorld app({test::road({{-1000, kFarFloorY, 0}, {300, kFarFloorY, 0}, {300, kFarFloorY, 1000}})});
    app.look({-900, 20, 0}, {-1000, 0, 0});
    const Entity e = app.car(1000.0f, 12.0f);
    app.frames(2);
    ASSERT_TRUE(app.bodiless(e));
    EXPECT_FALSE(app.has_body(e));

    app.seconds(6.0f);
    ASSERT_TRUE(app.bodiless(e));
    const float speed = app.world().get<npc::KinematicTraffic>(e)->speed;
    EXPECT_NEAR(speed, 12.0f, 1.0f);
    const glm::vec3 a = app.at(e);
    const float spin = app.world().get<vehicles::Vehicle>(e)->wheels[0].spin_angle;
    app.seconds(1.0f);
    const glm::vec3 b = app.at(e);
    EXPECT_NEAR(glm::distance(a, b), speed, 1.0f) << "a second's drive at its speed";
    EXPECT_NEAR(b.z, kFarLane, 0.3f);
    EXPECT_NEAR(b.y, app.rest_height(e), 0.02f) << "on its wheels, on the ground";
    EXPECT_GT(app.up(e).y, 0.99f);
    EXPECT_NEAR(glm::length(app.velocity(e)), speed, 1.0f);
    const vehicles::Vehicle& v = *app.world().get<vehicles::Vehicle>(e);
    EXPECT_NEAR(v.wheels[0].spin_angle - spin, speed / v.wheels[0].radius, 2.0f) << "its wheels roll";

    // Round the bend and up the second leg, still in its lane (the right of +z is -x).
    app.seconds(40.0f);
    ASSERT_TRUE(app.bodiless(e));
    const glm::vec3 c = app.at(e);
    EXPECT_GT(c.z, 100.0f);
    EXPECT_NEAR(c.x, 300.0f - kFarLane, 0.4f);
    EXPECT_FALSE(app.has_body(e));
}

TEST(FarTraffic, ACarTakesItsBodyWhereItDrivesAndAtItsSpeed) {
    FarWorld app({far_straight()});
    app.look({0, 20, 0}, {-100, 0, 0});
    const Entity e = app.car(1300.0f, 12.0f);  // x = 300
    app.seconds(6.0f);
    ASSERT_TRUE(app.bodiless(e));
    const glm::vec3 before = app.at(e);
    const glm::vec3 v_before = app.velocity(e);
    const float height = before.y;

    // The camera turns to it from 130 m: in sight, so it takes a body at once.
    app.look({before.x - 130.0f, 20, 0}, before);
    app.frames(2);
    ASSERT_FALSE(app.bodiless(e));
    ASSERT_TRUE(app.has_body(e));
    const glm::vec3 after = app.at(e);
    EXPECT_NEAR(glm::distance(after, before), 2.0f * glm::length(v_before) / kFarHz, 0.1f) << "no jump";
    EXPECT_NEAR(glm::length(app.velocity(e) - v_before), 0.0f, 0.5f) << "at the speed it drove";

    // A second on its wheels: it drives on as it did, with no drop, no bounce, no tilt.
    float lowest = after.y, highest = after.y;
    for (int i = 0; i < kFarHz; ++i) {
        app.frames(1);
        lowest = std::min(lowest, app.at(e).y);
        highest = std::max(highest, app.at(e).y);
        EXPECT_GT(app.up(e).y, 0.995f);
    }
    EXPECT_NEAR(lowest, height, 0.05f);
    EXPECT_NEAR(highest, height, 0.05f);
    EXPECT_NEAR(app.at(e).z, kFarLane, 0.3f);
    EXPECT_NEAR(app.velocity(e).x, v_before.x, 1.5f);
}

TEST(FarTraffic, ACalmCarFarOutOfSightDropsItsBodyButNotWhenAnyoneElseHasAHandInIt) {
    for (const bool chased : {false, true}) {
        FarWorld app({far_straight()});
        app.look({0, 20, 0}, {100, 0, 0});  // in sight within 170 m: it keeps its body
        const Entity e = app.car(1150.0f, 10.0f);  // x = 150
        app.seconds(4.0f);
        ASSERT_FALSE(app.bodiless(e));
        ASSERT_TRUE(app.has_body(e));
        if (chased) app.world().insert(e, chase::Chaser{});
        app.look({0, 20, 0}, {-100, 0, 0});
        app.seconds(1.0f);
        EXPECT_EQ(app.bodiless(e), !chased) << (chased ? "chased" : "calm");
        EXPECT_EQ(app.has_body(e), chased);
        // And back: near again, the chase long over, it takes its body.
        if (chased) continue;
        app.look({app.at(e).x - 60.0f, 20, 0}, app.at(e));
        app.frames(2);
        EXPECT_TRUE(app.has_body(e));
    }
}

TEST(FarTraffic, ATakenBodyNeverLandsInsideAnother) {
    // Something stands in the lane where a bodiless car waits. Behind the camera it takes its
    // body at the nearest free spot of its lane; in sight it waits without one until the spot
    // is clear.
    for (const bool in_sight : {false, true}) {
        FarWorld app({far_straight()});
        app.look({0, 20, 0}, {-100, 0, 0});
        const Entity e = app.car(1300.0f, 0.0f);
        app.seconds(1.0f);
        ASSERT_TRUE(app.bodiless(e));
        const glm::vec3 here = app.at(e);
        const Entity crate = app.world().spawn(eng::Collider::cuboid(2.5f, 2.0f, 2.5f), eng::RigidBody::Static,
                                               eng::Transform::from_translation({here.x + 1.0f, kFarFloorY + 1.0f, here.z}));
        app.frames(1);
        if (in_sight)
            app.look({here.x - 120.0f, 20, 0}, here);
        else
            app.look({here.x + 60.0f, 20, 0}, {here.x + 200.0f, 0, 0});
        app.frames(3);
        if (!in_sight) {
            ASSERT_TRUE(app.has_body(e));
            EXPECT_FALSE(app.overlaps(e));
            EXPECT_NEAR(app.at(e).z, kFarLane, 0.1f) << "still in its lane";
            EXPECT_NEAR(std::abs(app.at(e).x - here.x), 4.0f, 0.5f) << "the nearest free spot";
            continue;
        }
        EXPECT_TRUE(app.bodiless(e));
        EXPECT_FALSE(app.has_body(e));
        app.world().despawn(crate);
        app.frames(3);
        ASSERT_TRUE(app.has_body(e));
        EXPECT_NEAR(app.at(e).x, here.x, 0.05f) << "where it stood";
        EXPECT_FALSE(app.overlaps(e));
    }
}

// What far traffic may drive into on its lane without its driver knowing, standing across the
// lane at x = 0, as the camera comes near.
enum class InTheWay { Nothing, Crate, FelledTree, Trampoline };

Entity place(FarWorld& app, InTheWay what, float x) {
    switch (what) {
        case InTheWay::Nothing: return Entity{};
        case InTheWay::Crate:
            return app.world().spawn(eng::Collider::cuboid(2.5f, 2.0f, 2.5f), eng::RigidBody::Static,
                                     eng::Transform::from_translation({x, kFarFloorY + 1.0f, kFarLane}));
        case InTheWay::FelledTree:
            // Lying on the ground across both lanes, as a tree the player felled does.
            return app.world().spawn(eng::Collider::cuboid(0.7f, 0.7f, 14.0f), eng::RigidBody::Dynamic,
                                     eng::Mass{300.0f},
                                     eng::Transform::from_translation({x, kFarFloorY + 0.36f, 0.0f}));
        case InTheWay::Trampoline:
            return app.world().spawn(eng::Collider::cylinder(1.8f, 0.9f), eng::RigidBody::Static,
                                     eng::Transform::from_translation({x, kFarFloorY + 0.45f, kFarLane}));
    }
    return Entity{};
}

TEST(FarTraffic, ACarThatComesIntoViewNeverDrivesThroughWhatStandsInItsLane) {
    constexpr float kViewRange = 220.0f;  // beyond this nobody tells a car from the road
    struct Case {
        std::string name;
        InTheWay what;
        float start_x, cruise;
        // Where the camera stands and looks at time t (s).
        std::function<std::pair<glm::vec3, glm::vec3>(float)> camera;
        float seconds;
        bool stops;  // short of x = 0; otherwise it drives on past it
    };
    // Towards the car along the road, looking at it, 6 m/s: the car comes within look reach
    // before the obstacle and within sight range after it. Or standing 100 m past the obstacle
    // with its back to the car, turning round after 40 s.
    const auto towards = [](float t) {
        const glm::vec3 at(400.0f - 6.0f * t, 20.0f, 0.0f);
        return std::pair{at, at - glm::vec3(100.0f, 10.0f, 0.0f)};
    };
    const auto turning = [](float t) {
        const glm::vec3 at(100.0f, 20.0f, 0.0f);
        return std::pair{at, at + glm::vec3(t < 40.0f ? 100.0f : -100.0f, -10.0f, 0.0f)};
    };
    const Case cases[] = {
        {"a crate, driving into view", InTheWay::Crate, -400.0f, 12.0f, towards, 45.0f, true},
        {"a felled tree, driving into view", InTheWay::FelledTree, -400.0f, 12.0f, towards, 45.0f, true},
        {"a trampoline, driving into view", InTheWay::Trampoline, -400.0f, 12.0f, towards, 45.0f, true},
        {"a crate, behind the camera until it turns", InTheWay::Crate, -400.0f, 12.0f, turning, 42.0f, true},
        {"a free road", InTheWay::Nothing, -400.0f, 12.0f, towards, 45.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FarWorld app({far_straight()});
        app.look(c.camera(0.0f).first, c.camera(0.0f).second);
        const Entity e = app.car(1000.0f + c.start_x, c.cruise);
        const Entity obstacle = place(app, c.what, 0.0f);
        app.frames(2);
        ASSERT_TRUE(app.bodiless(e)) << "spawned far off, it starts without a body";

        bool through = false, took_body = false;
        int frames_in_view = 0, with_body = 0;
        glm::vec3 body_at{0.0f}, body_velocity{0.0f};
        const int total = static_cast<int>(c.seconds * kFarHz);
        // Half a second on its wheels is enough: then its rays and its body are the physics' matter.
        for (int i = 0; i < total && with_body < kFarHz / 2; ++i) {
            const auto [from, at] = c.camera(static_cast<float>(i) / kFarHz);
            app.look(from, at);
            app.frames(1);
            const bool in_view = glm::distance(app.at(e), app.camera_at()) < kViewRange;
            frames_in_view += in_view ? 1 : 0;
            if (in_view && obstacle != Entity{} && app.inside(e, obstacle)) through = true;
            with_body += took_body ? 1 : 0;
            if (!took_body && app.has_body(e)) {
                took_body = true;
                body_at = app.at(e);
                body_velocity = app.velocity(e);
                EXPECT_FALSE(app.overlaps(e)) << "its body comes in free space";
            }
        }
        EXPECT_GT(frames_in_view, 2 * kFarHz);
        EXPECT_FALSE(through) << "inside what stands in its lane while in view";
        ASSERT_TRUE(took_body) << "near and in sight it has its body";
        const float front = body_at.x + app.world().get<vehicles::Vehicle>(e)->half_extents.z;
        if (c.stops) {
            EXPECT_LT(front, -1.25f) << "stopped short of it";
            EXPECT_LT(glm::length(body_velocity), 1.0f) << "waiting there";
        } else {
            EXPECT_NEAR(body_velocity.x, c.cruise, 1.5f) << "taken at its speed, as it drove";
            EXPECT_GT(body_at.x, 0.0f) << "past where the others stood";
        }
    }
}

TEST(FarTraffic, ACarThatDroveIntoSomethingUnseenIsClearOfItBeforeItComesIntoView) {
    FarWorld app({far_straight()});
    app.look({420, 20, 0}, {320, 10, 0});
    const Entity e = app.car(1000.0f, 0.0f);  // x = 0, standing
    app.frames(2);
    ASSERT_TRUE(app.bodiless(e));
    // Dropped on it while the camera is 420 m off.
    const Entity crate = place(app, InTheWay::Crate, 0.0f);
    app.frames(2);
    ASSERT_TRUE(app.inside(e, crate));
    for (int i = 0; i < 60 * kFarHz; ++i) {
        const glm::vec3 from(420.0f - 10.0f * static_cast<float>(i) / kFarHz, 20.0f, 0.0f);
        app.look(from, from - glm::vec3(100, 10, 0));
        app.frames(1);
        const float d = glm::distance(app.at(e), app.camera_at());
        if (d < 220.0f) {
            ASSERT_FALSE(app.inside(e, crate)) << "frame " << i;
        }
        if (d < 120.0f) break;
    }
    EXPECT_TRUE(app.has_body(e));
    EXPECT_FALSE(app.overlaps(e));
    EXPECT_NEAR(app.at(e).z, kFarLane, 0.1f) << "still in its lane";
}

}  // namespace
