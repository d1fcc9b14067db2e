#include "islets/islets.h"
#include "worldgen/worldgen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A link road to an islet: 600 m of sea 8 m deep between two shores, the deck 7.5 m up
// with 50 m ramps, points every 6 m as the road builder spaces them.
struct IsletLink {
    worldgen::IslandLayout layout;
    worldgen::Road road;
};

const IsletLink& islet_link() {
    static const IsletLink link = [] {
        IsletLink l;
        l.layout.grid_width = 500;
        l.layout.grid_rows = 100;
        l.layout.heights.assign(500 * 100, 2.0f);
        l.layout.ground_kinds.assign(500 * 100, worldgen::GroundKind::Grass);
        for (std::size_t r = 0; r < 100; ++r)
            for (std::size_t c = 100; c <= 400; ++c) l.layout.heights[r * 500 + c] = -8.0f;
        const float west = 2.0f * 100 - 1024.0f;
        const float east = 2.0f * 400 - 1024.0f;
        for (float x = 2.0f * 40 - 1024.0f; x <= 2.0f * 460 - 1024.0f; x += 6.0f) {
            const float off = std::max({west - 20.0f - x, x - east - 20.0f, 0.0f});
            l.road.points.push_back({x, 7.5f - 5.5f * std::min(off / 50.0f, 1.0f), -924.0f + 0.02f * (x + 1024.0f)});
        }
        l.road.lengths = worldgen::running_lengths(l.road.points);
        l.road.half_width = 4.0f;
        return l;
    }();
    return link;
}

// Everything of one islet link's bridge: deck, girder, rails, piers, abutments, lamps
// and the collider parts, before spawning.
void BM_BuildBridges(benchmark::State& state) {
    const IsletLink& link = islet_link();
    islets::BridgeParts parts;
    for (auto _ : state) {
        parts = islets::bridge_parts(link.layout, link.road);
        benchmark::DoNotOptimize(parts);
    }
    state.counters["segments"] = static_cast<double>(parts.segments);
    state.counters["vertices"] = static_cast<double>(parts.deck.positions.size() + parts.lamps.positions.size());
    state.counters["solids"] = static_cast<double>(parts.solids.size());
}
BENCHMARK(BM_BuildBridges)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for every islet link of seed 1337, among all of that world's roads.
void BM_BuildBridgesIsletLinks(benchmark::State& state) {
    static const worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    std::int32_t segments = 0;
    for (auto _ : state) {
        segments = 0;
        for (const worldgen::Islet& islet : world.islets) {
            const islets::BridgeParts parts = islets::bridge_parts(world, world.roads[islet.bridge_road]);
            segments += parts.segments;
            benchmark::DoNotOptimize(parts);
        }
    }
    state.counters["islets"] = static_cast<double>(world.islets.size());
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_BuildBridgesIsletLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
