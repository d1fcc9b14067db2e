// The desert on the world of seed 1337: the plants' pass with its commands applied, the arch's
// search and build, and a frame of the three per-frame systems with a race and a mirage up.
#include <benchmark/benchmark.h>

#include <chrono>

#include "allocations.h"
#include "common/common.h"
#include "desert/desert.h"
#include "desert/systems.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "worldgen/queries.h"

namespace {

void BM_DesertPlants(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    desert::PlantCounts counts;
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Commands commands(w, queue);
        counts = desert::spawn_plan(commands, meshes, eng::Handle<wind::WindMaterial>{}, world);
        queue.apply(w);
        entities = w.entity_count();
        benchmark::DoNotOptimize(w);
    }
    state.counters["rocks"] = counts.rocks;
    state.counters["saguaros"] = counts.saguaros;
    state.counters["plants"] = counts.plants;
    state.counters["chunks"] = counts.chunks;
    state.counters["chunk_vertices"] = static_cast<double>(counts.chunk_vertices);
    state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_DesertPlants)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DesertArch(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::size_t candidates = 0;
    for (auto _ : state) {
        const std::optional<desert::ArchBuild> arch = desert::build_arch(world, {});
        benchmark::DoNotOptimize(arch);
    }
    candidates = desert::arch_candidates(world, {}).size();
    state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(BM_DesertArch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three systems in an app of their own: a car held on the arch's road at 20 m/s at half past
// noon, the bird racing it and the mirage ahead; the clock then steps a microsecond a frame, so
// that the race never ends.
void BM_DesertFrame(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const std::optional<desert::ArchBuild> arch = desert::build_arch(world, {});
    if (!arch) {
        state.SkipWithError("no arch road on this world");
        return;
    }
    const worldgen::Road& road = world.roads[arch->at.road];
    const worldgen::RoadPoint at = worldgen::road_point_at(road, arch->at.s - 60.0f);

    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>();
    app.init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>()
        .init_resource<sky::SkyTint>()
        .init_resource<sky::Weather>()
        .init_resource<economy::Stats>();
    sky::TimeOfDay day;
    day.time = 12.5f / 24.0f;
    day.speed = 0.0f;
    app.insert_resource(day);
    app.insert_resource(props::PropAssets{});
    app.insert_resource(world);
    app.insert_resource(arch->site);
    const eng::Entity car = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation(at.point).matrix()},
                                              eng::LinearVelocity{at.direction * 20.0f});
    player::PlayerState player;
    player.vehicle = car;
    app.insert_resource(player);
    app.add_systems(eng::Update, eng::systems<desert::run_mirage, desert::arch_sightseeing, desert::roadrunner_race>());
    for (int i = 0; i < 6000 && app.world().query<const desert::Roadrunner&>().count() == 0; ++i) app.update();
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::microseconds(1)));
    for (int i = 0; i < 4; ++i) app.update();

    const std::uint64_t allocations_before = heap_allocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        app.update();
        ++frames;
    }
    state.counters["allocs"] = frames ? double(heap_allocations() - allocations_before) / double(frames) : 0.0;
    state.counters["racing"] = static_cast<double>(app.world().query<const desert::Roadrunner&>().count());
    bool sheet = false;
    app.world().query<const eng::Visibility&, const desert::Mirage&>().each(
        [&](const eng::Visibility& v, const desert::Mirage&) { sheet = v.mode != eng::Visibility::Hidden; });
    state.counters["mirage"] = sheet ? 1.0 : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_DesertFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
