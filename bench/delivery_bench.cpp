#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "delivery/delivery.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "seed_world.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Collider;
using eng::Entity;

eng::BodyDesc fixed(Collider collider, glm::vec3 at) {
    eng::BodyDesc d;
    d.kind = eng::RigidBody::Static;
    d.collider = collider;
    d.position = at;
    return d;
}

// One autopilot step of a van rolling at 6 m/s on flat ground among parked cars, its three
// look-ahead rays against a real physics world: on a clear road (0), or with a wall 6.5 m
// ahead that all three rays hit (1).
void BM_DeliveryDrive(benchmark::State& state) {
    eng::PhysicsWorld physics;
    const Entity van{1, 0};
    physics.add_body(Entity{0, 0}, fixed(Collider::cuboid(400, 1, 400), {0, -0.5f, 0}));
    eng::BodyDesc body = fixed(Collider::cuboid(2, 1.6f, 4.4f), {0, 0.8f, 0});
    body.kind = eng::RigidBody::Dynamic;
    physics.add_body(van, body);
    if (state.range(0) == 1) physics.add_body(Entity{2, 0}, fixed(Collider::cuboid(12, 3, 1), {0, 1.5f, -9.6f}));
    // Parked cars along both kerbs, clear of the lane.
    for (std::uint32_t i = 0; i < 40; ++i) {
        const float x = (i % 2 == 0 ? -6.0f : 6.0f) + (i % 4 < 2 ? 0.0f : (i % 2 == 0 ? -3.0f : 3.0f));
        physics.add_body(Entity{3 + i, 0},
                         fixed(Collider::cuboid(2, 1.5f, 4), {x, 0.75f, float(i / 4) * 6.0f - 30.0f}));
    }
    physics.step(1.0f / 60.0f, 1);

    eng::GlobalTransform at;
    at.m[3] = glm::vec4(0.0f, 0.8f, 0.0f, 1.0f);
    vehicles::VehicleInput input;
    bool arrived = false;
    for (auto _ : state) {
        arrived =
            delivery::drive_toward(input, physics, van, 1.0f, 2.2f, at, {0.0f, 0.0f, -6.0f}, 0.0f, -60.0f, 11.0f, 3.0f);
        benchmark::DoNotOptimize(input);
        benchmark::DoNotOptimize(arrived);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DeliveryDrive)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The roads a delivery can arrive on near the player's start on seed 1337's
// world.
void BM_DeliveryRoadsNear(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const glm::vec3 point = world.spawn_point;
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<delivery::RoadCandidate> near = delivery::roads_near(world.roads, point);
        found = near.size();
        benchmark::DoNotOptimize(near.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["roads"] = static_cast<double>(world.roads.size());
    state.counters["candidates"] = static_cast<double>(found);
}
BENCHMARK(BM_DeliveryRoadsNear)->Unit(benchmark::kMicrosecond);

}  // namespace
