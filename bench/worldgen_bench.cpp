#include "engine/jobs.h"
#include "vehicles/drive.h"
#include "worldgen/mainland.h"
#include "worldgen/north.h"
#include "worldgen/woods.h"
#include "worldgen/worldgen.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace {

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double layout_mb(const worldgen::IslandLayout& l) {
    const double bytes = static_cast<double>(l.heights.size() * sizeof(float) + l.ground_kinds.size() +
                                             l.occupancy.size());
    return bytes / (1024.0 * 1024.0);
}

const worldgen::IslandLayout& shared_world() {
    static const worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    return world;
}

// The whole generation; every phase and ground pass reports its mean
// milliseconds as a counter of its own.
void BM_WorldGen(benchmark::State& state) {
    double grids = 0.0;
    std::vector<worldgen::PhaseTime> timings;
    worldgen::GenOptions options;
    options.timings = &timings;
    for (auto _ : state) {
        auto result = worldgen::generate_world(1337, 2, options);
        grids = layout_mb(result.first) + layout_mb(result.second);
        benchmark::DoNotOptimize(result);
    }
    std::map<std::string, double> total;
    for (const worldgen::PhaseTime& t : timings) total[t.name] += t.seconds;
    const double runs = static_cast<double>(state.iterations());
    for (const auto& [name, seconds] : total) {
        std::string key = "ms_" + name;
        std::replace(key.begin(), key.end(), ' ', '_');
        state.counters[key] = seconds * 1000.0 / runs;
    }
    // The process's high-water mark: run this benchmark alone for a clean figure.
    state.counters["peak_rss_mb"] = peak_rss_mb();
    state.counters["grids_mb"] = grids;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldGen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The base heightfield alone, on 1, 2, 4, 8 and 16 workers: it should scale with cores.
void BM_WorldGenHeightfield(benchmark::State& state) {
    const worldgen::HeightShape shape{{0.6f, 0.8f}, worldgen::island_noise_seed(1337)};
    std::vector<float> grid(worldgen::island_cells * worldgen::island_cells);
    const std::size_t rows = eng::rows_per_chunk(worldgen::island_cells, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        worldgen::generate_heights_parallel(grid, rows, shape);
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grid.size()));
}
BENCHMARK(BM_WorldGenHeightfield)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// height_at at each of 4096 points in turn, one item a call.
void measure_height_at(benchmark::State& state, const std::vector<glm::vec2>& points) {
    const worldgen::IslandLayout& world = shared_world();
    std::size_t i = 0;
    for (auto _ : state) {
        const glm::vec2 p = points[i++ & 4095];
        benchmark::DoNotOptimize(worldgen::height_at(world, p.x, p.y));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HeightAt(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-1100.0f, 7200.0f), z(-1100.0f, 1100.0f);
    std::vector<glm::vec2> points(4096);
    for (glm::vec2& p : points) p = {x(rng), z(rng)};
    measure_height_at(state, points);
}
BENCHMARK(BM_HeightAt);

// The same over a 200 m square, as the props and characters around the player
// ask it: the cells stay in cache, so this is the arithmetic alone.
void BM_HeightAtNearby(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    std::vector<glm::vec2> points(4096);
    for (glm::vec2& p : points) p = {d(rng), d(rng)};
    measure_height_at(state, points);
}
BENCHMARK(BM_HeightAtNearby);

void BM_RoadNearest(benchmark::State& state) {
    const worldgen::IslandLayout& world = shared_world();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> c(-900.0f, 900.0f);
    std::vector<glm::vec2> points(1024);
    for (glm::vec2& p : points) p = {c(rng), c(rng)};
    std::size_t i = 0;
    for (auto _ : state) {
        const glm::vec2 p = points[i % points.size()];
        const worldgen::Road& road = world.roads[i % world.roads.size()];
        ++i;
        benchmark::DoNotOptimize(worldgen::road_nearest(road, p.x, p.y));
    }
    // One item = one call against one road of the island.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoadNearest);

// The mainland's columns of the widened grid on 1, 2, 4, 8 and 16 workers.
void BM_MainlandHeights(benchmark::State& state) {
    std::vector<float> grid(worldgen::world_columns * worldgen::island_cells, 0.0f);
    const std::vector<float> edge(worldgen::island_cells, 4.0f);
    const std::size_t rows = eng::rows_per_chunk(worldgen::island_cells, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        mainland::generate_heights_parallel(grid, rows, worldgen::world_columns, mainland::mainland_noise_seed(1337),
                                            edge, 2048);
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * static_cast<std::int64_t>(worldgen::island_cells));
}
BENCHMARK(BM_MainlandHeights)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// One road search over the mainland's coarse grid of the generated world: a
// typical route between two towns' surroundings (arg 0), and a goal in the outer
// ring, which is never reached, so the search runs until the open list is empty (arg 1).
void BM_FindRoadPath(benchmark::State& state) {
    const mainland::CoarseGrid grid = mainland::coarse_height_grid_to(shared_world(), 3072.0f);
    const glm::vec2 from{1500.0f, -300.0f};
    const glm::vec2 to = state.range(0) == 0 ? glm::vec2{2300.0f, 400.0f} : glm::vec2{3060.0f, 1000.0f};
    std::size_t points = 0;
    for (auto _ : state) {
        const mainland::Route route = mainland::find_road_path(grid, from, to, 90.0f, {});
        points = route.size();
        benchmark::DoNotOptimize(route.data());
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_FindRoadPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The north's columns of the world grid, the mainland already there: the
// fill on 1, 4, 8 and 32 workers and the kinds painted after it.
void BM_NorthTerrain(benchmark::State& state) {
    worldgen::IslandLayout l = shared_world();
    const std::size_t rows = eng::rows_per_chunk(l.grid_rows, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        north::generate_north_terrain(l, worldgen::GenOptions{rows});
        benchmark::DoNotOptimize(l.heights.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * static_cast<std::int64_t>(l.grid_rows));
}
BENCHMARK(BM_NorthTerrain)->Arg(1)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WoodsTerrain(benchmark::State& state) {
    worldgen::IslandLayout l = shared_world();
    const std::size_t rows = eng::rows_per_chunk(l.grid_rows, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        woods::generate_woods_terrain(l, worldgen::GenOptions{rows});
        benchmark::DoNotOptimize(l.heights.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * static_cast<std::int64_t>(l.grid_rows));
}
BENCHMARK(BM_WoodsTerrain)->Arg(1)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// One wheel's lake test and one tunnel test, uncontended, over points on and off the ice.
void BM_OnFrozenLake(benchmark::State& state) {
    const worldgen::IslandLayout& world = shared_world();
    const std::optional<north::FrozenLake>& lake = world.frozen_lake;
    const glm::vec3 centre = lake ? glm::vec3{lake->centre_x, lake->ice_level, lake->centre_z} : glm::vec3{4300, 106, 250};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> off(-90.0f, 90.0f);
    std::vector<glm::vec3> points(1024);
    for (glm::vec3& p : points) p = centre + glm::vec3{off(rng), off(rng) * 0.01f, 2.0f * off(rng)};
    std::size_t i = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const glm::vec3 p = points[i++ & 1023];
        hits += north::on_frozen_lake(world, p);
        hits += vehicles::in_published_tunnel(p);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnFrozenLake);

}  // namespace
