#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "sky/reflection.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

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

// One frame of the sky in play: the clock, the sky following the camera and the clouds'
// drift. Arg 1 recolours the dome every frame (it does five times a second); the
// reflection's repaint is measured on its own above and kept out here.
void BM_SkyUpdate(benchmark::State& state) {
    const bool recolour = state.range(0) != 0;
    eng::App app;
    app.init_state(common::AppState::Playing);
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<eng::Assets<eng::Image>>();
    app.init_resource<eng::AmbientLight>();
    app.init_resource<eng::ClearColor>();
    worldgen::IslandLayout layout;
    layout.seed = 1337;
    app.insert_resource(std::move(layout));
    app.add_plugins(sky::SkyPlugin{});
    const eng::Entity camera = app.world().spawn(common::MainCamera{}, eng::Transform{}, eng::GlobalTransform{},
                                                 eng::DistanceFog{});
    app.update();
    eng::World& w = app.world();
    float x = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        w.resource_mut<sky::SkyReflection>()->timer = 1000.0f;
        w.query<sky::SkyDome&>().each([&](sky::SkyDome& dome) { dome.timer = recolour ? 0.0f : 1000.0f; });
        x += 0.5f;  // the camera moves like a fast car, so everything round it moves too
        w.get_mut<eng::GlobalTransform>(camera)->m[3].x = x;
        state.ResumeTiming();
        app.update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkyUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
