// The mainland and the islets on the world of seed 1337: the scenery pass and the islets' spawn
// with their commands applied, and a frame of the four per-frame systems of the regions with
// every tumbleweed and pumpjack of that world.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "allocations.h"
#include "common/common.h"
#include "culture/culture.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "islets/systems.h"
#include "mainland/systems.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "seed_world.h"
#include "sky/sky.h"

namespace {

std::size_t bodies(eng::World& w) {
    std::size_t n = 0;
    w.query<const eng::Collider&>().each([&](const eng::Collider&) { ++n; });
    return n;
}

// Runs `spawn` into a fresh world each iteration with its commands applied; `after` reads the
// world untimed.
template <typename Spawn, typename After>
void time_spawn(benchmark::State& state, Spawn&& spawn, After&& after) {
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        eng::Commands commands(w, queue);
        spawn(commands, meshes, materials);
        queue.apply(w);
        state.PauseTiming();
        after(w);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w);
    }
}

void BM_MainlandScenery(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    mainland::SceneryCounts counts;
    std::size_t entities = 0, colliders = 0;
    time_spawn(
        state,
        [&](eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
            counts = mainland::spawn_scenery(commands, meshes, materials, props::PropAssets{}, world);
        },
        [&](eng::World& w) {
            entities = w.entity_count();
            colliders = bodies(w);
        });
    state.counters["bridges"] = counts.bridges;
    state.counters["sign_boxes"] = counts.sign_boxes;
    state.counters["colliders"] = static_cast<double>(colliders);
    state.counters["cacti"] = counts.cacti;
    state.counters["tumbleweeds"] = counts.tumbleweeds;
    state.counters["pumpjacks"] = counts.pumpjacks;
    state.counters["towers"] = counts.towers;
    state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_MainlandScenery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IsletsSpawn(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::size_t islets = 0, entities = 0, colliders = 0;
    time_spawn(
        state,
        [&](eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
            islets = islets::spawn_islet_sights(commands, meshes, materials, props::PropAssets{}, world);
        },
        [&](eng::World& w) {
            entities = w.entity_count();
            colliders = bodies(w);
        });
    state.counters["islets"] = static_cast<double>(islets);
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["colliders"] = static_cast<double>(colliders);
}
BENCHMARK(BM_IsletsSpawn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The region tracker, the tumbleweeds, the pumpjacks and the racers' top-up in an app of their
// own, every tumbleweed gathered within reach of a player on the mainland so that all are pushed.
void BM_RegionFrame(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>()
        .init_resource<sky::SkyTint>();
    app.insert_resource(world);
    {
        eng::CommandQueue queue;
        eng::Commands commands(app.world(), queue);
        mainland::spawn_scenery(commands, *app.world().resource_mut<eng::Assets<eng::Mesh>>(),
                                *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>(), props::PropAssets{},
                                world);
        queue.apply(app.world());
    }
    const glm::vec3 at{2000.0f, worldgen::height_at(world, 2000.0f, 0.0f), 0.0f};
    std::size_t weeds = 0, pumpjacks = 0;
    std::vector<eng::Entity> loose;
    app.world().query<eng::Entity, const culture::Tumbleweed&>().each(
        [&](eng::Entity e, const culture::Tumbleweed&) { loose.push_back(e); });
    for (const eng::Entity e : loose) {
        const float a = 0.09f * static_cast<float>(weeds++);
        app.world().insert(e, eng::GlobalTransform{eng::Transform::from_translation(
                                                       at + glm::vec3{150.0f * std::cos(a), 0.0f, 150.0f * std::sin(a)})
                                                       .matrix()});
    }
    app.world().query<const mainland::Pumpjack&>().each([&](const mainland::Pumpjack&) { ++pumpjacks; });
    const eng::Entity body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
    player::PlayerState player;
    player.body = body;
    app.insert_resource(player);
    app.add_systems(eng::Update, eng::systems<mainland::track_region, mainland::roll_tumbleweeds,
                                              mainland::rock_pumpjacks, islets::speedway_racers>());
    for (int i = 0; i < 70; ++i) app.update();

    const std::uint64_t allocations_before = heap_allocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        app.update();
        ++frames;
    }
    state.counters["allocs"] = frames ? double(heap_allocations() - allocations_before) / double(frames) : 0.0;
    state.counters["tumbleweeds"] = static_cast<double>(weeds);
    state.counters["pumpjacks"] = static_cast<double>(pumpjacks);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_RegionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
