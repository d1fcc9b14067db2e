// Traffic spawning: how many vehicles are wanted, where they join the roads, convoys, and
// recycling the far ones.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render.h"
#include "support/roads.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "npc/traffic_systems.h"
#include "player_state/player_state.h"
#include "settings/settings.h"
#include "sky/sky.h"
#include "support/app.h"
#include "vehicles/vehicles.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr std::uint64_t kSeed = 1337;
const sky::TimeOfDay kNoon{0.5f, 1200.0f, 0.0f, 0};  // level 1.0
const sky::TimeOfDay kRush{0.72f, 1200.0f, 0.0f, 0};  // level 2.3

using test::road;

// The player stands at the origin; the spawning system runs once a frame.
struct SpawnWorld : test::HeadlessApp {
    SpawnWorld(std::vector<worldgen::Road> roads, sky::TimeOfDay clock, std::uint8_t setting = 1) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(eng::TransformPlugin{}, vehicles::VehiclePlugin{});
        worldgen::IslandLayout layout;
        layout.seed = kSeed;
        layout.roads = std::move(roads);
        insert_resource(std::move(layout));
        insert_resource(clock);
        settings::Settings s;
        s.traffic = setting;
        insert_resource(s);
        init_resource<npc::NpcDirector>();
        player::PlayerState state;
        state.body = world().spawn(eng::Transform{}, player::Player{});
        insert_resource(state);
        frames(1);  // the model cache
        add_systems(eng::Update, eng::systems<npc::spawn_traffic>());
    }
    npc::NpcDirector& director() { return *world().resource_mut<npc::NpcDirector>(); }
    // A bare traffic vehicle that only counts.
    Entity stand_in(glm::vec3 at, bool wrecked = false, bool abandoned = false) {
        vehicles::Vehicle v;
        v.wrecked = wrecked;
        npc::TrafficAi ai;
        ai.abandoned = abandoned;
        return world().spawn(eng::Transform::from_translation(at), v, ai);
    }
    // No traffic, and a clock and setting of the case's own.
    void reset(sky::TimeOfDay clock, std::uint8_t setting) {
        std::vector<Entity> all;
        world().query<Entity, const npc::TrafficAi&>().each([&](Entity e, const npc::TrafficAi&) { all.push_back(e); });
        for (Entity e : all) world().despawn(e);
        insert_resource(clock);
        world().resource_mut<settings::Settings>()->traffic = setting;
        director() = npc::NpcDirector{};
    }
    // Runs spawning now, whatever its timer says.
    void run() {
        director().traffic_spawn_timer = 0.0f;
        frames(1);
    }
    std::vector<Entity> spawned() {
        std::vector<Entity> out;
        world().query<Entity, const npc::TrafficAi&, const vehicles::VehicleInput&>().each(
            [&](Entity e, const npc::TrafficAi&, const vehicles::VehicleInput&) { out.push_back(e); });
        std::sort(out.begin(), out.end(), [&](Entity a, Entity b) {
            return world().get<npc::TrafficAi>(a)->along > world().get<npc::TrafficAi>(b)->along;
        });
        return out;
    }
};

const std::vector<worldgen::Road> kFarRoad{road({{200, 0, 0}, {600, 0, 0}})};

TEST(TrafficSpawn, TargetFollowsLevelAndSettingBetweenThreeAndTheCap) {
    struct Case {
        const char* what;
        std::uint64_t base;
        sky::TimeOfDay clock;
        std::uint8_t setting;
        int target, present;
        float timer;
    };
    const Case cases[] = {
        {"no traffic wanted still keeps three", 0, kNoon, 1, 3, 2, 0.6f},
        {"three is enough", 0, kNoon, 1, 3, 3, 0.6f},
        {"light traffic: 20 x 0.55 = 11", 20, kNoon, 0, 11, 10, 0.6f},
        {"light traffic full", 20, kNoon, 0, 11, 11, 0.6f},
        {"far below the target the next run comes sooner", 20, kNoon, 0, 11, 2, 0.2f},
        {"normal cap", 1000, kRush, 1, 64, 63, 0.6f},
        {"normal cap reached", 1000, kRush, 1, 64, 64, 0.6f},
        {"nine short of the cap", 1000, kRush, 1, 64, 55, 0.2f},
        {"busy cap", 1000, kRush, 2, 72, 71, 0.6f},
        {"busy cap reached", 1000, kRush, 2, 72, 72, 0.6f},
        {"settings above busy count as busy", 1000, kRush, 9, 72, 71, 0.6f},
    };
    SpawnWorld app(kFarRoad, kNoon);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset(c.clock, c.setting);
        app.director().traffic_target = c.base;
        for (int i = 0; i < c.present; ++i) app.stand_in({0, 0, 0});
        app.run();
        // One run adds a vehicle or a convoy, never more than are missing.
        const int added = static_cast<int>(app.spawned().size());
        EXPECT_EQ(added > 0, c.present < c.target);
        EXPECT_LE(added, std::max(c.target - c.present, 0));
        EXPECT_FLOAT_EQ(app.director().traffic_spawn_timer, c.timer);
    }
}

