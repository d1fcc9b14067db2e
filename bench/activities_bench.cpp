// The things-to-do board: one rebuild of every row on the island of seed 1337, with the task
// list, the landmarks as planned, the workplaces, homes, built houses and discoveries all
// present, from the player's spot beside the City.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "activities/board.h"
#include "allocations.h"
#include "landmarks/landmarks.h"
#include "seed_world.h"

namespace {

void BM_BoardRefresh(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    economy::Stats stats;
    stats.sights = 0b00101;
    stats.homes = 0b001;
    stats.gnomes = 0xF0F;
    tasks::Tasks tasks;
    for (std::uint32_t i = 0; i < 5; ++i) {
        tasks::Task t;
        t.title = "Take the sofa to the other sofa";
        t.target = glm::vec3(40.0f * float(i), 0.0f, -30.0f * float(i));
        t.done = i == 4;
        tasks.tasks.push_back(t);
    }
    landmarks::LandmarkSites sites{landmarks::plan_sites(island, world)};
    explore::Discoveries discoveries;
    discoveries.visited = 0b1011;
    // One workplace of every career and nine homes, spread over the towns as the careers and
    // homes place them.
    careers::Careers careers;
    homes::Homes homes;
    for (std::uint8_t k = 0; k < careers::kCareerCount; ++k) {
        const worldgen::Town& town = world.towns[k % world.towns.size()];
        careers.sites.push_back({{town.centre.x + 30.0f, town.base_height, town.centre.y}, {}, 0.0f, k});
    }
    for (std::uint64_t k = 0; k < 9; ++k) {
        const worldgen::Town& town = world.towns[(k * 3) % world.towns.size()];
        homes::HomeForSale home{eng::Entity{}, eng::Entity{}};
        home.kind = k % 3;
        home.pos = {town.centre.x - 40.0f, town.base_height, town.centre.y + 10.0f};
        homes.for_sale.push_back(home);
    }
    building::BuiltHouses built;
    built.houses.resize(2);
    const activities::BoardSources sources{world, stats, &tasks, &sites, &discoveries, &careers, &homes, &built};
    const glm::vec3 origin = world.spawn_point;

    activities::Board board;
    std::uint64_t allocations = 0, rebuilds = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations();
        board.entries = activities::board_rows(origin, sources, {});
        allocations += heap_allocations() - before;
        ++rebuilds;
        benchmark::DoNotOptimize(board.entries.data());
    }
    state.counters["rows"] = double(board.entries.size());
    state.counters["landmark_sites"] = double(sites.sites.size());
    state.counters["towns"] = double(world.towns.size());
    state.counters["allocs"] = rebuilds ? double(allocations) / double(rebuilds) : 0.0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardRefresh);

}  // namespace
