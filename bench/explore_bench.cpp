// The explored map on the island of seed 1337: one discovery check from 400 m up over the City
// (29 × 29 cells, every one of them new, or none), the preparation (land flags and a restored
// save), the fog's first darkening of the map picture and 60 new cells' blocks, and sending the
// picture to GL whole against sending only those blocks.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "economy/economy.h"
#include "engine/render.h"
#include "explore/explore.h"
#include "gl_window.h"
#include "seed_world.h"

namespace {

const worldgen::IslandLayout& island() { return bench::world_1337().first; }

explore::Discoveries prepared() {
    explore::Discoveries found;
    economy::Stats stats;
    explore::prepare(found, island(), nullptr, stats);
    return found;
}

// Range(0): 1 every cell in reach is new (and the City is entered), 0 all were seen before.
void BM_ExploreCheck(benchmark::State& state) {
    const bool fresh = state.range(0) == 1;
    const worldgen::Town& city = island().towns.front();
    const glm::vec3 probe(city.centre.x, worldgen::height_at(island(), city.centre.x, city.centre.y) + 400.0f,
                          city.centre.y);
    explore::Discoveries found = prepared();
    economy::Stats stats;
    found.to_paint.reserve(explore::kCells);
    explore::Finds finds = explore::discover_at(found, island(), stats, probe);
    std::uint64_t opened = found.to_paint.size();
    for (auto _ : state) {
        if (fresh) {
            std::fill(found.revealed.begin(), found.revealed.end(), 0);
            found.revealed_land_cells = 0;
            found.announced_steps = 0;
            found.visited = 0;
        }
        found.to_paint.clear();
        finds = explore::discover_at(found, island(), stats, probe);
        benchmark::DoNotOptimize(finds);
    }
    state.counters["cells_opened"] = double(fresh ? opened : found.to_paint.size());
    state.counters["towns"] = double(island().towns.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExploreCheck)->ArgName("fresh")->Arg(1)->Arg(0);

std::string saved_map() {
    std::string hex;
    for (std::size_t k = 0; k < explore::kWords; ++k) hex += k % 3 == 0 ? "ffffffffffffffff" : "0f0f0f0f0f0f0f0f";
    return hex;
}

// The land flags of the whole grid and a whole saved map read back.
void BM_ExplorePrepare(benchmark::State& state) {
    save::SaveData saved;
    saved.seed = island().seed;
    saved.explored = saved_map();
    saved.visited = 3;
    for (auto _ : state) {
        explore::Discoveries found;
        economy::Stats stats;
        explore::prepare(found, island(), &saved, stats);
        benchmark::DoNotOptimize(found.revealed_land_cells);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExplorePrepare)->Unit(benchmark::kMicrosecond);

// A picture like the island's: every pixel different enough that no shortcut helps.
std::vector<std::uint8_t> map_bytes() {
    std::vector<std::uint8_t> out(explore::kPictureBytes);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::uint8_t(i * 2654435761u >> 13);
    return out;
}

// 60 cells spread over the grid, as a drive at altitude opens them.
std::vector<std::uint64_t> sixty_cells() {
    std::vector<std::uint64_t> cells;
    for (std::uint64_t k = 0; k < 60; ++k) cells.push_back((k * 67 + 130) % explore::kCells);
    return cells;
}

// Range(0): 0 the first darkening (the whole picture, with the patch of a start), 1 the blocks
// of 60 new cells.
void BM_ExploreFog(benchmark::State& state) {
    const bool first = state.range(0) == 0;
    const std::vector<std::uint8_t> original = map_bytes();
    std::vector<std::uint8_t> picture = original;
    std::vector<eng::ImageRegion> changed;
    changed.reserve(64);
    explore::Discoveries found;
    if (!first) explore::paint_fog(found, picture, changed);
    const std::vector<std::uint64_t> cells = sixty_cells();
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            picture = original;
            found.pristine_map.reset();
            found.to_paint.assign(cells.begin(), cells.begin() + 25);
            state.ResumeTiming();
        } else {
            found.to_paint.assign(cells.begin(), cells.end());
            changed.clear();
        }
        explore::paint_fog(found, picture, changed);
        benchmark::ClobberMemory();
    }
    state.counters["blocks"] = double(changed.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExploreFog)->ArgName("blocks")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Range(0): 0 the whole picture sent, 1 only 60 cells' blocks; the driver is waited for.
void BM_ExploreFogUpload(benchmark::State& state) {
    if (!bench_gl_window(state)) return;
    std::unique_ptr<eng::Renderer> renderer = eng::Renderer::create();
    if (!renderer) {
        state.SkipWithError("no GL 3.3 core");
        return;
    }
    eng::Image image;
    image.width = image.height = std::uint32_t(explore::kPictureSide);
    image.data = map_bytes();
    constexpr eng::ImageId kMap = 1;
    renderer->set_image(kMap, image);
    std::vector<eng::ImageRegion> blocks;
    explore::Discoveries found;
    explore::paint_fog(found, image.data, blocks);
    const std::vector<std::uint64_t> cells = sixty_cells();
    found.to_paint.assign(cells.begin(), cells.end());
    explore::paint_fog(found, image.data, blocks);
    // An empty list sends the whole picture.
    if (state.range(0) == 1) image.changed_regions = blocks;
    for (auto _ : state) {
        renderer->set_image(kMap, image);
        glFinish();
    }
    state.counters["regions"] = double(image.changed_regions.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExploreFogUpload)->ArgName("blocks")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
