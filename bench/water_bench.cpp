#include "water/water.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The widened world's grid with an island of hills in the west and sea elsewhere;
// the sea mesh only cares where the ground is above the water.
const worldgen::IslandLayout& full_grid() {
    static const worldgen::IslandLayout layout = [] {
        worldgen::IslandLayout l;
        l.grid_width = worldgen::world_columns;
        l.grid_rows = worldgen::island_cells;
        l.heights.resize(l.grid_width * l.grid_rows);
        for (std::size_t r = 0; r < l.grid_rows; ++r)
            for (std::size_t c = 0; c < l.grid_width; ++c) {
                const float x = 2.0f * float(c) - 1024.0f, z = 2.0f * float(r) - 1024.0f;
                const float island = 40.0f - std::sqrt(x * x + z * z) * 0.05f;
                const float mainland = (x - 1100.0f) * 0.02f;
                l.heights[r * l.grid_width + c] = std::max(island, mainland) + 3.0f * std::sin(x * 0.01f + z * 0.013f);
            }
        return l;
    }();
    return layout;
}

// The shore field and the sea mesh of the whole world, as the terrain set-up builds them once.
void BM_WaterSeaMesh(benchmark::State& state) {
    const worldgen::IslandLayout& l = full_grid();
    std::size_t triangles = 0;
    for (auto _ : state) {
        eng::Mesh m = water::sea_mesh(l);
        triangles = m.indices.size() / 3;
        benchmark::DoNotOptimize(m);
    }
    state.counters["triangles"] = double(triangles);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WaterSeaMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
