// Traffic on seed 1337's roads: one frame of the traffic driver with its rays, and one
// spawning run that puts a convoy of nine on a road.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "allocations.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "npc/traffic.h"
#include "npc/traffic_systems.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "steps.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicles.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

namespace {

using bench::kPhysicsStep;

struct PlayingApp {
    eng::App app;
    glm::vec3 centre{0.0f};

    PlayingApp() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kPhysicsStep;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_message<npc::Say>();
        app.add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(app);
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        const worldgen::Town& town = layout.towns.front();
        centre = {town.centre.x, worldgen::height_at(layout, town.centre.x, town.centre.y), town.centre.y};
        app.insert_resource(npc::number_road_ends(layout.roads));
        app.insert_resource(worldgen::IslandLayout(layout));
        app.init_resource<npc::NpcDirector>();
        app.insert_resource(sky::TimeOfDay{0.72f, 1200.0f, 0.0f, 0});
    }
};

// Open roads near the first town, nearest first, each with room along its middle.
std::vector<std::size_t> roads_near(const worldgen::IslandLayout& layout, glm::vec3 centre) {
    std::vector<std::size_t> out;
    for (std::size_t r = 0; r < layout.roads.size(); ++r)
        if (!layout.roads[r].has_pavement && !npc::is_closed_loop(layout.roads[r]) &&
            worldgen::total_length(layout.roads[r]) > 160.0f)
            out.push_back(r);
    const auto distance = [&](std::size_t r) {
        return worldgen::road_nearest(layout.roads[r], centre.x, centre.z).d;
    };
    std::sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
    return out;
}

void BM_TrafficDrive(benchmark::State& state) {
    constexpr int kTraffic = 72, kOthers = 10;
    PlayingApp s;
    eng::World& w = s.app.world();
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const std::vector<std::size_t> roads = roads_near(layout, s.centre);
    // Six to a road, 15 m apart mid-road, in both directions; the others parked in the lanes.
    std::vector<eng::Entity> traffic;
    for (int i = 0; i < kTraffic + kOthers; ++i) {
        const std::size_t r = roads[static_cast<std::size_t>(i / 6) % roads.size()];
        const worldgen::Road& road = layout.roads[r];
        const float direction = i % 2 ? -1.0f : 1.0f;
        const float along = 0.5f * worldgen::total_length(road) + 15.0f * static_cast<float>(i % 6 - 3);
        const worldgen::RoadPoint q = worldgen::road_point_at(road, along);
        const glm::vec3 travel = direction * glm::normalize(glm::vec3(q.direction.x, 0.0f, q.direction.z));
        const glm::vec3 right(-travel.z, 0.0f, travel.x);
        const glm::vec3 at = q.point + 2.3f * right + glm::vec3(0.0f, 0.8f, 0.0f);
        vehicles::Vehicle v;
        v.half_extents = {0.9f, 0.7f, 2.3f};
        v.controller = vehicles::kNonPlayer;
        const eng::Entity e = w.spawn(eng::Transform::from_translation(at).looking_at(at + travel), v,
                                      eng::LinearVelocity{(i < kTraffic ? 10.0f : 0.0f) * travel},
                                      eng::RigidBody::Kinematic, eng::Collider::cuboid(1.8f, 1.4f, 4.6f));
        if (i >= kTraffic) continue;
        npc::TrafficAi ai;
        ai.road = r;
        ai.along = along;
        ai.direction = direction;
        ai.cruise_speed = 14.0f;
        ai.honk_cooldown = 3.0f;
        w.insert(e, ai, vehicles::VehicleInput{});
        traffic.push_back(e);
    }
    w.spawn(eng::Transform::from_translation(s.centre + glm::vec3(0, 120, 200)).looking_at(s.centre),
            common::MainCamera{});
    s.app.update();  // the bodies

    eng::Schedule pass("traffic");
    pass.add(eng::systems<npc::drive_traffic>(), w);
    pass.build();
    for (int i = 0; i < 8; ++i) pass.run(w);  // first sight, then the kept buffers grow
    const auto keep_all = [&] {
        // Standing still for the benchmark's whole run would look stuck.
        for (eng::Entity e : traffic)
            if (npc::DriveState* ds = w.get_mut<npc::DriveState>(e)) ds->stuck_timer = 0.0f;
    };
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        keep_all();
        const std::uint64_t before = heap_allocations();
        state.ResumeTiming();
        pass.run(w);
        allocations += heap_allocations() - before;
    }
    std::size_t driven = 0;
    for (eng::Entity e : traffic) driven += w.alive(e) ? 1 : 0;
    if (driven != static_cast<std::size_t>(kTraffic)) state.SkipWithError("traffic was removed");
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["road_ends"] = double(layout.roads.size() * 2);
    state.counters["shared_road_ends"] = double(npc::shared_end_count(*w.resource<npc::RoadNodes>()));
    state.SetItemsProcessed(state.iterations() * kTraffic);
    state.SetLabel("72 traffic vehicles and 10 others on seed 1337's roads, one frame with its rays");
}
BENCHMARK(BM_TrafficDrive)->Unit(benchmark::kMicrosecond);

