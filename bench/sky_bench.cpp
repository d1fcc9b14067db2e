#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sky/reflection.h"
#include "sky/sky.h"

namespace {

// The reflection map's repaint, the sun in the late afternoon.
void BM_SkyPaintReflection(benchmark::State& state) {
    glm::vec3 sun = sky::sun_direction(0.66f);
    const sky::SkyColours colours = sky::compute_sky_colours(sun, sky::SkyTint{}, 0.2f);
    std::vector<std::uint8_t> texels(sky::reflection_bytes);
    for (auto _ : state) {
        sky::paint_reflection(texels, sun, colours);
        benchmark::DoNotOptimize(texels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(sky::reflection_bytes / 4));
}
BENCHMARK(BM_SkyPaintReflection);

}  // namespace
