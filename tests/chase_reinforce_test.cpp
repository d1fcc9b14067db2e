// Reinforcements: how many cars a level wants, who is recruited, and where new cars appear.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chase/pursuit.h"
#include "common/common.h"
#include "difficulty/difficulty.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

TEST(ChaseReinforcements, CarsWantedGrowWithStarsAndDifficulty) {
    struct Case {
        float stars;
        std::uint8_t difficulty;
        int cars;
    };
    for (const Case& c : {Case{1.2f, 0, 1}, Case{3.5f, 2, 6}, Case{5.9f, 2, 10}, Case{3.0f, 1, 5}, Case{1.0f, 1, 2},
                          Case{0.5f, 2, 1}, Case{4.99f, 0, 4}, Case{5.5f, 7, 8}})
        EXPECT_EQ(chase::wanted_police_cars(c.stars, c.difficulty), c.cars) << c.stars << " " << int(c.difficulty);
}

TEST(ChaseReinforcements, SearchingPoliceAimAtWhereTheyLastSawThePlayer) {
    chase::Wanted w;
    w.last_seen = {300, 0, 40};
    w.unseen = 0.5f;
    EXPECT_EQ(chase::pursuit_target(w, {1, 2, 3}), glm::vec3(1, 2, 3));
    w.unseen = 0.6f;
    EXPECT_EQ(chase::pursuit_target(w, {1, 2, 3}), glm::vec3(300, 0, 40));
}

// A ring road of 2 km round the origin, and a short one beside it.
worldgen::IslandLayout ring_layout() {
    worldgen::IslandLayout layout;
    layout.seed = 99;
    std::vector<glm::vec3> points;
    for (int i = 0; i <= 64; ++i) {
        const float a = 6.2831853f * float(i) / 64.0f;
        points.push_back({200.0f * std::cos(a), 0.0f, 200.0f * std::sin(a)});
    }
    layout.roads = {test::road({{0, 0, 0}, {30, 0, 0}}), test::road(points)};
    return layout;
}

TEST(ChaseReinforcements, NewCarsAppearInTheRingFacingTheTarget) {
    const worldgen::IslandLayout layout = ring_layout();
    std::vector<std::size_t> scratch;
    int planned = 0;
    for (std::uint64_t round = 1; round <= 40; ++round) {
        const glm::vec3 target{20, 0, 10};
        const std::optional<chase::Reinforcement> plan = chase::plan_reinforcement(layout, target, 3, round, scratch);
        if (!plan) continue;
        ++planned;
        EXPECT_EQ(plan->kind, VehicleKind::PoliceCruiser);
        EXPECT_EQ(plan->driver.road, 1u);  // never the short road
        EXPECT_EQ(plan->seed, round ^ 0xC0Bu);
        EXPECT_GE(plan->driver.cruise_speed, 13.0f);
        EXPECT_LT(plan->driver.cruise_speed, 16.0f);
        const worldgen::RoadPoint on = worldgen::road_point_at(layout.roads[1], plan->driver.along);
        const float d = glm::distance(on.point, target);
        EXPECT_GE(d, 150.0f);
        EXPECT_LT(d, 260.0f);
        // Facing along the road towards the target, 2.3 m to the right of the centre line, 1.4 m up.
        const glm::vec3 forward{-std::sin(plan->yaw), 0.0f, -std::cos(plan->yaw)};
        const glm::vec3 travel = on.direction * plan->driver.direction;
        EXPECT_GT(glm::dot(glm::normalize(glm::vec3(travel.x, 0, travel.z)), forward), 0.999f);
        EXPECT_GE(glm::dot(target - on.point, travel), 0.0f);
        const glm::vec3 right{-forward.z, 0.0f, forward.x};
        EXPECT_NEAR(glm::dot(plan->position - on.point, right), 2.3f, 1e-3f);
        EXPECT_NEAR(plan->position.y - on.point.y, 1.4f, 1e-4f);
    }
    EXPECT_GT(planned, 30);
}

TEST(ChaseReinforcements, AtFiveStarsSomeNewCarsAreFireTrucks) {
    const worldgen::IslandLayout layout = ring_layout();
    std::vector<std::size_t> scratch;
    int trucks[2] = {0, 0};
    for (int five = 0; five < 2; ++five)
        for (std::uint64_t round = 1; round <= 200; ++round)
            if (const auto plan = chase::plan_reinforcement(layout, {0, 0, 0}, five ? 5 : 4, round, scratch))
                trucks[five] += plan->kind == VehicleKind::FireTruck;
    EXPECT_EQ(trucks[0], 0);
    EXPECT_GT(trucks[1], 35);
    EXPECT_LT(trucks[1], 85);
}

