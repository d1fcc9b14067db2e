// The birds: placing the flocks of seed 1337 over its terrain, and a frame of every bird of
// those flocks circling by day.
#include <benchmark/benchmark.h>

#include "allocations.h"
#include "birds/birds.h"
#include "engine/asset.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "steps.h"
#include "worldgen/layout.h"

namespace {

using bench::kFrameStep;

void BM_BirdsPlacement(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const birds::HeightAt height = [&world](float x, float z) { return worldgen::height_at(world, x, z); };
    for (auto _ : state) {
        SplitMix64 draws{birds::flock_seed(world.seed)};
        benchmark::DoNotOptimize(birds::place_flocks(draws, height));
    }
}
BENCHMARK(BM_BirdsPlacement)->Name("BM_Birds/placement")->Unit(benchmark::kMillisecond);

void BM_BirdsFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(bench::world_1337().first);
    app.insert_resource(sky::TimeOfDay{0.5f});
    app.add_plugins(birds::BirdsPlugin{});
    eng::World& w = app.world();
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed(glm::vec3(0.0f)));
    w.insert_resource(ps);
    for (int i = 0; i < 5; ++i) app.update();
    const std::size_t birds = w.query<const birds::Bird&>().count();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["birds"] = double(birds);
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * std::int64_t(birds));
}
BENCHMARK(BM_BirdsFrame)->Name("BM_Birds/frame")->Unit(benchmark::kMicrosecond);

}  // namespace