// The same 72 cars far out of sight, without bodies: the driver with no rays, then the move
// along the ground that stands in for the physics.
void BM_TrafficDriveBodiless(benchmark::State& state) {
    constexpr int kTraffic = 72;
    PlayingApp s;
    eng::World& w = s.app.world();
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const std::vector<std::size_t> roads = roads_near(layout, s.centre);
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(vehicles::VehicleKind::BeigeSedan);
    std::vector<eng::Entity> traffic;
    for (int i = 0; i < kTraffic; ++i) {
        const std::size_t r = roads[static_cast<std::size_t>(i / 6) % roads.size()];
        const worldgen::Road& road = layout.roads[r];
        const float direction = i % 2 ? -1.0f : 1.0f;
        const float along = 0.5f * worldgen::total_length(road) + 15.0f * static_cast<float>(i % 6 - 3);
        const worldgen::RoadPoint q = worldgen::road_point_at(road, along);
        const glm::vec3 travel = direction * glm::normalize(glm::vec3(q.direction.x, 0.0f, q.direction.z));
        const glm::vec3 right(-travel.z, 0.0f, travel.x);
        const glm::vec3 at = q.point + 2.3f * right + glm::vec3(0.0f, 0.8f, 0.0f);
        vehicles::Vehicle v;
        v.half_extents = spec.half_extents;
        v.handling = spec.handling;
        v.controller = vehicles::kNonPlayer;
        for (const vehicles::WheelSpec& ws : spec.wheels) {
            vehicles::WheelState wheel;
            wheel.radius = spec.wheel_radius;
            wheel.mount = ws.mount;
            wheel.steers = ws.steers;
            wheel.rear = ws.rear;
            v.wheels.push_back(wheel);
        }
        npc::TrafficAi ai;
        ai.road = r;
        ai.along = along;
        ai.direction = direction;
        ai.cruise_speed = 14.0f;
        ai.honk_cooldown = 3.0f;
        const eng::Transform pose = eng::Transform::from_translation(at).looking_at(at + travel);
        npc::KinematicTraffic k;
        k.speed = 10.0f;
        k.yaw = std::atan2(-travel.x, -travel.z);
        traffic.push_back(w.spawn(pose, v, eng::LinearVelocity{10.0f * travel}, eng::AngularVelocity{},
                                  eng::Position{at}, eng::Rotation{pose.rotation}, ai, vehicles::VehicleInput{},
                                  npc::TrafficCar{0.0f, false}, k));
    }
    w.spawn(eng::Transform::from_translation(s.centre + glm::vec3(0, 120, 200)).looking_at(s.centre),
            common::MainCamera{});
    s.app.update();

    eng::Schedule pass("traffic");
    pass.add(eng::systems<npc::drive_traffic, npc::move_kinematic_traffic>(), w);
    pass.build();
    for (int i = 0; i < 8; ++i) pass.run(w);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (eng::Entity e : traffic)
            if (npc::DriveState* ds = w.get_mut<npc::DriveState>(e)) ds->stuck_timer = 0.0f;
        const std::uint64_t before = heap_allocations();
        state.ResumeTiming();
        pass.run(w);
        allocations += heap_allocations() - before;
    }
    std::size_t driven = 0;
    for (eng::Entity e : traffic) driven += w.alive(e) ? 1 : 0;
    if (driven != static_cast<std::size_t>(kTraffic)) state.SkipWithError("traffic was removed");
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * kTraffic);
    state.SetLabel("72 bodiless traffic cars on seed 1337's roads, one frame of the driver and the move");
}
BENCHMARK(BM_TrafficDriveBodiless)->Unit(benchmark::kMicrosecond);

void BM_TrafficSpawn(benchmark::State& state) {
    PlayingApp s;
    eng::World& w = s.app.world();
    w.init_resource<eng::Assets<eng::Mesh>>();
    w.init_resource<eng::Assets<eng::StandardMaterial>>();
    s.app.add_plugins(vehicles::VehiclePlugin{});
    player::PlayerState player;
    player.body = w.spawn(eng::Transform::from_translation(s.centre), player::Player{});
    w.insert_resource(player);
    w.resource_mut<npc::NpcDirector>()->traffic_target = 1000;
    s.app.update();  // the model cache

    eng::Schedule pass("spawn");
    pass.add(eng::systems<npc::spawn_traffic>(), w);
    pass.build();
    std::vector<eng::Entity> spawned;
    const auto clear = [&] {
        spawned.clear();
        w.query<eng::Entity, const npc::TrafficAi&>().each(
            [&](eng::Entity e, const npc::TrafficAi&) { spawned.push_back(e); });
        for (eng::Entity e : spawned) w.despawn(e);
        return spawned.size();
    };
    const auto run_from = [&](std::uint64_t counter) {
        npc::NpcDirector& d = *w.resource_mut<npc::NpcDirector>();
        d.spawn_counter = counter;
        d.traffic_spawn_timer = 0.0f;
        pass.run(w);
    };
    // The first counter whose draws give a whole convoy of nine.
    std::uint64_t counter = 1;
    for (;; ++counter) {
        run_from(counter);
        if (clear() == 9) break;
        if (counter > 5000) {
            state.SkipWithError("no convoy of nine");
            return;
        }
    }
    for (auto _ : state) {
        run_from(counter);
        state.PauseTiming();
        if (clear() != 9) state.SkipWithError("the run spawned something else");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 9);
    state.SetLabel("one spawning run that puts a convoy of 9 on seed 1337's roads, vehicle spawning included");
}
BENCHMARK(BM_TrafficSpawn)->Unit(benchmark::kMillisecond);

}  // namespace
