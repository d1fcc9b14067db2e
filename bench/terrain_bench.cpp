#include "seed_world.h"
#include "terrain/ground_colours.h"
#include "worldgen/worldgen.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

// The 8192 x 2048 ground texture with its mips, on the given number of workers (the
// set-up uses the hardware threads, capped at 32).
void BM_GroundTexture(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const auto workers = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        eng::Image image = terrain::paint_ground_texture(world, workers);
        benchmark::DoNotOptimize(image.data.data());
    }
    state.counters["workers"] = static_cast<double>(workers);
}
BENCHMARK(BM_GroundTexture)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// One colour per grid vertex (4097 x 1025).
void BM_GroundColours(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const auto workers = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<glm::u8vec4> colours = terrain::compute_ground_colours(world, workers);
        benchmark::DoNotOptimize(colours.data());
    }
    state.counters["workers"] = static_cast<double>(workers);
}
BENCHMARK(BM_GroundColours)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The repaint of one chunk's block after a dig, mips included.
void BM_GroundChunkRepaint(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::Image image = terrain::blank_ground_texture();
    std::vector<glm::u8vec4> colours(world.grid_width * world.grid_rows);
    for (auto _ : state) {
        terrain::repaint_chunk_texels(world, image, 8, 8);
        terrain::refill_chunk_colours(world, colours, 8, 8);
        image.changed_regions.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroundChunkRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
