// The careers: the frame that puts up the eleven workplaces on seed 1337's island, a steady
// frame of the careers' chain on shift between call-outs, and a dispatch frame of each of the
// five people careers among the island's traffic.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>

#include "allocations.h"
#include "camera/camera.h"
#include "careers/careers.h"
#include "characters/assets.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "hud/hud.h"
#include "seed_world.h"
#include "worldgen/queries.h"

namespace {

// The placing frame: every career's attempts with their box tests against a physics world
// holding a building on every lot, the meshes built and the spawns applied.
void BM_JobSitesPlace(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, world);
    const eng::QueryFilter filter;
    const careers::RoomCheck blocked = [&](glm::vec3 centre) {
        return !physics.overlap_box(glm::vec3(4.0f, 3.0f, 4.0f), centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), filter)
                    .empty();
    };
    std::size_t sites = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        careers::Careers c;
        eng::Commands commands(w, queue);
        careers::put_up_job_sites(commands, world, blocked, c, meshes, materials);
        queue.apply(w);
        sites = c.sites.size();
        benchmark::DoNotOptimize(w);
    }
    state.counters["workplaces"] = static_cast<double>(sites);
}
BENCHMARK(BM_JobSitesPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// An app with what the careers' chain reads, the player in `vehicle` at `at`.
void careers_app(eng::App& app, glm::vec3 at) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::microseconds(100)));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = std::chrono::milliseconds(1);
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.init_resource<economy::Stats>();
    app.init_resource<common::UiFocus>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<camera::CamRig>();
    app.init_resource<fires::Fires>();
    app.init_resource<tasks::Tasks>();
    app.init_resource<wardrobe::LookDirty>();
    app.init_resource<vehicles::VehicleModelCache>();
    app.init_resource<mending::Mending>();
    app.init_resource<terrain::TerrainEdits>();
    app.add_message<terrain::DeformTerrain>().add_message<mending::FillCrater>().add_message<vehicles::VehicleImpact>();
    app.insert_resource(bench::world_1337().first);
    app.add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
    eng::World& w = app.world();
    vehicles::Vehicle car;
    car.controller = vehicles::kPlayer;
    player::PlayerState ps;
    ps.vehicle = w.spawn(std::move(car), eng::Transform::from_translation(at), bench::placed(at));
    w.insert_resource(ps);
}

// One timed dispatch frame for each career of `list`, each from a fresh boarded shift in
// `van` whose call is due.
template <std::size_t N>
void dispatch_each(benchmark::State& state, eng::App& app, eng::Entity van, const std::uint8_t (&list)[N]) {
    for (const std::uint8_t career : list) {
        state.PauseTiming();
        careers::Shift shift;
        shift.vehicle = van;
        shift.boarded = true;
        shift.next_call = 0.0f;
        shift.career = career;
        app.world().resource_mut<careers::Careers>()->shift = shift;
        state.ResumeTiming();
        app.update();
    }
}

// careers_app with the player 1 m over the middle of seed 1337's first town and the careers'
// state fresh; answers where the player is.
glm::vec3 first_town_careers_app(eng::App& app) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const worldgen::Town& town = world.towns.front();
    const glm::vec3 at{town.centre.x, worldgen::height_at(world, town.centre.x, town.centre.y) + 1.0f,
                       town.centre.y};
    careers_app(app, at);
    app.init_resource<careers::Careers>();
    return at;
}