TEST(ChaseReinforcements, ShortRoadsPavementsAndARingOutOfReachNeverSpawn) {
    worldgen::IslandLayout layout;
    layout.roads = {test::road({{0, 0, 180}, {40, 0, 180}}), test::road({{0, 0, -200}, {300, 0, -200}}, 4.0f, true)};
    std::vector<std::size_t> scratch;
    for (std::uint64_t round = 1; round <= 50; ++round)
        EXPECT_FALSE(chase::plan_reinforcement(layout, {0, 0, 0}, 3, round, scratch).has_value());
    // A long road that lies wholly within 150 m.
    layout.roads = {test::road({{-100, 0, 0}, {100, 0, 0}})};
    for (std::uint64_t round = 1; round <= 50; ++round)
        EXPECT_FALSE(chase::plan_reinforcement(layout, {0, 0, 0}, 3, round, scratch).has_value());
}

struct FleetWorld : test::HeadlessApp {
    Entity player_car{};

    FleetWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<chase::Wanted>();
        collect<common::Notify>();
        insert_resource(worldgen::IslandLayout{});
        player_car = place({0, 0, 0});
        player::PlayerState ps;
        ps.vehicle = player_car;
        insert_resource(ps);
        add_systems(eng::Update, eng::systems<chase::send_reinforcements>());
    }
    Entity place(glm::vec3 at) {
        const eng::Transform t = eng::Transform::from_translation(at);
        return world().spawn(t, eng::GlobalTransform{t.matrix()});
    }
    Entity cruiser(glm::vec3 at, VehicleKind kind = VehicleKind::PoliceCruiser) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.controller = vehicles::kNonPlayer;
        const Entity e = place(at);
        world().insert(e, v);
        return e;
    }
    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
    bool chasing(Entity e) { return world().get<chase::Chaser>(e) != nullptr; }
    bool siren(Entity e) { return world().get<vehicles::Vehicle>(e)->siren_on; }
};

struct Difficulty {
    explicit Difficulty(std::uint8_t level) : before(difficulty::level()) { difficulty::set_level(level); }
    ~Difficulty() { difficulty::set_level(before); }
    std::uint8_t before;
};

TEST(ChaseReinforcements, PatrolsWithin380MetresAreRecruitedEveryRound) {
    const Difficulty hard(2);
    FleetWorld app;
    app.wanted().stars = 3.2f;
    const Entity near = app.cruiser({0, 0, -300});
    const Entity far = app.cruiser({0, 0, -400});
    const Entity wreck = app.cruiser({0, 0, -50});
    app.world().get_mut<vehicles::Vehicle>(wreck)->wrecked = true;
    const Entity parked = app.cruiser({0, 0, -50});
    app.world().get_mut<vehicles::Vehicle>(parked)->controller = vehicles::kNobody;
    const Entity sedan = app.cruiser({0, 0, -50}, VehicleKind::BeigeSedan);
    app.frames(1);
    EXPECT_TRUE(app.chasing(near));
    EXPECT_TRUE(app.siren(near));
    EXPECT_TRUE(app.world().get<chase::Chaser>(near)->police);
    EXPECT_FLOAT_EQ(app.world().get<chase::Chaser>(near)->rage_timer, 32.0f);
    for (Entity e : {far, wreck, parked, sedan}) {
        EXPECT_FALSE(app.chasing(e));
        EXPECT_FALSE(app.siren(e));
    }
    EXPECT_FLOAT_EQ(app.wanted().dispatch_timer, 1.5f);

    // A patrol that comes along is recruited at the next round, not before.
    const Entity late = app.cruiser({0, 0, -100});
    app.frames(90);
    EXPECT_FALSE(app.chasing(late));
    app.frames(5);
    EXPECT_TRUE(app.chasing(late));
}

TEST(ChaseReinforcements, RecruitsNoMoreThanTheLevelWantsAndNothingWhenNotWanted) {
    const Difficulty easy(0);
    FleetWorld app;
    const Entity a = app.cruiser({0, 0, -30});
    const Entity b = app.cruiser({0, 0, -40});
    app.frames(1);
    EXPECT_FALSE(app.chasing(a));
    EXPECT_FLOAT_EQ(app.wanted().dispatch_timer, 0.0f);
    app.wanted().stars = 1.5f;
    app.frames(1);
    EXPECT_NE(app.chasing(a), app.chasing(b));
}

TEST(ChaseReinforcements, WhileSearchingRecruitsAroundTheLastSighting) {
    const Difficulty hard(2);
    FleetWorld app;
    app.wanted().stars = 2.0f;
    app.wanted().unseen = 3.0f;
    app.wanted().last_seen = {1000, 0, 0};
    const Entity by_player = app.cruiser({0, 0, -30});
    const Entity by_sighting = app.cruiser({1000, 0, -300});
    app.frames(1);
    EXPECT_FALSE(app.chasing(by_player));
    EXPECT_TRUE(app.chasing(by_sighting));
}

}  // namespace
