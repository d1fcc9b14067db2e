// The studio's turntable: a steady frame turning the shown model, a rebuild of every kind, and
// under a real GL the studio's picture drawn each frame, with the memory its buffers take
// (under Xvfb Mesa's software GL keeps every GPU buffer in this process).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "characters/assets.h"
#include "engine/app.h"
#include "engine/os.h"
#include "engine/render.h"
#include "engine/window.h"
#include "showroom/showroom.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"

namespace {

constexpr eng::Duration kFrame = std::chrono::milliseconds(16);

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// An app of the studio alone, with the vehicle models and the character assets it reads; with
// `window`, a real window draws it.
std::unique_ptr<eng::App> studio_app(bool window) {
    auto app = std::make_unique<eng::App>();
    app->insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrame));
    app->init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>()
        .init_resource<eng::Assets<eng::Image>>();
    if (window) {
        eng::Window w;
        w.title = "studio benchmark";
        w.resolution = {64, 64};
        app->add_plugins(eng::WindowPlugin{w}, eng::RenderPlugin{});
    }
    app->add_systems(eng::Startup, eng::systems<vehicles::build_model_cache, characters::build_character_assets>());
    app->add_plugins(eng::TransformPlugin{}, showroom::ShowroomPlugin{});
    app->update();
    return app;
}

void ask(eng::App& app, std::optional<showroom::Showcase> wanted) {
    app.world().resource_mut<showroom::Subject>()->wanted = std::move(wanted);
}

void BM_ShowroomSteadyFrame(benchmark::State& state) {
    auto app = studio_app(false);
    ask(*app, showroom::Ride{vehicles::VehicleKind::PickupTruck});
    for (int i = 0; i < 3; ++i) app->update();
    for (auto _ : state) app->update();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowroomSteadyFrame)->Unit(benchmark::kMicrosecond);

// Each frame asks for the kind unstyled and styled in turn, so each frame clears the turntable
// and builds the kind again; the stores let go of the old meshes as the renderer would.
void BM_ShowroomRebuild(benchmark::State& state) {
    auto app = studio_app(false);
    const auto kind = static_cast<vehicles::VehicleKind>(state.range(0));
    bool styled = false;
    for (auto _ : state) {
        ask(*app, showroom::Ride{kind, styled});
        styled = !styled;
        app->update();
        app->world().resource_mut<eng::Assets<eng::Mesh>>()->collect_garbage();
        app->world().resource_mut<eng::Assets<eng::StandardMaterial>>()->collect_garbage();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowroomRebuild)->DenseRange(0, vehicles::kKindCount - 1)->Unit(benchmark::kMicrosecond);

// The studio's picture drawn every frame, the pickup turning on its deck; growth_MiB is what
// switching the studio on added to this process.
void BM_ShowroomDraw(benchmark::State& state) {
    auto app = studio_app(true);
    if (!eng::app_renderer(app->world())) {
        state.SkipWithError("no window with OpenGL 3.3");
        return;
    }
    for (int i = 0; i < 3; ++i) app->update();
    const std::optional<eng::os::MemoryUse> before = eng::os::memory_use();
    ask(*app, showroom::Ride{vehicles::VehicleKind::PickupTruck});
    for (int i = 0; i < 3; ++i) app->update();
    const std::optional<eng::os::MemoryUse> after = eng::os::memory_use();
    for (auto _ : state) app->update();
    state.SetItemsProcessed(state.iterations());
    if (before && after) state.counters["growth_MiB"] = mib(after->resident) - mib(before->resident);
}
BENCHMARK(BM_ShowroomDraw)->Unit(benchmark::kMillisecond);

}  // namespace
