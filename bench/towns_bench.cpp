// The town buildings of seed 1337: planning one lot of each kind and culture shape, the
// town build phase by phase, and the rooftop dresser over every building.
#include <benchmark/benchmark.h>

#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/jobs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "props/props.h"
#include "roofs/roofs.h"
#include "voxel/voxel.h"
#include "worldgen/worldgen.h"

namespace {

using worldgen::BuildingKind;

const worldgen::IslandLayout& towns_world_1337() {
    static const worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    return world;
}

// The layout with the island's lots alone.
const worldgen::IslandLayout& island_1337() {
    static const worldgen::IslandLayout island = [] {
        worldgen::IslandLayout l = towns_world_1337();
        l.lots.resize(l.island_lot_count);
        return l;
    }();
    return island;
}

struct PlanCase {
    const char* name;
    BuildingKind kind;
    float w, d;
    std::uint8_t culture;
    // Where the lot's stream chooses between buildings, the one this case times.
    const char* building = nullptr;
};
constexpr PlanCase kPlanCases[] = {
    {"Tower", BuildingKind::Tower, 30, 30, 0},           {"Office", BuildingKind::Office, 20, 16, 0},
    {"Apartment", BuildingKind::Apartment, 16, 14, 0},  {"House", BuildingKind::House, 10, 9, 0},
    {"Shop", BuildingKind::Shop, 12, 10, 0},            {"Supermarket", BuildingKind::Supermarket, 30, 22, 0},
    {"GasStation", BuildingKind::GasStation, 22, 18, 0}, {"Factory", BuildingKind::Factory, 34, 28, 0},
    {"Warehouse", BuildingKind::Warehouse, 30, 24, 0},  {"Barn", BuildingKind::Barn, 11, 10, 0},
    {"TownHall", BuildingKind::TownHall, 26, 20, 0},    {"Hangar", BuildingKind::Hangar, 38, 30, 0},
    {"Japanese", BuildingKind::Apartment, 12, 11, 1},   {"Mediterranean", BuildingKind::House, 13, 11, 2},
    {"Dutch", BuildingKind::Tower, 9, 12, 3},           {"Caribbean", BuildingKind::Shop, 11, 12, 4},
    {"CityTower40", BuildingKind::Tower, 40, 40, 5},    {"CityOffice", BuildingKind::Office, 30, 30, 5},
    {"Western", BuildingKind::Shop, 12, 11, 6},         {"Adobe", BuildingKind::House, 11, 10, 6},
    {"Motel", BuildingKind::Apartment, 30, 9, 6},       {"NordicChurch", BuildingKind::TownHall, 20, 22, 7},
    {"Cabin", BuildingKind::House, 8, 8, 7},            {"Cottage", BuildingKind::Shop, 11, 9, 7},
    {"AlpineChurch", BuildingKind::TownHall, 20, 22, 8}, {"Chalet", BuildingKind::House, 12, 9, 8, "Chalet"},
    {"Timber", BuildingKind::Shop, 13, 10, 8},
};

worldgen::Lot lot_of(const PlanCase& c) {
    worldgen::Lot lot;
    lot.size = {c.w, c.d};
    lot.kind = c.kind;
    return lot;
}

// The state that gives the tallest grid of the case's building among the first few
// hundred lots.
SplitMix64 tallest_state(const PlanCase& c) {
    SplitMix64 best = voxel::lot_stream(0, 1337);
    std::int32_t height = -1;
    for (std::uint64_t i = 0; i < 400; ++i) {
        SplitMix64 rng = voxel::lot_stream(i, 1337);
        const SplitMix64 start = rng;
        const voxel::BuildingBlueprint b = voxel::plan_lot_building(lot_of(c), c.culture, rng);
        if (c.building && b.name != c.building) continue;
        if (b.grid.sy > height) height = b.grid.sy, best = start;
    }
    return best;
}

void BM_PlanLotBuilding(benchmark::State& state) {
    const PlanCase& c = kPlanCases[std::size_t(state.range(0))];
    state.SetLabel(c.name);
    const SplitMix64 start = tallest_state(c);
    voxel::BuildingBlueprint b;
    for (auto _ : state) {
        SplitMix64 rng = start;
        b = voxel::plan_lot_building(lot_of(c), c.culture, rng);
        benchmark::DoNotOptimize(b.grid.cells.data());
    }
    if (c.building && b.name != c.building) state.SkipWithError("no lot of the first few hundred gives the building");
    state.counters["sx"] = b.grid.sx;
    state.counters["sy"] = b.grid.sy;
    state.counters["sz"] = b.grid.sz;
}
BENCHMARK(BM_PlanLotBuilding)->DenseRange(0, std::size(kPlanCases) - 1)->Unit(benchmark::kMicrosecond);

// A playing app with physics, the voxel materials and the props module's white material.
struct TownApp {
    eng::App app;
    voxel::VoxelMaterials materials;
    TownApp() {
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        materials = voxel::make_voxel_materials(meshes(), *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>());
    }
    eng::Assets<eng::Mesh>& meshes() { return *app.world().resource_mut<eng::Assets<eng::Mesh>>(); }
};

struct Figures {
    std::size_t bodies = 0, boxes = 0, vertices = 0, triangles = 0, draws = 0;
};
Figures figures_of(const std::vector<voxel::PlannedLot>& lots) {
    Figures f;
    const auto add = [&](const voxel::PlannedBody& b) {
        ++f.bodies;
        f.boxes += voxel::collider_boxes(b.grid).size();
        if (!b.prebuilt) return;
        for (const meshgen::MeshBuilder& m : b.prebuilt->meshes) {
            f.vertices += m.positions.size();
            f.triangles += m.indices.size() / 3;
            f.draws += !m.indices.empty();
        }
    };
    for (const voxel::PlannedLot& lot : lots) {
        add(lot.building);
        for (const voxel::PlannedBody& s : lot.signs) add(s);
    }
    return f;
}

// Range(0): 0 plan, 1 saved damage, 2 meshes, 3 colliders, 4 spawn and bodies into the
// physics world, 5 all of them; Range(1): 0 the whole world, 1 the island's lots alone.
void BM_TownBuild(benchmark::State& state) {
    const worldgen::IslandLayout& layout = state.range(1) == 0 ? towns_world_1337() : island_1337();
    const std::size_t workers = eng::machine_worker_count();
    const auto phase = state.range(0);
    static constexpr const char* kPhases[] = {"plan", "damage", "mesh", "collider", "spawn_bodies", "all"};
    state.SetLabel(kPhases[phase]);
    Figures f;
    for (auto _ : state) {
        state.PauseTiming();
        TownApp town;
        std::vector<voxel::PlannedLot> lots;
        if (phase != 0 && phase != 5) {
            lots = voxel::plan_town_lots(layout, workers);
            if (phase >= 2) voxel::replay_saved_damage(lots, {}, workers);
            if (phase == 4) voxel::prebuild_town_meshes(lots, workers), voxel::prebuild_town_colliders(lots, workers);
        }
        state.ResumeTiming();
        if (phase == 0 || phase == 5) lots = voxel::plan_town_lots(layout, workers);
        if (phase == 1 || phase == 5) voxel::replay_saved_damage(lots, {}, workers);
        if (phase == 2 || phase == 5) voxel::prebuild_town_meshes(lots, workers);
        if (phase == 3 || phase == 5) voxel::prebuild_town_colliders(lots, workers);
        if (phase == 5) f = figures_of(lots);
        if (phase >= 4) {
            eng::CommandQueue queue;
            eng::Commands commands{town.app.world(), queue};
            voxel::StructureEdits edits;
            voxel::spawn_town_lots(commands, town.meshes(), town.materials, lots, edits);
            queue.apply(town.app.world());
            town.app.update();
        }
        state.PauseTiming();
        lots.clear();
        state.ResumeTiming();
    }
    if (phase == 5) {
        state.counters["bodies"] = double(f.bodies);
        state.counters["boxes"] = double(f.boxes);
        state.counters["vertices"] = double(f.vertices);
        state.counters["triangles"] = double(f.triangles);
        state.counters["draws"] = double(f.draws);
    }
}
BENCHMARK(BM_TownBuild)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"phase", "island_only"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Range(0): 0 the frame that dresses every roof of the world; 1 a run of the prop check
// with nothing broken; 2 a frame of the voxel and roof systems with nothing breaking.
void BM_RoofDress(benchmark::State& state) {
    TownApp town;
    eng::App& app = town.app;
    props::PropAssets assets;
    assets.prop_material = app.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    app.world().insert_resource(std::move(assets));
    app.add_plugins(roofs::RoofsPlugin{});
    if (state.range(0) == 2) app.add_plugins(voxel::VoxelPlugin{});
    app.update();
    std::vector<voxel::PlannedLot> lots = voxel::plan_town_lots(towns_world_1337(), eng::machine_worker_count());
    voxel::replay_saved_damage(lots, {}, eng::machine_worker_count());
    {
        eng::CommandQueue queue;
        eng::Commands commands{app.world(), queue};
        voxel::StructureEdits edits;
        voxel::spawn_town_lots(commands, town.meshes(), town.materials, lots, edits);
        queue.apply(app.world());
    }
    app.update();
    app.update();
    std::size_t dressed = 0;
    for (auto [e, p] : app.world().query<eng::Entity, const roofs::RoofProps&>()) dressed += !p.props.empty();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            state.PauseTiming();
            std::vector<eng::Entity> bodies;
            for (auto [e, b] : app.world().query<eng::Entity, const voxel::VoxelBody&>()) bodies.push_back(e);
            for (eng::Entity e : bodies) {
                if (const roofs::RoofProps* p = app.world().get<roofs::RoofProps>(e))
                    for (eng::Entity prop : std::vector<eng::Entity>(p->props)) app.world().despawn(prop);
                app.world().remove<roofs::RoofProps>(e);
                app.world().remove<roofs::RoofDone>(e);
            }
            state.ResumeTiming();
        }
        app.update();
    }
    state.counters["dressed"] = double(dressed);
}
BENCHMARK(BM_RoofDress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
