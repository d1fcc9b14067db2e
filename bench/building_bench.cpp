// Houses: one build-mode frame's test of the ghost's spot among the town's buildings, the frame
// that puts the three homes for sale on seed 1337's island, and a rebuild of a full home.
#include <benchmark/benchmark.h>

#include <chrono>

#include "building/building.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "homes/homes.h"
#include "homes/systems.h"
#include "seed_world.h"
#include "worldgen/queries.h"
#include "worldgen/segment_index.h"

namespace {

// The ghost's frame: its spot, the nine ground samples and their kinds, the box query among a
// building on every lot, and the reason.
void BM_BuildGhost(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, world);
    const glm::vec2 town = world.towns.front().centre;
    std::vector<eng::OverlapHit> hits;
    const eng::QueryFilter filter;
    std::size_t valid = 0;
    float turn = 0.0f;
    for (auto _ : state) {
        turn += 0.01f;
        const glm::vec2 forward{std::sin(turn), -std::cos(turn)};
        const building::GhostSpot spot = building::ghost_spot(4, town, forward, 0);
        const glm::quat rotation = glm::angleAxis(spot.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
        building::SiteCheck site;
        const auto samples = building::footprint_samples(4, spot.centre, rotation);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            site.heights[i] = worldgen::height_at(world, samples[i].x, samples[i].z);
            const worldgen::GroundKind kind = worldgen::ground_kind_at(world, samples[i].x, samples[i].z);
            site.on_road = site.on_road || kind == worldgen::GroundKind::Road || kind == worldgen::GroundKind::Runway;
        }
        const float hi = *std::max_element(site.heights.begin(), site.heights.end());
        const building::HouseDesign& d = building::HOUSE_DESIGNS[4];
        physics.overlap_box({2.0f * d.half_width + 0.4f, d.height, 2.0f * d.half_depth + 0.4f},
                            {spot.centre.x, hi + 0.35f + d.height / 2.0f, spot.centre.z}, rotation, filter, hits);
        site.blocked = !hits.empty();
        const std::string reason = building::build_reason(4, site, 100000, 500, 500);
        valid += reason.empty();
        benchmark::DoNotOptimize(reason);
    }
    state.counters["valid"] = static_cast<double>(valid);
}
BENCHMARK(BM_BuildGhost)->Unit(benchmark::kMicrosecond);

// The placing frame: the road index, 3 x 400 tries at most with the box and door sweeps among a
// building on every lot.
void BM_HomesPlace(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, world);
    const eng::QueryFilter filter;
    std::vector<eng::OverlapHit> hits;
    std::size_t placed = 0;
    for (auto _ : state) {
        const worldgen::RoadSegmentIndex index = worldgen::road_segment_index(world.roads);
        homes::PlaceContext ctx;
        ctx.layout = &world;
        ctx.roads = &index;
        ctx.box_clear = [&](glm::vec3 c, glm::vec3 half) {
            physics.overlap_box(2.0f * half, c, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), filter, hits);
            return hits.empty();
        };
        ctx.way_clear = [&](glm::vec3 from, glm::vec3 dir, float length) {
            return !physics.sphere_cast(0.6f, from, dir, length, filter).has_value();
        };
        const std::vector<homes::PlacedHome> out = homes::place_homes(ctx);
        placed = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["homes"] = static_cast<double>(placed);
}
BENCHMARK(BM_HomesPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// A rebuild of the Mansion's furnishing with all twelve pieces, 15 cups, 14 gnomes and 10 fish;
// the mesh store must stay flat as the old pieces go (meshes_now equal to meshes_first).
void BM_HomesFurnish(benchmark::State& state) {
    eng::App app;
    app.init_state(common::AppState::Playing);
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    economy::Stats stats;
    stats.homes = 0b100;
    stats.furniture = 0xfff;
    stats.trophies[0] = (1u << 15) - 1;
    stats.gnomes = (1ull << 14) - 1;
    stats.fishcaught = 10;
    app.insert_resource(stats);
    homes::Homes h;
    homes::HomeForSale mansion;
    mansion.kind = 2;
    mansion.sign = app.world().spawn(common::Hint{});
    h.for_sale.push_back(mansion);
    h.placed = true;
    app.insert_resource(std::move(h));
    app.add_systems(eng::Update, eng::systems<homes::furnish_best_home>());
    app.update();
    const std::size_t first = app.world().resource<eng::Assets<eng::Mesh>>()->len();
    for (auto _ : state) {
        app.world().resource_mut<homes::Homes>()->furnished.reset();
        app.update();
        // As the renderer does once a frame: what the old pieces held goes.
        app.world().resource_mut<eng::Assets<eng::Mesh>>()->collect_garbage();
    }
    state.counters["meshes_first"] = static_cast<double>(first);
    state.counters["meshes_now"] = static_cast<double>(app.world().resource<eng::Assets<eng::Mesh>>()->len());
}
BENCHMARK(BM_HomesFurnish)->Unit(benchmark::kMillisecond);

}  // namespace
