#include <benchmark/benchmark.h>

#include <memory>

#include "characters/assets.h"
#include "characters/characters.h"
#include "engine/app.h"
#include "engine/render.h"

namespace {

// The whole start-up build of the people's asset set, into fresh stores each time.
void BM_CharacterAssets(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<eng::App>();
        app->init_resource<eng::Assets<eng::Mesh>>();
        app->init_resource<eng::Assets<eng::StandardMaterial>>();
        app->add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        state.ResumeTiming();
        app->update();
        benchmark::DoNotOptimize(app->world().resource<characters::CharacterAssets>());
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CharacterAssets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
