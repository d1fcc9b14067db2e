// The renderer's CPU side of a frame: culling, grouping into instanced batches and
// sorting, for the island's 1024 ground chunks and 5,000 props.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render.h"
#include "gl_window.h"

namespace {

constexpr int kChunks = 1024;
constexpr int kProps = 5000;
constexpr int kPropMeshes = 20;
constexpr int kPropMaterials = 5;

eng::FrameData island_frame() {
    eng::FrameData f;
    eng::CameraView cam;
    cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 60, 300), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
    cam.projection = {1.2217305f, 1, 0.1f, 20000};
    f.cameras.push_back(cam);
    // 32 x 32 chunks of 64 m, each its own mesh, all with the ground material.
    for (int i = 0; i < kChunks; ++i) {
        eng::DrawItem d;
        d.mesh = 1 + eng::MeshId(i);
        d.material = 1;
        d.model = glm::translate(glm::mat4(1), glm::vec3((i % 32) * 64 - 1024, 0, (i / 32) * 64 - 1024));
        f.items.push_back(d);
    }
    std::uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < kProps; ++i) {
        eng::DrawItem d;
        d.mesh = 5000 + eng::MeshId(i % kPropMeshes);
        d.material = 10 + eng::MaterialId(i % kPropMaterials);
        d.model = glm::translate(glm::mat4(1), glm::vec3(rnd() * 2048 - 1024, 0, rnd() * 2048 - 1024));
        if (i % 3 == 0) d.range = eng::VisibilityRange{0, 0, 400, 440, false};
        f.items.push_back(d);
    }
    return f;
}

void BM_RenderDrawLists(benchmark::State& state) {
    eng::FrameData f = island_frame();
    eng::SceneLookup look{
        [](eng::MeshId id) {
            return id < 5000 ? eng::PreparedMesh{{glm::vec3(0, -20, 0), glm::vec3(64, 40, 64)}, true}
                             : eng::PreparedMesh{{glm::vec3(-1), glm::vec3(1, 6, 1)}, true};
        },
        [](eng::MaterialId) { return eng::MaterialInfo{0, eng::AlphaMode::Opaque, true}; }};
    eng::DrawLists lists;
    for (auto _ : state) {
        eng::build_draw_lists(f, f.cameras[0], 16.0f / 9.0f, look, lists);
        benchmark::DoNotOptimize(lists.instances.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.items.size()));
    state.counters["batches"] = double(lists.opaque.size());
    state.counters["visible"] = double(lists.instances.size());
}
BENCHMARK(BM_RenderDrawLists)->Unit(benchmark::kMicrosecond);

void BM_RenderShadowCascades(benchmark::State& state) {
    eng::FrameData f = island_frame();
    eng::DirectionalLight sun;
    sun.direction = glm::normalize(glm::vec3(-0.4f, -1, -0.3f));
    sun.cascades = {4, 0.3f, 420, 24, 0.25f};
    for (auto _ : state) benchmark::DoNotOptimize(eng::compute_cascades(f.cameras[0], 16.0f / 9.0f, sun, 4096));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderShadowCascades);

}  // namespace

namespace {

// A whole frame through GL into a tiny image, so the figure is mostly the CPU's:
// extraction, sorting, uniform and instance uploads and the draw calls.
void BM_RenderFrameSubmit(benchmark::State& state) {
    if (!bench_gl_window(state)) return;
    auto renderer = eng::Renderer::create();
    if (!renderer) {
        state.SkipWithError("no OpenGL 3.3 core");
        return;
    }
    eng::FrameData f = island_frame();
    renderer->set_image(1, eng::Image::target(32, 32));
    f.cameras[0].target = eng::RenderTarget::to_image(1);
    f.cameras[0].tonemapping = eng::Tonemapping::None;
    for (int i = 0; i < kChunks; ++i) renderer->set_mesh(1 + eng::MeshId(i), eng::Mesh::plane({64, 64}));
    for (int i = 0; i < kPropMeshes; ++i) renderer->set_mesh(5000 + eng::MeshId(i), eng::Mesh::cuboid(glm::vec3(1)));
    eng::Material m;
    renderer->set_material(1, m);
    for (int i = 0; i < kPropMaterials; ++i) renderer->set_material(10 + eng::MaterialId(i), m);
    f.directional_lights = {eng::DirectionalLight{}};
    for (auto _ : state) renderer->render(f);
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.items.size()));
    state.counters["draw_calls"] = double(renderer->last_frame_stats().draw_calls);
}
BENCHMARK(BM_RenderFrameSubmit)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The effects after the world at the filmed size, the world itself a clear sky: 0 bloom alone
// (the game's camera), 1 with anti-aliasing over time and motion blur (the trailer's). Each
// frame waits for GL, so the figure is the effects' work, a software GL's rasterising.
void BM_RenderPostEffects(benchmark::State& state) {
    if (!bench_gl_window(state)) return;
    auto renderer = eng::Renderer::create();
    if (!renderer) {
        state.SkipWithError("no OpenGL 3.3 core");
        return;
    }
    renderer->set_image(1, eng::Image::target(2560, 1440));
    eng::FrameData f;
    eng::CameraView cam;
    cam.id = 1;
    cam.target = eng::RenderTarget::to_image(1);
    cam.clear = {eng::ClearKind::Custom, glm::vec4(0.4f, 0.6f, 0.9f, 1.0f)};
    cam.bloom = eng::Bloom{};
    if (state.range(0) == 1) {
        cam.taa = eng::TemporalAntiAliasing{};
        cam.motion_blur = eng::MotionBlur{0.5f, 4};
    }
    f.cameras.push_back(cam);
    renderer->render(f);  // the targets made
    glFinish();
    for (auto _ : state) {
        renderer->render(f);
        glFinish();
    }
}
BENCHMARK(BM_RenderPostEffects)->ArgName("trailer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