// The eight systems of the chain, on shift while the next call-out is far off, the
// chip shown, the uniform on, three left vehicles standing beside the player.
void BM_CareersFrame(benchmark::State& state) {
    eng::App app;
    const glm::vec3 at{0.0f, 10.0f, 0.0f};
    careers_app(app, at);
    app.add_plugins(careers::CareersPlugin{});
    eng::World& w = app.world();
    careers::Careers& c = *w.resource_mut<careers::Careers>();
    c.sites_built = c.sites_mapped = true;
    for (std::uint8_t k = 0; k < careers::kCareerCount; ++k) {
        careers::JobSite site;
        site.career = k;
        site.pad = at + glm::vec3(30.0f * float(k + 1), 0.0f, 0.0f);
        c.sites.push_back(site);
    }
    careers::Shift shift;
    shift.vehicle = *w.resource<player::PlayerState>()->vehicle;
    shift.boarded = true;
    shift.next_call = 1e9f;
    c.shift = shift;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 left = at + glm::vec3(4.0f * float(i), 0.0f, 6.0f);
        w.spawn(careers::WorkVehicle{0.0f, true}, eng::Transform::from_translation(left), bench::placed(left));
    }
    w.spawn(eng::ui::Node{}, hud::HudColumn{});
    for (int i = 0; i < 200; ++i) app.update();  // the chip built and shown, the uniform on

    const std::uint64_t before = heap_allocations();
    for (auto _ : state) app.update();
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(heap_allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CareersFrame)->Unit(benchmark::kMicrosecond);

// One dispatch frame for each of the paramedic, ice cream, taxi, cop and bus careers, from the
// middle of the first town with 72 traffic cars on the roads around it; the people spawned are
// cleared away between rounds, untimed.
void BM_CareersDispatch(benchmark::State& state) {
    eng::App app;
    const worldgen::IslandLayout& world = bench::world_1337().first;
    first_town_careers_app(app);
    app.add_systems(eng::Update, eng::systems<careers::dispatch_call_out>());
    eng::World& w = app.world();
    std::size_t cars = 0;
    for (std::size_t r = 0; cars < 72 && r < world.roads.size(); ++r) {
        const worldgen::Road& road = world.roads[r];
        const float length = worldgen::total_length(road);
        for (float s = 10.0f; s < length && cars < 72; s += 90.0f) {
            const glm::vec3 p = worldgen::road_point_at(road, s).point + glm::vec3(0.0f, 0.8f, 0.0f);
            vehicles::Vehicle v;
            v.controller = vehicles::kNonPlayer;
            w.spawn(std::move(v), npc::TrafficAi{}, eng::Transform::from_translation(p), bench::placed(p));
            ++cars;
        }
    }
    app.update();
    const eng::Entity van = *w.resource<player::PlayerState>()->vehicle;
    const std::uint8_t people[] = {0, 1, 2, 4, 5};
    for (auto _ : state) {
        dispatch_each(state, app, van, people);
        state.PauseTiming();
        w.resource_mut<tasks::Tasks>()->tasks.clear();
        std::vector<eng::Entity> gone;
        w.query<eng::Entity, eng::With<careers::Patient>>().each([&](eng::Entity e) { gone.push_back(e); });
        w.query<eng::Entity, eng::With<careers::Rider>>().each([&](eng::Entity e) { gone.push_back(e); });
        for (eng::Entity e : gone) w.despawn(e);
        std::vector<eng::Entity> speeders;
        w.query<eng::Entity, eng::With<careers::Speeder>>().each([&](eng::Entity e) { speeders.push_back(e); });
        for (eng::Entity e : speeders) w.remove<careers::Speeder>(e);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 5);
    state.counters["traffic"] = static_cast<double>(cars);
}
BENCHMARK(BM_CareersDispatch)->Unit(benchmark::kMicrosecond);

