// The airports and helipads of seed 1337: the airport build with its commands applied, the
// aircraft models and apron meshes, the helipad sites, and a frame of the pad tour's systems.
#include <benchmark/benchmark.h>

#include <chrono>

#include "airports/airports.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "heli/heli.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "seed_world.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"

namespace {

// The vehicles' models once, for the parked jet.
const vehicles::VehicleModelCache& model_cache() {
    static eng::App* app = [] {
        auto* a = new eng::App();
        a->init_resource<eng::Assets<eng::Mesh>>();
        a->init_resource<eng::Assets<eng::StandardMaterial>>();
        a->add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
        a->update();
        return a;
    }();
    return *app->world().resource<vehicles::VehicleModelCache>();
}

void BM_AirportBuild(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const vehicles::VehicleModelCache& models = model_cache();
    const props::PropAssets props;
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        airports::Tower tower;
        eng::Commands commands(w, queue);
        airports::put_up_airports(commands, world, props, models, meshes, materials, tower);
        queue.apply(w);
        entities = w.entity_count();
        benchmark::DoNotOptimize(w);
    }
    state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_AirportBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AirportAssets(benchmark::State& state) {
    std::size_t vertices = 0;
    for (auto _ : state) {
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        const airports::AirportAssets assets = airports::make_airport_assets(meshes, materials);
        vertices = 0;
        for (const auto& [type, mesh] : assets.aircraft) vertices += meshes.get(mesh)->positions.size();
        for (const eng::Handle<eng::Mesh>& m : {assets.propeller, assets.fan, assets.beam, assets.stairs_truck, assets.bulb})
            vertices += meshes.get(m)->positions.size();
        for (const eng::Handle<eng::Mesh>& m : assets.suitcases) vertices += meshes.get(m)->positions.size();
        benchmark::DoNotOptimize(assets);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_AirportAssets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HelipadSites(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::size_t sites = 0;
    for (auto _ : state) {
        const std::vector<heli::Site> s = heli::helipad_sites(world);
        sites = s.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["sites"] = static_cast<double>(sites);
}
BENCHMARK(BM_HelipadSites)->Unit(benchmark::kMillisecond)->UseRealTime();

// The touchdown, take-off and rotor systems a frame: the player hovering in a helicopter over
// the eight pads, among forty parked cars and a second helicopter spinning down.
void BM_HelipadTourFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    common::add_shared_messages(app);
    app.add_message<economy::Earn>();
    app.add_message<feedback::Stamp>();
    app.insert_resource(economy::Stats{});
    app.init_resource<player::PlayerState>();
    app.add_systems(eng::Update, eng::systems<heli::pay_touchdowns, heli::count_take_offs, heli::hum_rotors>());
    eng::World& w = app.world();
    for (std::uint32_t i = 0; i < 8; ++i) w.spawn(heli::Pad{i, {400.0f * static_cast<float>(i), 50.0f, 0.0f}});
    auto vehicle = [&](vehicles::VehicleKind kind, float rotor, std::uint64_t grounded) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.throttle = rotor;
        v.grounded_wheels = grounded;
        return w.spawn(v, eng::GlobalTransform{}, eng::LinearVelocity{});
    };
    for (int i = 0; i < 40; ++i) vehicle(vehicles::VehicleKind::BeigeSedan, 0.0f, 4);
    vehicle(vehicles::VehicleKind::Helicopter, 0.4f, 3);
    w.resource_mut<player::PlayerState>()->vehicle = vehicle(vehicles::VehicleKind::Helicopter, 0.9f, 0);
    app.update();
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HelipadTourFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
