// A hard crash's dents (strength 20, into the nose) on a sedan and on the school bus: denting
// every deformable, their welded shading, the mesh assets rewritten and the vertex buffers
// sent to GL, as the frame after the crash does it.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "gl_window.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/dents.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using vehicles::Deformable;
using vehicles::VehicleKind;

// The crash the next update dents.
struct Crash {
    eng::Entity vehicle;
    glm::vec3 point{0.0f};
    float strength = 20.0f;
};

// None while the model cache is built.
void dent_crash(std::optional<eng::Res<Crash>> crash, eng::Query<const eng::Children&> children,
                eng::Query<eng::Mut<Deformable>, vehicles::VehiclePart*> deformables) {
    if (!crash) return;
    if (const eng::Children* kids = children.get((*crash)->vehicle))
        vehicles::dent_deformables(kids->list, deformables, (*crash)->point, {0.0f, 0.0f, 1.0f}, (*crash)->strength);
}

// Range(0): 0 the sedan, 1 the school bus. Counters: the vertices its deformables hold, and
// how many of them one crash moves.
void BM_VehicleDent(benchmark::State& state) {
    if (!bench_gl_window(state)) return;
    std::unique_ptr<eng::Renderer> renderer = eng::Renderer::create();
    if (!renderer) {
        state.SkipWithError("no GL 3.3 core");
        return;
    }
    // Without a game state the plugin's own systems stay idle: only the crash runs.
    eng::App app;
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(vehicles::VehiclePlugin{});
    app.add_systems(eng::Update, eng::systems<dent_crash, vehicles::upload_crumpled_meshes>().chain());
    app.update();
    eng::World& world = app.world();
    auto& meshes = *world.resource_mut<eng::Assets<eng::Mesh>>();
    const VehicleKind kind = state.range(0) == 0 ? VehicleKind::BeigeSedan : VehicleKind::SchoolBus;
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    const eng::Entity car =
        vehicles::spawn_vehicle(commands, *world.resource<vehicles::VehicleModelCache>(), meshes,
                                *world.resource_mut<eng::Assets<eng::StandardMaterial>>(), kind, glm::vec3(0.0f), 0.0f,
                                std::nullopt, vehicles::kNonPlayer, 1);
    queue.apply(world);
    const glm::vec3 half = world.get<vehicles::Vehicle>(car)->half_extents;
    world.insert_resource(Crash{car, {0.0f, 0.5f * half.y, -half.z}});
    // Everything on the GPU first, as it is long before any crash.
    for (eng::AssetId id : meshes.drain_events().changed) renderer->set_mesh(id, *meshes.get(id));

    std::size_t vertices = 0, moved = 0;
    for (auto _ : state) {
        app.update();
        for (eng::AssetId id : meshes.drain_events().changed) {
            eng::Mesh& m = *meshes.get_mut_unreported(id);
            m.only_vertices_changed ? renderer->update_mesh_vertices(id, m) : renderer->set_mesh(id, m);
            m.only_vertices_changed = false;
        }
        state.PauseTiming();
        vertices = moved = 0;
        world.query<Deformable&>().each([&](Deformable& d) {
            vertices += d.current.size();
            for (std::size_t i = 0; i < d.current.size(); ++i) moved += d.current[i] != d.rest[i] ? 1 : 0;
            d.current = d.rest;
        });
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["moved"] = static_cast<double>(moved);
}
BENCHMARK(BM_VehicleDent)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
