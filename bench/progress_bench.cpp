// The day's challenge and its two chips a frame, the records board's placement and mesh on
// seed 1337, and the journal page's 26 rows with every attraction showing itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "activities/journal.h"
#include "allocations.h"
#include "common/common.h"
#include "daily/daily.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "hud/hud.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "park/park.h"
#include "prop_assets.h"
#include "records/records.h"
#include "seed_world.h"
#include "site_search/site_search.h"
#include "steps.h"

namespace {

using bench::kFrameStep;

// A frame of the challenge and both chips, double money running, nothing else moving.
void BM_DailyFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_plugins(daily::DailyPlugin{});
    app.world().spawn(hud::HudColumn{});
    app.world().resource_mut<economy::Buffs>()->double_pay = 1e6f;
    for (int i = 0; i < 5; ++i) app.update();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DailyFrame)->Unit(benchmark::kMicrosecond);

// The physics world the board is placed in: the City's park as the park lays it out (its
// fountain, trees, benches, bins, lamps and plaque) and a building on every lot, as bodies.
struct ParkWorld {
    eng::App app;
    ParkWorld() {
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        // Whole frames of 1/64 s, so a physics step takes the bodies in.
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(bench::kPhysicsStep));
        eng::World& w = app.world();
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        park::lay_out(commands, layout, bench::prop_assets(), meshes, materials);
        for (const worldgen::Lot& lot : layout.lots) {
            const float ground = worldgen::height_at(layout, lot.centre.x, lot.centre.y);
            commands.spawn(eng::Transform{{lot.centre.x, ground + 4.5f, lot.centre.y},
                                          glm::angleAxis(lot.angle, glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(1.0f)},
                           eng::RigidBody::Static, eng::Collider::cuboid(lot.size.x, 9.0f, lot.size.y));
        }
        queue.apply(w);
        app.update();
        app.update();
    }
    const eng::PhysicsWorld& physics() { return *app.world().resource<eng::PhysicsWorld>(); }
};

// 0: finding the board's place by the City's park among the park's furniture and the town's
// buildings, every try that passes the grid one overlap test; 1: building its mesh.
void BM_RecordsBoard(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    std::optional<ParkWorld> park;
    const eng::PhysicsWorld empty;
    if (state.range(0) == 0) park.emplace();
    const eng::PhysicsWorld& physics = park ? park->physics() : empty;
    site_search::Clearance room;
    room.physics = &physics;
    std::optional<records::BoardPlace> place;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            place = records::find_board_place(layout, room);
            benchmark::DoNotOptimize(place);
        } else {
            meshgen::MeshBuilder m = records::build_board_mesh();
            benchmark::DoNotOptimize(m.positions.data());
        }
    }
    if (state.range(0) == 0) {
        // The bodies the tries met: a figure over none would measure an empty world.
        state.counters["bodies"] = double(physics.body_count());
        state.counters["placed"] = place ? 1.0 : 0.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordsBoard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The 26 rows with a place for every row that can have one.
void BM_JournalRows(benchmark::State& state) {
    std::vector<activities::Helipad> pads;
    for (std::uint8_t i = 0; i < 8; ++i) pads.push_back({i, {100.0f * float(i), 5.0f, -40.0f}});
    const std::vector<glm::vec3> arcades{{10.0f, 1.0f, 10.0f}, {-300.0f, 2.0f, 80.0f}, {500.0f, 3.0f, -20.0f}};
    activities::TreasureView treasure;
    for (int i = 0; i < 12; ++i) treasure.beaches.push_back({20.0f * float(i), 0.5f, 600.0f});
    treasure.bottles = {{30.0f, 0.5f, 610.0f}, {-80.0f, 0.5f, 590.0f}};
    activities::JournalViews v;
    v.pads = pads;
    v.helicopter = glm::vec3(40.0f, 2.0f, -10.0f);
    v.arcades = arcades;
    v.golf = activities::GolfCourse{};
    for (std::optional<glm::vec3>* site :
         {&v.coaster, &v.fair, &v.cowrousel, &v.trampolines, &v.derby, &v.garden, &v.telescope, &v.kites, &v.glider,
          &v.hideseek, &v.fortune, &v.dunk, &v.wheel})
        *site = glm::vec3(1.0f, 2.0f, 3.0f);
    v.treasure = &treasure;
    economy::Stats stats;
    stats.heli_flights = 4;
    stats.heli_pads = 0b1011;
    stats.pet_born = 1;
    stats.golf_best = 22;
    stats.coaster_rides = 3;
    stats.tramp_bounces = 9;
    for (auto _ : state) {
        std::vector<activities::BoardEntry> rows =
            activities::journal_rows({0.0f, 0.0f, 0.0f}, v, stats, 20000, 28800000);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JournalRows)->Unit(benchmark::kMicrosecond);

}  // namespace
