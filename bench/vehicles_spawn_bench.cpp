// Spawning vehicles while the player drives: a sedan, and a convoy of nine road vehicles,
// from the model cache the plugin builds at start-up, with the commands applied.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "vehicles/vehicles.h"

namespace {

using vehicles::VehicleKind;

constexpr std::array<VehicleKind, 9> kConvoy{
    VehicleKind::BeigeSedan,   VehicleKind::Hatchback,     VehicleKind::PickupTruck,
    VehicleKind::DeliveryVan,  VehicleKind::NotATaxi,      VehicleKind::Supercar,
    VehicleKind::PoliceCruiser, VehicleKind::IceCreamVan, VehicleKind::Limo};

template <typename T>
std::size_t bytes(const std::vector<T>& v) {
    return v.size() * sizeof(T);
}

std::size_t mesh_size(const eng::Mesh& m) {
    return bytes(m.positions) + bytes(m.normals) + bytes(m.colors) + bytes(m.uv0) + bytes(m.indices);
}

// Range(0): one sedan; Range(1): the convoy. Counters: what a sedan owns, its meshes and the
// copies its dents keep, in KB.
void BM_SpawnVehicle(benchmark::State& state) {
    eng::App app;
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(vehicles::VehiclePlugin{});
    app.update();
    eng::World& world = app.world();
    const vehicles::VehicleModelCache& cache = *world.resource<vehicles::VehicleModelCache>();
    auto& meshes = *world.resource_mut<eng::Assets<eng::Mesh>>();
    auto& materials = *world.resource_mut<eng::Assets<eng::StandardMaterial>>();
    const std::size_t count = state.range(0) == 0 ? 1 : kConvoy.size();

    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    std::vector<eng::Entity> spawned;
    std::uint64_t seed = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            spawned.push_back(vehicles::spawn_vehicle(commands, cache, meshes, materials, kConvoy[i],
                                                      {6.0f * static_cast<float>(i), 1.0f, 0.0f}, 0.0f, std::nullopt,
                                                      vehicles::kNonPlayer, ++seed));
        queue.apply(world);
        benchmark::DoNotOptimize(world.entity_count());

        state.PauseTiming();
        for (eng::Entity e : spawned) world.despawn(e);
        spawned.clear();
        meshes.collect_garbage();
        materials.collect_garbage();
        state.ResumeTiming();
    }

    // What one sedan owns.
    spawned.push_back(vehicles::spawn_vehicle(commands, cache, meshes, materials, VehicleKind::BeigeSedan,
                                              glm::vec3(0.0f), 0.0f, std::nullopt, vehicles::kNonPlayer, 1));
    queue.apply(world);
    std::size_t own = 0, dents = 0;
    world.query<const vehicles::Deformable&>().each([&](const vehicles::Deformable& d) {
        own += mesh_size(*meshes.get(d.mesh));
        dents += bytes(d.rest) + bytes(d.current) + bytes(d.indices);
    });
    state.counters["sedan_meshes_kb"] = static_cast<double>(own) / 1024.0;
    state.counters["sedan_dent_copies_kb"] = static_cast<double>(dents) / 1024.0;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_SpawnVehicle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
