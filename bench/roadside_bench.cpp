// The roadside dressing of seed 1337's world: the whole pass with its commands applied, and
// the power-line routes alone (the pass and the trees each ask for them at start-up).
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/ecs.h"
#include "engine/log.h"
#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "roadside/roadside.h"
#include "seed_world.h"

namespace {

const landmarks::LandmarkSites& sites_1337() {
    static const landmarks::LandmarkSites sites{landmarks::plan_sites(bench::world_1337().second, bench::world_1337().first)};
    return sites;
}

void BM_RoadsideDress(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const landmarks::LandmarkSites& sites = sites_1337();
    roadside::Furniture placed;
    std::array<double, 8> stage_ms{};
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        eng::Commands commands(w, queue);
        placed = roadside::dress_roads(commands, layout, sites, meshes, materials);
        queue.apply(w);
        entities = w.entity_count();
        for (std::size_t i = 0; i < stage_ms.size(); ++i)
            stage_ms[i] += std::chrono::duration<double, std::milli>(placed.stage_times[i]).count();
        benchmark::DoNotOptimize(w);
    }
    const double runs = static_cast<double>(state.iterations());
    const char* stages[] = {"ms_roads", "ms_power", "ms_posts", "ms_hecto", "ms_interstate", "ms_bollards",
                            "ms_junctions", "ms_zebras"};
    for (std::size_t i = 0; i < stage_ms.size(); ++i) state.counters[stages[i]] = stage_ms[i] / runs;
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["direction"] = placed.direction_signs;
    state.counters["speed"] = placed.speed_limits;
    state.counters["guardrails"] = placed.guardrails;
    state.counters["barriers"] = placed.dead_end_barriers;
    state.counters["junction"] = placed.junction_signs;
    state.counters["dead_end"] = placed.dead_end_signs;
    state.counters["snow"] = placed.snow_poles;
    state.counters["leit"] = placed.leitpfosten;
    state.counters["chevron"] = placed.chevron_boards;
    state.counters["runs"] = placed.power_routes;
    state.counters["spans"] = placed.power_spans;
}
BENCHMARK(BM_RoadsideDress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoadsideSpots(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const landmarks::LandmarkSites& sites = sites_1337();
    std::size_t routes = 0;
    for (auto _ : state) {
        const auto found =
            roadside::roadside_spots(layout, [&](float x, float z) { return landmarks::inside_any_site(sites, x, z); });
        routes = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["routes"] = static_cast<double>(routes);
}
BENCHMARK(BM_RoadsideSpots)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
