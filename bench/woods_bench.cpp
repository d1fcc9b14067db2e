// The woods on the world of seed 1337: the population with its commands applied, and what its
// entities add to a frame's render extraction and draw lists with the camera in the woods.
#include <benchmark/benchmark.h>

#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "props/props.h"
#include "seed_world.h"
#include "woods/woods.h"

namespace {

void BM_WoodsPopulate(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::optional<woods::WoodsCounts> counts;
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Commands commands(w, queue);
        counts = woods::populate(commands, meshes, props::PropAssets{}, world);
        queue.apply(w);
        entities = w.query<eng::Entity>().count();
        benchmark::DoNotOptimize(w);
    }
    state.counters["entities"] = static_cast<double>(entities);
    if (counts) {
        state.counters["largest_bough_batch_vertices"] = static_cast<double>(counts->largest_bough_batch);
        state.counters["largest_edge_mesh_vertices"] = static_cast<double>(counts->largest_edge_mesh);
        state.counters["ferns"] = static_cast<double>(counts->ferns);
    }
}
BENCHMARK(BM_WoodsPopulate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The extraction (visibility ranges measured at the origin) and the camera's draw lists, with
// the woods (argument 1) or without (0), the camera over the gingerbread house looking in.
void BM_WoodsFrameCpu(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::World w;
    eng::Assets<eng::Mesh> meshes;
    if (state.range(0) != 0) {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        woods::populate(commands, meshes, props::PropAssets{}, world);
        queue.apply(w);
    }
    const glm::vec3 spot = woods::clear_spot_in_woods(world).value_or(glm::vec3{6000.0f, 0.0f, 0.0f});
    const glm::vec2 centre = world.woods_area ? world.woods_area->centre : glm::vec2{spot.x, spot.z};
    const glm::vec3 eye = spot + glm::vec3{0.0f, 3.0f, 0.0f};
    eng::CameraView cam;
    cam.world_from_view =
        glm::inverse(glm::lookAt(eye, glm::vec3{centre.x, spot.y + 2.0f, centre.y}, glm::vec3(0, 1, 0)));
    cam.projection = {1.2217305f, 1, 0.1f, 20000};
    eng::FrameData frame;
    frame.cameras.push_back(cam);
    eng::SceneLookup look{[](eng::MeshId) { return eng::PreparedMesh{{glm::vec3(-2, 0, -2), glm::vec3(2, 2, 2)}, true}; },
                          [](eng::MaterialId) { return eng::MaterialInfo{0, eng::AlphaMode::Opaque, true}; }};
    eng::DrawLists lists;
    for (auto _ : state) {
        frame.items.clear();
        auto q = w.query<const eng::Mesh3d&, const eng::Transform&, const eng::VisibilityRange*,
                         const eng::NotShadowCaster*>();
        q.each([&](const eng::Mesh3d& mesh, const eng::Transform& t, const eng::VisibilityRange* range,
                   const eng::NotShadowCaster* no_shadow) {
            if (range && range->fade(glm::length(t.translation - eye)) <= 0.0f) return;
            eng::DrawItem d;
            d.mesh = mesh.mesh.id();
            d.model = t.matrix();
            d.cast_shadows = no_shadow == nullptr;
            if (range) d.range = *range;
            frame.items.push_back(d);
        });
        eng::build_draw_lists(frame, frame.cameras[0], 16.0f / 9.0f, look, lists);
        benchmark::DoNotOptimize(lists.instances.data());
    }
    state.counters["listed"] = static_cast<double>(frame.items.size());
    state.counters["visible"] = static_cast<double>(lists.instances.size());
}
BENCHMARK(BM_WoodsFrameCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
