// The traffic driver on small road networks: lanes, junctions, dead ends, loops, speed
// limits and removal, then the other road users: vehicles, people, obstacles, overtaking,
// the horn, backing out and hard hits.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "chase_state/chase_state.h"
#include "chatter/chatter.h"
#include "engine/numeric.h"
#include "support/roads.h"
#include "common/common.h"
#include "crime_state/crime_state.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "npc/traffic_systems.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;

constexpr float kDt = 0.016f;
constexpr float kHalfLength = 2.3f;
constexpr float kUntouched = 0.123f;  // a throttle nobody else writes

using test::road;

std::string driver_line(chatter::Topic topic) {
    return chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Driver), chatter::code(topic));
}

eng::Transform pose(glm::vec3 at, glm::vec3 forward, glm::vec3 up = {0, 1, 0}) {
    return eng::Transform::from_translation(at).looking_at(at + forward, up);
}

struct Network {
    std::vector<worldgen::Road> roads;
    std::vector<worldgen::Town> towns;
    std::vector<worldgen::Tunnel> tunnels;
};

// The driver alone on a network of roads, with physics for its rays; bare vehicles stand
// where they are put, at the speed they are given.
struct DriveWorld : test::HeadlessApp {
    explicit DriveWorld(Network net) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        worldgen::IslandLayout layout;
        layout.seed = 1337;
        layout.roads = std::move(net.roads);
        layout.towns = std::move(net.towns);
        layout.tunnels = std::move(net.tunnels);
        insert_resource(npc::number_road_ends(layout.roads));
        insert_resource(std::move(layout));
        init_resource<npc::NpcDirector>();
        collect<common::PlaySfx>();
        collect<common::GameEvent>();
        add_message<npc::Say>();
        collect<npc::Say>();
    }
    void with_driver() { add_systems(eng::Update, eng::systems<npc::drive_traffic>()); }

    Entity vehicle(glm::vec3 at, glm::vec3 forward, float speed) {
        vehicles::Vehicle v;
        v.half_extents = {0.9f, 0.7f, kHalfLength};
        v.controller = vehicles::kNonPlayer;
        const eng::Transform t = pose(at, forward);
        return world().spawn(t, v, eng::LinearVelocity{speed * glm::normalize(forward)});
    }
    Entity car(glm::vec3 at, glm::vec3 forward, float speed, std::uint64_t on, float direction, float along,
               float cruise = 15.0f) {
        const Entity e = vehicle(at, forward, speed);
        npc::TrafficAi ai;
        ai.road = on;
        ai.direction = direction;
        ai.along = along;
        ai.cruise_speed = cruise;
        ai.honk_cooldown = 3.0f;
        vehicles::VehicleInput input;
        input.throttle = kUntouched;
        world().insert(e, ai, input);
        return e;
    }
    // A car the driver has seen before, so this frame's controls are written.
    Entity seen_car(glm::vec3 at, glm::vec3 forward, float speed, std::uint64_t on, float direction, float along,
                    float cruise = 15.0f) {
        const Entity e = car(at, forward, speed, on, direction, along, cruise);
        npc::DriveState ds;
        ds.checkpoint = along;
        world().insert(e, ds);
        return e;
    }
    Entity camera(glm::vec3 at, glm::vec3 looking) {
        return world().spawn(pose(at, looking - at), common::MainCamera{});
    }
    Entity wall(glm::vec3 centre, glm::vec3 size, bool terrain) {
        const Entity e = world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Static,
                                       eng::Transform::from_translation(centre));
        if (terrain) world().insert(e, terrain::TerrainColliderChunk{});
        return e;
    }
    void untouch(Entity e) { input(e).throttle = kUntouched; }

    npc::TrafficAi& ai(Entity e) { return *world().get_mut<npc::TrafficAi>(e); }
    npc::DriveState& state(Entity e) { return *world().get_mut<npc::DriveState>(e); }
    vehicles::VehicleInput& input(Entity e) { return *world().get_mut<vehicles::VehicleInput>(e); }
    npc::NpcDirector& director() { return *world().resource_mut<npc::NpcDirector>(); }
};

const Network kStraight{{road({{0, 0, 0}, {400, 0, 0}}), road({{0, 0, 40}, {400, 0, 40}}, 7.0f)}, {}, {}};

