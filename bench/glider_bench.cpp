// The paraglider's flight model, one fixed step at a time, and the search for the stand's
// flat spot on the mountain of seed 1337.
#include <benchmark/benchmark.h>

#include "glider/glider.h"
#include "seed_world.h"

namespace {

void BM_GliderStep(benchmark::State& state) {
    glider::FlightInput in;
    in.desert = 0.3f;
    float heading = 0.0f;
    glm::vec3 v{0.0f, -2.0f, 0.0f};
    int n = 0;
    for (auto _ : state) {
        // The camera swings about so the turn is taken both ways.
        in.camera_yaw = (n++ & 64) != 0 ? 2.5f : -2.5f;
        in.dive = (n & 128) != 0;
        const glider::FlightStep step = glider::flight_step(heading, v, in, 1.0f / 64.0f);
        heading = step.heading;
        v = step.velocity;
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GliderStep)->Unit(benchmark::kNanosecond);

void BM_GliderStandSearch(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    glm::vec2 peak{0.0f};
    for (const worldgen::Place& p : layout.places)
        if (p.kind == worldgen::PlaceKind::HighestPoint) {
            peak = p.position;
            break;
        }
    for (auto _ : state) benchmark::DoNotOptimize(glider::stand_spot(layout, peak));
}
BENCHMARK(BM_GliderStandSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