// The follower and the road crew for one frame, per kind of call-out, far from done: 60
// burning trees round the fire, a 40,000-cell building, 20 ice cream sales in the frame.
void BM_CareersFollow(benchmark::State& state) {
    eng::App app;
    const glm::vec3 at = first_town_careers_app(app);
    app.add_systems(eng::Update, eng::systems<careers::follow_call_out, careers::road_crew_shift>().chain());
    eng::World& w = app.world();
    const eng::Entity van = *w.resource<player::PlayerState>()->vehicle;
    w.insert(van, eng::LinearVelocity{});
    for (int i = 0; i < 60; ++i) {
        const glm::vec3 p = at + glm::vec3(float(i % 8) * 4.0f, 0.0f, float(i / 8) * 4.0f);
        w.spawn(fires::Burning{}, bench::placed(p));
    }
    voxel::VoxelBody building;
    building.grid = voxel::VoxelGrid::sized(40, 25, 40);
    voxel::fill_box(building.grid, 0, 0, 0, 39, 24, 39, 1);
    building.anchored = true;
    const eng::Entity house = w.spawn(std::move(building), bench::placed(at + glm::vec3(200.0f, 0.0f, 0.0f)));
    careers::Demolish demolish;
    demolish.building = house;
    demolish.voxels_at_start = 40000;
    careers::FireCall fire;
    fire.at = at;
    careers::IceCream ice;
    ice.quota = 1000;
    careers::Pothole hole;
    hole.at = at + glm::vec3(300.0f, 0.0f, 0.0f);
    hole.radius = 2.6f;
    hole.depth = 1.0f;
    const std::vector<careers::CallOut> calls{fire, ice, demolish, careers::Pizza{at + glm::vec3(200.0f, 0.0f, 0.0f), 1e9f, 0.0f},
                                              careers::Harvest{at, 0.0f, 0.0f}, careers::FlightLeg{}, hole};
    app.update();
    std::uint64_t frames = 0, allocations = 0;
    for (auto _ : state) {
        for (const careers::CallOut& call : calls) {
            state.PauseTiming();
            careers::Shift shift;
            shift.vehicle = van;
            shift.boarded = true;
            shift.career = 1;
            shift.call = call;
            w.resource_mut<careers::Careers>()->shift = std::move(shift);
            for (int i = 0; i < 20; ++i)
                w.write_message(economy::Earn{"ICE CREAM SOLD", at, 5, false});
            state.ResumeTiming();
            const std::uint64_t before = heap_allocations();  // the frame's own, not the set-up's
            app.update();
            allocations += heap_allocations() - before;
            ++frames;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
}
BENCHMARK(BM_CareersFollow)->Unit(benchmark::kMicrosecond);

// One dispatch frame per place career (fire, pizza, farm, demolition, flight, road crew) on
// seed 1337, from the first town, with trees round it and a building to knock down.
void BM_CareersDispatchPlaces(benchmark::State& state) {
    eng::App app;
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const glm::vec3 at = first_town_careers_app(app);
    app.add_systems(eng::Update, eng::systems<careers::dispatch_call_out>());
    eng::World& w = app.world();
    for (std::size_t r = 0; r < world.roads.size(); ++r) {
        const worldgen::Road& road = world.roads[r];
        for (float s = 10.0f; s < worldgen::total_length(road); s += 60.0f) {
            const glm::vec3 p = worldgen::road_point_at(road, s).point + glm::vec3(12.0f, 0.0f, 0.0f);
            w.spawn(props::Tree{}, bench::placed(p));
        }
    }
    voxel::VoxelBody building;
    building.grid = voxel::VoxelGrid::sized(20, 10, 20);
    voxel::fill_box(building.grid, 0, 0, 0, 19, 9, 19, 1);
    building.anchored = true;
    w.spawn(std::move(building), bench::placed(at + glm::vec3(300.0f, 0.0f, 0.0f)));
    app.update();
    const eng::Entity van = *w.resource<player::PlayerState>()->vehicle;
    const std::uint8_t places[] = {3, 6, 7, 8, 9, 10};
    for (auto _ : state) {
        dispatch_each(state, app, van, places);
        state.PauseTiming();
        w.resource_mut<tasks::Tasks>()->tasks.clear();
        w.resource_mut<fires::Fires>()->ignite_at.clear();
        w.resource_mut<mending::Mending>()->claimed.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 6);
}
BENCHMARK(BM_CareersDispatchPlaces)->Unit(benchmark::kMicrosecond);

}  // namespace