TEST(TrafficDriver, FirstSightSetsTheLaneAndLeavesTheControls) {
    struct Case {
        std::uint64_t road;
        float z, lane;
    };
    for (const Case& c : {Case{0, 0.0f, 2.3f}, Case{1, 40.0f, 5.8f}}) {
        DriveWorld app(kStraight);
        app.with_driver();
        const Entity car = app.car({100, 0, c.z}, {1, 0, 0}, 0.0f, c.road, 1.0f, 100.0f);
        app.frames(1);
        ASSERT_NE(app.world().get<npc::DriveState>(car), nullptr);
        EXPECT_FLOAT_EQ(app.state(car).lane_offset, c.lane);
        EXPECT_FLOAT_EQ(app.state(car).checkpoint, 100.0f);
        EXPECT_FLOAT_EQ(app.input(car).throttle, kUntouched);
        app.frames(1);
        // Off on the centre line, it pulls away to the right, towards its lane.
        EXPECT_GT(app.input(car).throttle, 0.2f);
        EXPECT_GT(app.input(car).steer, 0.0f);
        EXPECT_FALSE(app.input(car).handbrake);
        EXPECT_EQ(app.input(car).blinker, 0);
    }
}

TEST(TrafficDriver, NobodyElsesVehicleIsDriven) {
    DriveWorld app(kStraight);
    app.with_driver();
    const Entity players = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
    app.world().get_mut<vehicles::Vehicle>(players)->controller = vehicles::kPlayer;
    const Entity left = app.seen_car({200, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 200.0f);
    app.ai(left).abandoned = true;
    app.frames(2);
    EXPECT_FLOAT_EQ(app.input(players).throttle, kUntouched);
    EXPECT_FLOAT_EQ(app.input(left).throttle, kUntouched);
}

TEST(TrafficDriver, CulpritsTakeTownsAtFullTiltPhonersLookAtNothingAheadPursuersAreLeftAlone) {
    Network net = kStraight;
    worldgen::Town town;
    town.centre = {200, 0};
    town.radius = 50.0f;
    net.towns = {town};
    enum class Mark { None, Culprit, Distracted, Pursuer };
    struct Case {
        const char* what;
        Mark mark;
        bool blocked;    // a standing car 12 m ahead in the lane, out of town
        float throttle;  // unblocked
    };
    const Case cases[] = {
        {"ordinary in town, too fast", Mark::None, false, -1.0f},
        {"a culprit is not held to 10 m/s", Mark::Culprit, false, 1.0f},
        {"a phoner is", Mark::Distracted, false, -1.0f},
        {"ordinary behind a standing car brakes", Mark::None, true, 0.0f},
        {"a phoner does not brake for it", Mark::Distracted, true, 0.0f},
        {"a pursuer is the pursuit's to drive", Mark::Pursuer, false, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveWorld app(net);
        app.with_driver();
        const float x = c.blocked ? 100.0f : 200.0f;
        const Entity car = app.seen_car({x, 0, 2.3f}, {1, 0, 0}, 11.2f, 0, 1.0f, x, 20.0f);
        if (c.blocked) app.vehicle({x + 12.0f, 0, 2.3f}, {1, 0, 0}, 0.0f);
        if (c.mark == Mark::Culprit) app.world().insert(car, hitrun::HitAndRun{});
        if (c.mark == Mark::Distracted) app.world().insert(car, hitrun::Distracted{});
        if (c.mark == Mark::Pursuer) app.world().insert(car, hitrun::PursueNpc{car});
        app.frames(1);
        if (c.blocked) {
            if (c.mark == Mark::Distracted)
                EXPECT_GT(app.input(car).throttle, 0.5f);
            else
                EXPECT_LT(app.input(car).throttle, 0.0f);
        } else {
            EXPECT_NEAR(app.input(car).throttle, c.throttle, 0.03f);
        }
    }
}

TEST(TrafficDriver, AHaltedCarIsLeftStanding) {
    DriveWorld app(kStraight);
    app.with_driver();
    const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
    app.ai(car).halted = true;
    app.frames(2);
    EXPECT_FLOAT_EQ(app.input(car).throttle, kUntouched);
}

TEST(TrafficDriver, AChasingCarIsLeftToTheChaseAndTakenBackAfresh) {
    DriveWorld app(kStraight);
    app.with_driver();
    const Entity chasing = app.seen_car({110, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 110.0f);
    app.world().insert(chasing, chase::Chaser::police_car());
    const Entity behind = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
    app.frames(1);
    EXPECT_FLOAT_EQ(app.input(chasing).throttle, kUntouched);
    EXPECT_EQ(app.world().get<npc::DriveState>(chasing), nullptr);
    // Still a car on the road for the others.
    EXPECT_EQ(app.state(behind).block_reason, npc::kBlockVehicle);

    app.world().remove<chase::Chaser>(chasing);
    app.frames(1);
    ASSERT_NE(app.world().get<npc::DriveState>(chasing), nullptr);
    EXPECT_FLOAT_EQ(app.state(chasing).checkpoint, 110.0f);
    app.frames(1);
    EXPECT_GT(app.input(chasing).throttle, 0.2f);
}

TEST(TrafficDriver, AFireTruckOnACallIsLeftToItsCrew) {
    DriveWorld app(kStraight);
    app.with_driver();
    const Entity truck = app.car({110, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 110.0f);
    app.world().insert(truck, planted::FireCrew{});
    const Entity behind = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
    app.frames(2);
    EXPECT_FLOAT_EQ(app.input(truck).throttle, kUntouched);
    EXPECT_EQ(app.world().get<npc::DriveState>(truck), nullptr) << "not even seen by the driver";
    // Still a truck on the road for the others.
    EXPECT_EQ(app.state(behind).blocker, std::optional<Entity>(truck));
    EXPECT_EQ(app.state(behind).block_reason, npc::kBlockVehicle);

    // The call over, it is traffic again.
    app.world().remove<planted::FireCrew>(truck);
    app.frames(2);
    ASSERT_NE(app.world().get<npc::DriveState>(truck), nullptr);
    EXPECT_GT(app.input(truck).throttle, 0.2f);
}

TEST(TrafficDriver, SpeedIsCappedInTownsAtRoadEndsAndOnTheVerge) {
    Network net = kStraight;
    worldgen::Town town;
    town.centre = {200, 0};
    town.radius = 50.0f;
    net.towns = {town};
    struct Case {
        const char* what;
        float x, speed;
        float pull_over;
        float throttle;
    };
    // On the lane and straight, the target is the cap; throttle is a quarter of the shortfall.
    const Case cases[] = {
        {"open road", 100.0f, 11.0f, 0.0f, 1.0f},
        {"in town: 10 m/s", 200.0f, 9.0f, 0.0f, 0.25f},
        {"in town, too fast", 200.0f, 11.2f, 0.0f, -1.0f},
        {"20 m from the end: 11.5 m/s", 380.0f, 10.5f, 0.0f, 0.25f},
        {"at 30 m the end does not count yet", 370.0f, 10.5f, 0.0f, 1.0f},
        {"on the verge: 2.5 m/s", 100.0f, 1.5f, 1.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveWorld app(net);
        app.with_driver();
        const Entity car = app.seen_car({c.x, 0, 2.3f}, {1, 0, 0}, c.speed, 0, 1.0f, c.x, 20.0f);
        app.ai(car).pull_over_timer = c.pull_over;
        app.frames(1);
        EXPECT_NEAR(app.input(car).throttle, c.throttle, 0.03f);
    }
}

// Road 0 runs east into a junction at the origin; 1 leaves it north (-z), 2 south (+z) and 3
// ends there from the east. Road 4 is a town street: never taken.
const Network kJunction{{road({{-200, 0, 0}, {0, 0, 0}}), road({{0, 0, 0}, {0, 0, -200}}),
                         road({{0, 0, 1}, {0, 0, 200}}), road({{200, 0, 0}, {1, 0, 1}}),
                         road({{0, 0, 0}, {-50, 0, -50}}, 4.0f, true)},
                        {},
                        {}};

TEST(TrafficDriver, PicksTheNextRoadByPlaceAndIndicatesTheTurn) {
    struct Case {
        float x;
        std::uint64_t next;
        int blinker;
        float direction, along;
    };
    // The pick is (|x| as an integer + the current road) mod the three roads that qualify.
    const Case cases[] = {{-30.0f, 1, -1, 1.0f, 0.0f},
                          {-31.7f, 2, 1, 1.0f, 0.0f},
                          {-32.2f, 3, 0, -1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        DriveWorld app(kJunction);
        app.with_driver();
        const Entity car = app.seen_car({c.x, 0, 2.3f}, {1, 0, 0}, 5.0f, 0, 1.0f, 200.0f + c.x);
        app.frames(1);
        ASSERT_EQ(app.state(car).next_road, std::optional<std::uint64_t>(c.next));
        EXPECT_EQ(app.input(car).blinker, c.blinker);

        // At the junction it switches roads and leaves the controls for the next frame.
        *app.world().get_mut<eng::Transform>(car) = pose({-4, 0, 2.3f}, {1, 0, 0});
        *app.world().get_mut<eng::GlobalTransform>(car) = eng::GlobalTransform{pose({-4, 0, 2.3f}, {1, 0, 0}).matrix()};
        app.untouch(car);
        app.frames(1);
        EXPECT_EQ(app.ai(car).road, c.next);
        EXPECT_EQ(app.ai(car).direction, c.direction);
        const float length = app.world().resource<worldgen::IslandLayout>()->roads[c.next].lengths.back();
        EXPECT_FLOAT_EQ(app.ai(car).along, c.direction > 0.0f ? 0.0f : length);
        EXPECT_FLOAT_EQ(app.state(car).checkpoint, app.ai(car).along);
        EXPECT_FALSE(app.state(car).next_road);
        EXPECT_FLOAT_EQ(app.input(car).throttle, kUntouched);
    }
}

// Road 0 ends at x = 400 where only a town street goes on.
const Network kDeadEnd{{road({{0, 0, 0}, {400, 0, 0}}), road({{400, 0, 0}, {500, 0, 0}}, 4.0f, true)}, {}, {}};

TEST(TrafficDriver, DeadEndTurnsRoundInViewAndRemovesOutOfView) {
    struct Case {
        const char* what;
        std::optional<std::pair<glm::vec3, glm::vec3>> camera;
        bool turns;
    };
    const Case cases[] = {
        {"watched", std::pair{glm::vec3(300, 20, 0), glm::vec3(396, 0, 2.3f)}, true},
        {"camera looks away", std::pair{glm::vec3(300, 20, 0), glm::vec3(200, 0, 0)}, false},
        {"camera too far", std::pair{glm::vec3(150, 20, 0), glm::vec3(396, 0, 2.3f)}, false},
        {"no camera", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveWorld app(kDeadEnd);
        app.with_driver();
        if (c.camera) app.camera(c.camera->first, c.camera->second);
        const Entity car = app.seen_car({396, 0, 2.3f}, {1, 0, 0}, 4.0f, 0, 1.0f, 396.0f);
        app.frames(1);
        if (!c.turns) {
            EXPECT_FALSE(app.world().alive(car));
            EXPECT_EQ(app.director().traffic_removed, 1u);
            continue;
        }
        ASSERT_TRUE(app.world().alive(car));
        EXPECT_EQ(app.ai(car).direction, -1.0f);
        EXPECT_GT(app.state(car).turn_timer, 0.0f);
        EXPECT_FLOAT_EQ(app.input(car).throttle, kUntouched);
        app.frames(1);
        EXPECT_EQ(app.input(car).blinker, -1) << "the left indicator while turning round";
        EXPECT_LT(app.input(car).steer, 0.0f) << "round to the left";
    }
}

TEST(TrafficDriver, ALoopWrapsItsLookAheadAndNeverEnds) {
    const Network loop{{road({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {0, 0, 0}})}, {}, {}};
    DriveWorld app(loop);
    app.with_driver();
    // 10 m before the loop closes, heading north in its lane, looking 17 m ahead.
    const Entity car = app.seen_car({2.3f, 0, 10}, {0, 0, -1}, 10.0f, 0, 1.0f, 390.0f);
    for (int i = 0; i < 3; ++i) app.frames(1);
    EXPECT_EQ(app.ai(car).road, 0u);
    EXPECT_FALSE(app.state(car).next_road);
    EXPECT_EQ(app.state(car).turn_timer, 0.0f);
    // The point it aims at lies past the start, round the corner to the right.
    EXPECT_GT(app.input(car).steer, 0.3f);
}

TEST(TrafficDriver, StuckVehiclesAreRemovedOnlyOutOfView) {
    struct Case {
        const char* what;
        glm::vec3 camera_at, looking;
        float stuck;
        bool kept;
    };
    const Case cases[] = {
        {"in view", {50, 10, 2}, {100, 0, 2.3f}, 100.0f, true},
        {"out of view", {50, 10, 2}, {0, 0, 2}, 25.1f, false},
        {"not long enough", {50, 10, 2}, {0, 0, 2}, 24.9f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveWorld app(kStraight);
        app.with_driver();
        app.camera(c.camera_at, c.looking);
        const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
        app.state(car).stuck_timer = c.stuck - kDt;
        app.frames(1);
        EXPECT_EQ(app.world().alive(car), c.kept);
    }
    // Eight metres of progress start the count again.
    DriveWorld app(kStraight);
    app.with_driver();
    const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
    app.state(car).checkpoint = 91.0f;
    app.state(car).stuck_timer = 30.0f;
    app.frames(1);
    EXPECT_TRUE(app.world().alive(car));
    EXPECT_FLOAT_EQ(app.state(car).checkpoint, 100.0f);
    EXPECT_EQ(app.state(car).stuck_timer, 0.0f);
}

TEST(TrafficDriver, ARoadIndexFromElsewhereFallsBackToTheNearestRoad) {
    DriveWorld app(kStraight);
    app.with_driver();
    const Entity car = app.car({100, 0, 38}, {-1, 0, 0}, 0.0f, 99, 1.0f, 0.0f);
    app.frames(1);
    EXPECT_EQ(app.ai(car).road, 1u);
    EXPECT_EQ(app.ai(car).direction, -1.0f);
    EXPECT_FLOAT_EQ(app.ai(car).along, 100.0f);
}

TEST(TrafficDriver, WithOnlyAPavementRoadToJoinTheCarStopsWhereItIs) {
    // A town street is no road for traffic: the car keeps its foreign index and stands.
    DriveWorld app(Network{{road({{0, 0, 0}, {400, 0, 0}}, 4.0f, true)}, {}, {}});
    app.with_driver();
    const Entity car = app.car({100, 0, 2}, {1, 0, 0}, 6.0f, 7, 1.0f, 0.0f);
    app.frames(3);
    ASSERT_TRUE(app.world().alive(car)) << "left to the recycling, not removed here";
    EXPECT_EQ(app.ai(car).road, 7u);
    EXPECT_EQ(app.world().get<npc::DriveState>(car), nullptr);
    EXPECT_EQ(app.input(car).throttle, 0.0f);
    EXPECT_EQ(app.input(car).steer, 0.0f);
    EXPECT_TRUE(app.input(car).handbrake);
    EXPECT_EQ(app.director().traffic_removed, 0u);
}

TEST(TrafficDriver, AWreckIsLeftWithHazardLightsAndItsDriverGetsOut) {
    struct Case {
        const char* what;
        bool wrecked;
        float submersion;
        glm::vec3 up;
    };
    const Case cases[] = {{"wrecked", true, 0.0f, {0, 1, 0}},
                          {"half sunk", false, 0.6f, {0, 1, 0}},
                          {"on its side", false, 0.0f, {0, 0.2f, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveWorld app(kStraight);
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(characters::CharactersPlugin{});
        app.frames(1);  // the people's meshes
        app.with_driver();
        const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
        *app.world().get_mut<eng::Transform>(car) = pose({100, 0, 2.3f}, {1, 0, 0}, c.up);
        *app.world().get_mut<eng::GlobalTransform>(car) =
            eng::GlobalTransform{pose({100, 0, 2.3f}, {1, 0, 0}, c.up).matrix()};
        vehicles::Vehicle& v = *app.world().get_mut<vehicles::Vehicle>(car);
        v.wrecked = c.wrecked;
        v.submersion = c.submersion;
        app.input(car).steer = 0.7f;
        app.frames(1);
        EXPECT_TRUE(app.ai(car).abandoned);
        EXPECT_EQ(app.world().get<vehicles::Vehicle>(car)->controller, vehicles::kNobody);
        const vehicles::VehicleInput& in = app.input(car);
        EXPECT_EQ(in.blinker, 2);
        EXPECT_TRUE(in.handbrake);
        EXPECT_EQ(in.throttle + in.steer + in.pitch + in.roll + in.yaw + in.power, 0.0f);
        EXPECT_EQ(app.director().spawn_counter, 2u);
        // The driver stands by the left door, 1.2 m out from the body's side.
        std::vector<glm::vec3> people;
        app.world().query<const characters::Character&, const eng::Transform&>().each(
            [&](const characters::Character&, const eng::Transform& t) { people.push_back(t.translation); });
        ASSERT_EQ(people.size(), 1u);
        const glm::vec3 left = -glm::normalize(pose({0, 0, 0}, {1, 0, 0}, c.up).right());
        const glm::vec3 door = glm::vec3(100, 0, 2.3f) + 2.1f * left + glm::vec3(0, 1, 0);
        EXPECT_LT(glm::distance(people[0], door), 0.01f);
        // They walk off from there, hurrying at first, and say why.
        std::vector<Entity> walkers;
        app.world().query<Entity, const npc::Pedestrian&>().each(
            [&](Entity e, const npc::Pedestrian&) { walkers.push_back(e); });
        ASSERT_EQ(walkers.size(), 1u);
        const npc::Pedestrian& walker = *app.world().get<npc::Pedestrian>(walkers[0]);
        EXPECT_LT(glm::distance(walker.home, glm::vec2(door.x, door.z)), 0.01f);
        EXPECT_LE(glm::distance(walker.target, walker.home), 30.0f);
        EXPECT_GT(glm::distance(walker.target, walker.home), 0.0f);
        EXPECT_EQ(walker.roam_radius, 60.0f);
        EXPECT_EQ(walker.wander_timer, 6.0f);
        EXPECT_EQ(walker.dodge_timer, 3.0f);
        EXPECT_EQ(walker.remark_cooldown, 4.0f);
        EXPECT_EQ(walker.knock_cooldown, 0.0f);
        ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
        const npc::Say& said = app.collected<npc::Say>()[0];
        EXPECT_EQ(said.speaker, walkers[0]);
        EXPECT_EQ(said.text, chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Driver),
                                                    chatter::code(chatter::Topic::Abandon)));
        EXPECT_FLOAT_EQ(said.height, 2.2f);
        // From then on the driver leaves it alone.
        app.untouch(car);
        app.frames(1);
        EXPECT_FLOAT_EQ(app.input(car).throttle, kUntouched);
    }
}

// ---- other road users ---------------------------------------------------------------

TEST(TrafficRoadUsers, NoseToNoseTheSmallerEntityCreepsAndTheOtherWaits) {
    DriveWorld app(kStraight);
    app.with_driver();
    const Entity a = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 3.0f, 0, 1.0f, 100.0f);
    const Entity b = app.seen_car({108, 0, 2.3f}, {-1, 0, 0}, 3.0f, 0, -1.0f, 108.0f);
    app.frames(1);
    // Both wait for each other first.
    EXPECT_EQ(app.state(a).blocker, std::optional<Entity>(b));
    EXPECT_EQ(app.state(b).blocker, std::optional<Entity>(a));
    app.frames(1);
    const Entity small = a.bits() < b.bits() ? a : b, large = small == a ? b : a;
    EXPECT_FALSE(app.state(small).blocker);
    EXPECT_EQ(app.state(small).block_reason, npc::kBlockNone);
    EXPECT_FLOAT_EQ(app.input(small).throttle, 0.0f) << "creeping: the target is 2 m/s at 3 m/s";
    EXPECT_EQ(app.state(large).blocker, std::optional<Entity>(small));
    EXPECT_EQ(app.state(large).block_reason, npc::kBlockVehicle);
    EXPECT_FLOAT_EQ(app.input(large).throttle, -1.0f);
}

TEST(TrafficRoadUsers, AStoppedVehicleFacingItSendsItToTheVerge) {
    DriveWorld app(kStraight);
    app.with_driver();
    const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 1.0f, 0, 1.0f, 100.0f);
    app.vehicle({110, 0, 2.3f}, {-1, 0, 0}, 0.0f);
    app.frames(1);
    EXPECT_GE(app.ai(car).pull_over_timer, 1.5f - kDt);
    // The target is 1.6 m/s: 0.6 m/s short.
    EXPECT_FLOAT_EQ(app.input(car).throttle, 0.2f);
    app.frames(1);
    EXPECT_EQ(app.input(car).blinker, 1);
    EXPECT_GT(app.state(car).lane_offset, 2.3f) << "easing towards the verge at 4.4 m";
}

TEST(TrafficRoadUsers, SomebodyOnTheRoadAheadSlowsItToSeventyPercentOfTheGap) {
    struct Case {
        const char* what;
        glm::vec3 person;
        float throttle;
        bool handbrake;
    };
    const Case cases[] = {
        {"3 m beyond the front: 2.1 m/s", {100 + kHalfLength + 6, 0, 2.3f}, 0.525f, false},
        {"right at the front: stop", {100 + kHalfLength + 3, 0, 2.3f}, 0.0f, true},
        {"beside the lane", {100 + kHalfLength + 6, 0, 5.0f}, 1.0f, false},
        {"on a bridge above", {100 + kHalfLength + 6, 3.5f, 2.3f}, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveWorld app(kStraight);
        app.with_driver();
        app.world().spawn(eng::Transform::from_translation(c.person), player::Player{});
        const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
        app.frames(1);
        EXPECT_NEAR(app.input(car).throttle, c.throttle, 1e-4f);
        EXPECT_EQ(app.input(car).handbrake, c.handbrake);
        EXPECT_EQ(app.state(car).block_reason, c.throttle < 1.0f ? npc::kBlockPerson : npc::kBlockNone);
    }
}

TEST(TrafficRoadUsers, APedestrianOnTheRoadCountsAsSomebody) {
    DriveWorld app(kStraight);
    app.with_driver();
    app.world().spawn(eng::Transform::from_translation({100 + kHalfLength + 6, 0, 2.3f}), npc::Pedestrian{});
    const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
    app.frames(1);
    EXPECT_NEAR(app.input(car).throttle, 0.525f, 1e-4f);  // 2.1 m/s
    EXPECT_EQ(app.state(car).block_reason, npc::kBlockPerson);
}

TEST(TrafficRoadUsers, ARoadWorkerOnTheRoadCountsAsSomebody) {
    struct Case {
        const char* what;
        glm::vec3 worker;
        float throttle;
    };
    const Case cases[] = {
        {"3 m beyond the front: 2.1 m/s", {100 + kHalfLength + 6, 0, 2.3f}, 0.525f},
        {"right at the front: stop", {100 + kHalfLength + 3, 0, 2.3f}, 0.0f},
        {"beside the lane", {100 + kHalfLength + 6, 0, 5.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveWorld app(kStraight);
        app.with_driver();
        app.world().spawn(eng::Transform::from_translation(c.worker), planted::Worker{});
        const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
        app.frames(1);
        EXPECT_NEAR(app.input(car).throttle, c.throttle, 1e-4f);
        EXPECT_EQ(app.input(car).handbrake, c.throttle == 0.0f);
        EXPECT_EQ(app.state(car).block_reason, c.throttle < 1.0f ? npc::kBlockPerson : npc::kBlockNone);
    }
}

TEST(TrafficRoadUsers, RaysObeyWallsButNotTheGroundOrThingsBesideTheRoad) {
    struct Case {
        const char* what;
        glm::vec3 wall_centre, wall_size;
        bool terrain;
        float car_z;
        bool slows;
    };
    const Case cases[] = {
        {"a wall across the road", {106.5f, 1, 0}, {1, 2, 10}, false, 2.3f, true},
        {"a terrain bank just as steep", {106.5f, 1, 0}, {1, 2, 10}, true, 2.3f, false},
        {"a wall beside the road", {106.5f, 1, 6.5f}, {1, 2, 5}, false, 5.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveWorld app(kStraight);
        app.wall(c.wall_centre, c.wall_size, c.terrain);
        app.frames(2);  // the wall's body
        app.with_driver();
        const Entity car = app.seen_car({100, 0, c.car_z}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
        app.frames(1);
        EXPECT_EQ(app.state(car).block_reason, c.slows ? npc::kBlockObstacle : npc::kBlockNone);
        // 3.3 m from the nose with 3 m kept: a target of 0.24 m/s, no throttle.
        if (c.slows) EXPECT_FLOAT_EQ(app.input(car).throttle, 0.0f);
        else EXPECT_GT(app.input(car).throttle, 0.2f);
    }
}

TEST(TrafficRoadUsers, OvertakesAfterQueuingAndInTunnelsOnlyPastVehicles) {
    struct Case {
        const char* what;
        bool tunnel;
        int ahead;  // 0 a vehicle, 1 a wall, 2 a person
        float queued;
        bool oncoming;
        bool overtakes;
    };
    const Case cases[] = {
        {"queued 2.6 s", false, 0, 2.6f, false, true},
        {"queued 2.4 s", false, 0, 2.4f, false, false},
        {"behind a wall in the open", false, 1, 2.6f, false, true},
        {"something coming the other way", false, 0, 2.6f, true, false},
        {"in a tunnel after 4 s", true, 0, 4.0f, false, false},
        {"in a tunnel after 5.1 s", true, 0, 5.1f, false, true},
        {"behind a wall in a tunnel", true, 1, 60.0f, false, false},
        {"behind a person in a tunnel", true, 2, 60.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Network net = kStraight;
        if (c.tunnel) net.tunnels = {worldgen::Tunnel{{-100, 0, 0}, {500, 0, 0}, 10.0f, 8.0f}};
        DriveWorld app(net);
        if (c.ahead == 1) app.wall({106.5f, 1, 2.3f}, {1, 2, 3}, false);
        app.frames(2);
        app.with_driver();
        if (c.ahead == 0) app.vehicle({110, 0, 2.3f}, {1, 0, 0}, 0.0f);
        if (c.ahead == 2) app.world().spawn(eng::Transform::from_translation({100 + kHalfLength + 5, 0, 2.3f}), player::Player{});
        if (c.oncoming) app.vehicle({140, 0, -2.3f}, {-1, 0, 0}, 10.0f);
        const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
        app.state(car).queue_timer = c.queued - kDt;
        app.ai(car).wait_time = 1.0f;
        app.frames(1);
        EXPECT_EQ(app.state(car).overtake_timer > 0.0f, c.overtakes);
        EXPECT_EQ(app.director().overtakes, c.overtakes ? 1u : 0u);
        // A word on one overtake in three, by the clock's whole seconds and the car.
        const std::uint64_t seconds =
            eng::saturating_cast<std::uint64_t>(app.world().resource<eng::Time>()->elapsed_secs());
        const bool remarks = c.overtakes && (seconds + car.bits()) % 3 == 0;
        ASSERT_EQ(app.collected<npc::Say>().size(), remarks ? 1u : 0u);
        if (remarks) {
            EXPECT_EQ(app.collected<npc::Say>()[0].text, driver_line(chatter::Topic::GoingRound));
        }
        if (c.overtakes) {
            EXPECT_EQ(app.state(car).queue_timer, 0.0f);
            // Cleared, then this frame's wait behind the blocker.
            EXPECT_NEAR(app.ai(car).wait_time, kDt, 1e-6f);
            app.frames(1);
            EXPECT_EQ(app.input(car).blinker, -1) << "pulling out";
            EXPECT_LT(app.state(car).lane_offset, 2.3f) << "towards the oncoming lane";
        }
    }
}

TEST(TrafficRoadUsers, WaitingHonksThenBacksOut) {
    DriveWorld app(kStraight);
    app.with_driver();
    app.vehicle({108, 0, 2.3f}, {1, 0, 0}, 0.0f);
    const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 0.0f, 0, 1.0f, 100.0f);
    app.ai(car).wait_time = 2.0f;
    app.ai(car).honk_cooldown = 0.01f;
    app.frames(1);
    const std::uint64_t bits = car.bits();
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    const common::PlaySfx honk = app.collected<common::PlaySfx>()[0];
    EXPECT_EQ(honk.sound, common::Sfx::Honk);
    EXPECT_FLOAT_EQ(honk.pitch, 0.9f + 0.06f * static_cast<float>(bits % 5));
    ASSERT_TRUE(honk.at);
    EXPECT_FLOAT_EQ(honk.at->x, 100.0f);
    ASSERT_EQ(app.collected<common::GameEvent>().size(), 1u);
    const auto* event = std::get_if<common::event::Honk>(&app.collected<common::GameEvent>()[0]);
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(event->by_player);
    EXPECT_FLOAT_EQ(app.ai(car).honk_cooldown, 2.5f + 0.4f * static_cast<float>(bits % 7));
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].speaker, car);
    EXPECT_EQ(app.collected<npc::Say>()[0].text, driver_line(chatter::Topic::Honk));
    EXPECT_FLOAT_EQ(app.collected<npc::Say>()[0].height, 0.7f + 1.8f) << "over the roof";
    app.frames(1);
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 1u) << "the cooldown holds the next one";

    app.ai(car).wait_time = 9.0f;
    app.frames(1);
    EXPECT_FLOAT_EQ(app.ai(car).reverse_timer, 2.2f - kDt);
    EXPECT_FLOAT_EQ(app.ai(car).wait_time, 4.0f);
    EXPECT_FLOAT_EQ(app.input(car).throttle, -0.7f);
    EXPECT_EQ(std::abs(app.input(car).steer), 1.0f);
}

TEST(TrafficRoadUsers, AHardHitMakesItHurry) {
    for (const float impact : {8.0f, 8.5f}) {
        SCOPED_TRACE(impact);
        DriveWorld app(kStraight);
        app.with_driver();
        const Entity car = app.seen_car({100, 0, 2.3f}, {1, 0, 0}, 14.0f, 0, 1.0f, 100.0f, 11.0f);
        app.world().get_mut<vehicles::Vehicle>(car)->last_impact = impact;
        app.frames(1);
        const bool hurried = impact > 8.0f;
        EXPECT_FLOAT_EQ(app.ai(car).hurry_timer, hurried ? 4.0f - kDt : 0.0f);
        EXPECT_FLOAT_EQ(app.world().get<vehicles::Vehicle>(car)->last_impact, hurried ? 0.0f : impact);
        ASSERT_EQ(app.collected<npc::Say>().size(), hurried ? 1u : 0u);
        if (hurried) {
            EXPECT_EQ(app.collected<npc::Say>()[0].text, driver_line(chatter::Topic::Insurance));
        }
        // 11 m/s cruising, 15.4 m/s in a hurry, against 14 m/s now.
        EXPECT_NEAR(app.input(car).throttle, hurried ? 0.35f : -1.0f, 1e-4f);
    }
}

}  // namespace
