// Grass figures: one item is one frame of the grass around a moving camera, in a small
// app with the grass, wind and render plugins (headless). The ground is all grass, so
// every attempt grows a tuft: the dearest case.
#include <benchmark/benchmark.h>

#include <cmath>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "grass/grass.h"
#include "terrain/terrain.h"
#include "wind/wind.h"
#include "worldgen/layout.h"

namespace {

// Metres the camera moves per frame: range(0) / 10.
void BM_GrassCells(benchmark::State& state) {
    const float step = static_cast<float>(state.range(0)) / 10.0f;
    eng::App app;
    app.init_state(common::AppState::Playing);
    app.add_plugins(eng::TransformPlugin{}, eng::RenderPlugin{}, wind::WindPlugin{}, grass::GrassPlugin{});
    worldgen::IslandLayout layout;
    const std::size_t n = worldgen::island_cells;
    layout.heights.assign(n * n, 2.0f);
    layout.ground_kinds.assign(n * n, worldgen::GroundKind::Grass);
    layout.seed = 1337;
    app.insert_resource(std::move(layout));
    app.insert_resource(terrain::GroundColours{std::vector<glm::u8vec4>(n * n, glm::u8vec4(89, 149, 63, 255))});
    const eng::Entity cam = app.world().spawn(common::MainCamera{}, eng::Transform::from_xyz(600.0f, 20.0f, 0.0f));
    // Grow the first circle before measuring.
    for (int i = 0; i < 30; ++i) app.update();
    float angle = 0.0f;
    for (auto _ : state) {
        // Round a 600 m circle.
        angle += step / 600.0f;
        app.world().get_mut<eng::Transform>(cam)->translation = {600.0f * std::cos(angle), 20.0f,
                                                                 600.0f * std::sin(angle)};
        app.update();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cells"] = static_cast<double>(app.world().resource<grass::GrassCells>()->cells.size());
}

}  // namespace

// 0.5 m a frame is a fast car at 60 frames a second; at 6 m every frame spends its budget.
BENCHMARK(BM_GrassCells)->Arg(0)->Arg(5)->Arg(60)->Unit(benchmark::kMicrosecond);