TEST(TrafficSpawn, WaitsForItsTimerAndForAPlaceToMeasureFrom) {
    SpawnWorld app(kFarRoad, kNoon);
    app.director().traffic_spawn_timer = 0.05f;
    app.frames(1);  // 16 ms
    EXPECT_TRUE(app.spawned().empty());
    EXPECT_NEAR(app.director().traffic_spawn_timer, 0.034f, 1e-4f);
    app.frames(3);
    EXPECT_EQ(app.spawned().size(), 1u);

    // With nobody to measure from, it keeps trying each frame.
    app.world().resource_mut<player::PlayerState>()->body.reset();
    app.run();
    EXPECT_EQ(app.spawned().size(), 1u);
    EXPECT_LE(app.director().traffic_spawn_timer, 0.0f);
}

TEST(TrafficSpawn, RecyclesByDistanceAndWhatIsLeftOfTheVehicle) {
    // Only a town street, a loop and a short road: nothing to spawn on, but recycling runs.
    SpawnWorld app({road({{0, 0, 0}, {500, 0, 0}}, 4.0f, true), road({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 0}}),
                    road({{0, 0, 300}, {59, 0, 300}})},
                   kRush);
    struct Case {
        float distance;
        bool wrecked, abandoned, kept;
    };
    const Case cases[] = {{949, false, false, true}, {951, false, false, false}, {351, true, false, false},
                          {349, true, false, true},  {401, false, true, false},  {399, false, true, true}};
    std::vector<Entity> ids;
    for (const Case& c : cases) ids.push_back(app.stand_in({0, 0, c.distance}, c.wrecked, c.abandoned));
    for (int i = 0; i < 5; ++i) app.run();
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(app.world().alive(ids[i]), cases[i].kept) << cases[i].distance << " m";
    EXPECT_TRUE(app.spawned().empty());
    EXPECT_EQ(app.director().spawn_counter, 6u) << "a counter per run that found it short";
}

// The spawn counter whose draws make a convoy of six heading up the road; the draws are
// the system's: road, place, direction, convoy, size.
std::uint64_t counter_for_a_convoy_of_six(float& a, float length) {
    for (std::uint64_t c = 1;; ++c) {
        SplitMix64 rng{((c + 1) * 7717u) ^ kSeed ^ 0x9E3779B97F4A7C15ull};
        rng.next_u64();
        const float at = rng.next_unit() * (length - 40.0f) + 20.0f;
        if (rng.next_unit() >= 0.5f || rng.next_unit() >= 0.45f || rng.next_u64() % 6 != 2) continue;
        a = at;
        return c;
    }
}

TEST(TrafficSpawn, ConvoyOfSixOnASeventyMetreRoadEndsTenMetresFromItsStart) {
    const std::vector<worldgen::Road> short_road{road({{300, 0, 0}, {370, 0, 0}})};
    float a = 0.0f;
    const std::uint64_t counter = counter_for_a_convoy_of_six(a, 70.0f);
    SpawnWorld app(short_road, kRush);
    app.director().spawn_counter = counter;
    app.run();
    const std::vector<Entity> group = app.spawned();
    // 11 m apart, back along the way the convoy drives, none within 10 m of the start.
    const std::size_t expected = 1 + static_cast<std::size_t>(std::floor((a - 10.0f) / 11.0f));
    ASSERT_EQ(group.size(), expected);
    ASSERT_LT(expected, 6u);
    for (std::size_t j = 0; j < group.size(); ++j) {
        const npc::TrafficAi& ai = *app.world().get<npc::TrafficAi>(group[j]);
        const vehicles::Vehicle& v = *app.world().get<vehicles::Vehicle>(group[j]);
        const eng::Transform& t = *app.world().get<eng::Transform>(group[j]);
        EXPECT_NEAR(ai.along, a - 11.0f * static_cast<float>(j), 1e-3f);
        EXPECT_GE(ai.along, 10.0f);
        EXPECT_EQ(ai.direction, 1.0f);
        EXPECT_EQ(v.controller, vehicles::kNonPlayer);
        // Along +x the right-hand lane is on the +z side; 1.3 m up to drop onto the road.
        EXPECT_NEAR(t.translation.x, 300.0f + ai.along, 1e-3f);
        EXPECT_NEAR(t.translation.z, 2.3f, 1e-3f);
        EXPECT_NEAR(t.translation.y, 1.3f, 1e-3f);
        EXPECT_GT(glm::dot(t.forward(), glm::vec3(1, 0, 0)), 0.999f);
        if (j == 0) {
            EXPECT_TRUE(v.kind == VehicleKind::Tractor || v.kind == VehicleKind::SchoolBus ||
                        v.kind == VehicleKind::IceCreamVan);
            EXPECT_GE(ai.cruise_speed, 3.0f);
            EXPECT_LT(ai.cruise_speed, 6.0f);
        } else {
            EXPECT_GE(ai.cruise_speed, 6.0f) << "followers keep their own pace";
        }
    }
    EXPECT_EQ(app.director().spawn_counter, counter + 1 + group.size());
}

TEST(TrafficSpawn, NoConvoysBelowRushLevel) {
    const std::vector<worldgen::Road> short_road{road({{300, 0, 0}, {370, 0, 0}})};
    SpawnWorld app(short_road, kNoon);
    for (std::size_t i = 1; i <= 15; ++i) {
        app.run();
        ASSERT_EQ(app.spawned().size(), i);
    }
}

}  // namespace
