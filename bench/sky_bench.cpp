#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "gl_window.h"
#include "sky/reflection.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace {

// The sky in the late afternoon, with its light direction.
struct Afternoon {
    glm::vec3 sun = sky::sun_direction(0.66f);
    sky::SkyColours colours = sky::compute_sky_colours(sun, sky::SkyTint{}, 0.2f);
};

// The reflection map's repaint.
void BM_SkyPaintReflection(benchmark::State& state) {
    const Afternoon sky;
    std::vector<std::uint8_t> texels(sky::reflection_bytes);
    for (auto _ : state) {
        sky::paint_reflection(texels, sky.sun, sky.colours);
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

namespace {

constexpr eng::ImageId kTarget = 1;
constexpr eng::ImageId kReflection = 2;
constexpr eng::MeshId kBall = 1;
constexpr eng::MaterialId kChrome = 1;

// The GL side of the reflection map's refresh, run every 1.5 s in the game: the painted cube
// map sent to the renderer, which uploads it and rebuilds its mips. The window stays open for
// every run; a renderer is made per run.
class RefreshRig {
public:
    explicit RefreshRig(benchmark::State& state) {
        if (!bench_gl_window(state)) return;
        renderer_ = eng::Renderer::create();
        if (!renderer_) {
            state.SkipWithError("no OpenGL 3.3 core");
            return;
        }
        cube_.width = cube_.height = sky::reflection_side;
        cube_.format = eng::ImageFormat::Rgba8UnormSrgb;
        cube_.cube = true;
        cube_.data.resize(sky::reflection_bytes);

        // A chrome ball filling a tiny image, lit by nothing but the reflection.
        renderer_->set_image(kTarget, eng::Image::target(32, 32));
        renderer_->set_mesh(kBall, eng::Mesh::sphere(1.0f));
        eng::Material chrome;
        chrome.standard.metallic = 1.0f;
        chrome.standard.perceptual_roughness = 0.3f;
        renderer_->set_material(kChrome, chrome);
        eng::CameraView camera;
        camera.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 0, 3), glm::vec3(0), glm::vec3(0, 1, 0)));
        camera.target = eng::RenderTarget::to_image(kTarget);
        camera.environment_map = kReflection;
        camera.environment_intensity = 1300.0f;
        frame_.cameras.push_back(camera);
        eng::DrawItem ball;
        ball.mesh = kBall;
        ball.material = kChrome;
        frame_.items.push_back(ball);
        // The first upload makes the texture; the refreshes replace it.
        send();
        renderer_->render(frame_);
    }

    bool ready() const { return renderer_ != nullptr; }

    // The painter's part and the call that hands the map to GL.
    void send() {
        sky::paint_reflection(cube_.data, sky_.sun, sky_.colours);
        renderer_->set_image(kReflection, cube_);
    }

    // A frame lit by the new map, read back so that the GPU's work is in the time.
    void draw() {
        renderer_->render(frame_);
        benchmark::DoNotOptimize(renderer_->read_image(kTarget));
    }

private:
    Afternoon sky_;
    std::unique_ptr<eng::Renderer> renderer_;
    eng::Image cube_;
    eng::FrameData frame_;
};

// The whole refresh: paint, upload and mips, and the frame that samples the map.
void BM_SkyReflectionRefresh(benchmark::State& state) {
    RefreshRig rig(state);
    if (!rig.ready()) return;
    for (auto _ : state) {
        rig.send();
        rig.draw();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkyReflectionRefresh)->Unit(benchmark::kMicrosecond);

// The time the refresh holds the game's thread before the frame: paint and hand over, the
// driver left to finish on its own.
void BM_SkyReflectionRefreshCpu(benchmark::State& state) {
    RefreshRig rig(state);
    if (!rig.ready()) return;
    for (auto _ : state) rig.send();
    rig.draw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkyReflectionRefreshCpu)->Unit(benchmark::kMicrosecond);

}  // namespace
