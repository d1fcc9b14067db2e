// The flight module: a frame of its three systems with the player flying the jet (the display's
// 98 horizon cells and five texts, the four PAPI lamps), and dressing seed 1337's strip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "allocations.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "flight/flight.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "vehicles/vehicle.h"

namespace {

// range(0): 1 when the attitude changes every frame (every cell and the heading rewritten),
// 0 when the aircraft holds still (nothing to write: no allocation).
void BM_FlightFrame(benchmark::State& state) {
    const bool turning = state.range(0) != 0;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    common::add_shared_messages(app);
    app.add_message<economy::Earn>();
    app.add_message<feedback::Stamp>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<player::PlayerState>();
    app.init_resource<flight::Flight>();
    app.insert_resource(bench::world_1337().first);
    app.add_systems(eng::Startup, eng::systems<flight::spawn_pfd>());
    app.add_systems(eng::Update,
                    eng::systems<flight::track_flight, flight::update_pfd, flight::update_papi_lamps>().chain());
    eng::World& w = app.world();
    {
        eng::LogCapture quiet;
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        flight::dress_runway(commands, *w.resource<worldgen::IslandLayout>(),
                             *w.resource_mut<eng::Assets<eng::Mesh>>(),
                             *w.resource_mut<eng::Assets<eng::StandardMaterial>>());
        queue.apply(w);
    }
    vehicles::Vehicle jet;
    jet.kind = vehicles::VehicleKind::PrivateJet;
    const worldgen::Footprint& strip = w.resource<worldgen::IslandLayout>()->runway;
    const glm::vec3 at{strip.centre.x, strip.level + 400.0f, strip.centre.y};
    const eng::Entity aircraft = w.spawn(jet, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)},
                                         eng::LinearVelocity{glm::vec3(0.0f, -2.0f, -70.0f)});
    w.resource_mut<player::PlayerState>()->vehicle = aircraft;
    app.update();
    app.update();
    float roll = 0.0f;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        if (turning) {
            roll = roll > 40.0f ? -40.0f : roll + 0.7f;
            const glm::quat turn = glm::angleAxis(glm::radians(roll), glm::vec3(0.0f, 0.0f, -1.0f)) *
                                   glm::angleAxis(glm::radians(roll * 0.25f), glm::vec3(1.0f, 0.0f, 0.0f));
            w.get_mut<eng::GlobalTransform>(aircraft)->m = glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(turn);
        }
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FlightFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Both glide paths (108 height samples), the sign's lettering and the spawns, once.
void BM_RunwayFurniture(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::LogCapture quiet;
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        eng::Commands commands(w, queue);
        flight::dress_runway(commands, world, meshes, materials);
        queue.apply(w);
        entities = w.entity_count();
        benchmark::DoNotOptimize(w);
    }
    state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_RunwayFurniture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
