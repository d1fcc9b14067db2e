// The start-up build of every kind's model into the cache, with its materials and meshes; one
// item is one whole cache. The counter gives what the cache keeps: its engine meshes and the
// builders of the kept models.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/app.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "vehicles/cache.h"
#include "vehicles/vehicles.h"

namespace {

double mesh_bytes(const eng::Mesh& m) {
    return double(m.positions.size() * sizeof(glm::vec3) + m.normals.size() * sizeof(glm::vec3) +
                  m.colors.size() * sizeof(glm::vec4) + m.uv0.size() * sizeof(glm::vec2) +
                  m.indices.size() * sizeof(std::uint32_t));
}

double builder_bytes(const meshgen::MeshBuilder& b) {
    return double(b.positions.size() * sizeof(glm::vec3) + b.normals.size() * sizeof(glm::vec3) +
                  b.colours.size() * sizeof(glm::vec4) + b.indices.size() * sizeof(std::uint32_t));
}

void BM_VehicleModelCache(benchmark::State& state) {
    double kept = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<eng::App>();
        app->init_resource<eng::Assets<eng::Mesh>>();
        app->init_resource<eng::Assets<eng::StandardMaterial>>();
        app->add_plugins(vehicles::VehiclePlugin{});
        state.ResumeTiming();
        app->update();  // the start-up pass, and the commands that insert the cache
        state.PauseTiming();
        const auto* cache = app->world().resource<vehicles::VehicleModelCache>();
        if (!cache) {
            state.SkipWithError("no cache after the start-up pass");
            return;
        }
        kept = 0.0;
        const auto& meshes = *app->world().resource<eng::Assets<eng::Mesh>>();
        meshes.each([&](eng::AssetId, const eng::Mesh& mesh) { kept += mesh_bytes(mesh); });
        for (const auto& model : cache->models) {
            kept += builder_bytes(model.body) + builder_bytes(model.glass);
            for (const auto& s : model.slot_meshes) kept += builder_bytes(s.mesh);
            for (const auto& p : model.parts) kept += builder_bytes(p.mesh);
            for (const auto& s : model.spinners) kept += builder_bytes(s.mesh);
        }
        app.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["kept_MB"] = kept / (1024.0 * 1024.0);
}
BENCHMARK(BM_VehicleModelCache)->Unit(benchmark::kMillisecond);

}  // namespace
