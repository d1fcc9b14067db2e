// The island putting itself back: the props mender over seed 1337's street furniture (taking
// the homes once, a 3 s pass, a frame between passes); a frame and a tick of a tow, a forester
// job and a crater sight with its tourists; the renovation crews' check over seed 1337's
// buildings, a job starting on the largest of them and one rebuild step with its collider.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "characters/assets.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "mending/mending.h"
#include "mending/systems.h"
#include "npc/traffic.h"
#include "props/props.h"
#include "repairs/repairs.h"
#include "say/say.h"
#include "seed_world.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "voxel/voxel.h"
#include "wind/wind.h"
#include "prop_assets.h"

namespace {

using namespace std::chrono_literals;

std::unique_ptr<eng::App> island_app(eng::Duration frame) {
    auto app = std::make_unique<eng::App>();
    app->insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
    app->world().resource_mut<eng::VirtualTime>()->max_delta = frame;
    app->init_state(common::AppState::Playing);
    common::add_shared_messages(*app);
    app->add_message<economy::Earn>().add_message<feed::Post>().add_message<npc::Say>().add_message<feedback::Stamp>();
    app->init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app->init_resource<economy::Stats>().init_resource<terrain::TerrainEdits>().init_resource<props::TreeEdits>();
    app->init_resource<mending::Mending>();
    app->insert_resource(bench::world_1337().first);
    sky::TimeOfDay clock;
    clock.day = 10;
    clock.speed = 0.0f;
    app->insert_resource(clock);
    settings::Settings settings;
    settings.island_memory = mending::kShort;
    app->insert_resource(settings);
    app->insert_resource(bench::prop_assets());
    const eng::Entity body = app->world().spawn(bench::placed({0, 0, 0}));
    player::PlayerState player;
    player.body = body;
    app->insert_resource(player);
    return app;
}

// Seed 1337's street props, every tenth knocked a metre off its spot.
std::size_t spawn_street(eng::World& w) {
    std::size_t n = 0;
    for (const props::StreetSpot& s : props::plan_street_props(bench::world_1337().first)) {
        const glm::vec3 at = s.at + (n % 10 == 0 ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f));
        w.spawn(props::StreetProp{static_cast<std::uint8_t>(s.kind)},
                eng::Transform{at, glm::angleAxis(s.yaw, glm::vec3(0, 1, 0))}, common::Breakable{3.0f, 0.9f});
        ++n;
    }
    return n;
}

// Arg 0: the frame that takes the homes; 1: a pass (3 s frames); 2: a frame between passes.
void BM_TendStreetProps(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    if (mode == 0) {
        std::size_t n = 0;
        for (auto _ : state) {
            state.PauseTiming();
            std::unique_ptr<eng::App> app = island_app(7s);
            app->add_systems(eng::Update, eng::systems<mending::tend_street_props>());
            n = spawn_street(app->world());
            state.ResumeTiming();
            app->update();
        }
        state.counters["props"] = static_cast<double>(n);
        return;
    }
    std::unique_ptr<eng::App> app = island_app(mode == 1 ? eng::Duration(3s) : eng::Duration(7s));
    app->add_systems(eng::Update, eng::systems<mending::tend_street_props>());
    spawn_street(app->world());
    app->update();  // the homes
    if (mode == 2) app->insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(1ms));
    app->update();
    for (auto _ : state) app->update();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TendStreetProps)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"homes0_pass1_idle2"})->Unit(benchmark::kMicrosecond);

// Arg 0: a 16 ms frame with a tow, a forester job and a sight with tourists; 1: 2.5 s frames,
// in which every tick of the three comes round.
void BM_MendingCrews(benchmark::State& state) {
    std::unique_ptr<eng::App> app = island_app(state.range(0) == 0 ? eng::Duration(16ms) : eng::Duration(2500ms));
    eng::World& w = app->world();
    app->add_systems(eng::Update, eng::systems<mending::tow_wrecks, mending::dispatch_tow_trucks,
                                               mending::send_foresters, mending::tend_crater_sights>());
    vehicles::Vehicle truck_record;
    truck_record.half_extents = {1.0f, 0.9f, 2.5f};
    const eng::Entity truck = w.spawn(truck_record, npc::TrafficAi{}, bench::placed({400, 0, 0}));
    vehicles::Vehicle wreck;
    wreck.wrecked = true;
    wreck.half_extents = {1.0f, 0.8f, 2.2f};
    w.spawn(wreck, mending::Towed{truck, 0.0f}, eng::Position{}, eng::Rotation{}, eng::LinearVelocity{},
            eng::AngularVelocity{}, eng::Transform{});
    mending::Mending& m = *w.resource_mut<mending::Mending>();
    mending::ForesterJob job;
    job.time = -1e9f;  // digging, never planting
    job.truck = w.spawn(bench::placed({300, 0, 0}));
    for (int k = 0; k < 2; ++k) job.workers.push_back(w.spawn(characters::Character{}, mending::Worker{}));
    m.forester_jobs.push_back(job);
    const mending::Crater crater{{200.0f, 0.0f, 200.0f}, 12.0f, 3.0f};
    w.resource_mut<terrain::TerrainEdits>()->craters.push_back(crater);
    m.crater_ages.push_back(0.0);
    mending::CraterSight sight;
    sight.crater = crater;
    for (int k = 0; k < 3; ++k) sight.tourists.push_back(w.spawn(mending::Tourist{1e9f}, bench::placed(crater.centre)));
    m.sights.push_back(sight);
    app->update();
    for (auto _ : state) app->update();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MendingCrews)->Arg(0)->Arg(1)->ArgNames({"frame0_ticks1"})->Unit(benchmark::kMicrosecond);

// Seed 1337's buildings as voxel bodies, planned as the town build plans them; the largest one's entity.
eng::Entity spawn_buildings(eng::World& w) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    eng::Entity largest;
    std::size_t most = 0;
    for (std::size_t i = 0; i < layout.lots.size(); ++i) {
        SplitMix64 rng = voxel::lot_stream(i, layout.seed);
        voxel::VoxelBody body;
        body.grid = voxel::plan_lot_building(layout.lots[i], voxel::lot_culture(layout, layout.lots[i]), rng).grid;
        body.anchored = true;
        body.name = "Shop";
        body.structure_id = static_cast<std::int32_t>(i);
        body.offset = {-0.5f * float(body.grid.sx), -1.0f, -0.5f * float(body.grid.sz)};
        const std::size_t cells = body.grid.cells.size();
        const glm::vec3 at{layout.lots[i].centre.x, 0.0f, layout.lots[i].centre.y};
        const eng::Entity e = w.spawn(std::move(body), voxel::BuildingLot{i}, bench::placed(at));
        if (cells > most) most = cells, largest = e;
    }
    return largest;
}

// Knocks every solid cell above layer 0 out of the body: the longest rebuild.
void gut(voxel::VoxelBody& body) {
    const std::size_t layer = std::size_t(body.grid.sx * body.grid.sz);
    for (std::size_t c = layer; c < body.grid.cells.size(); ++c) {
        if (body.grid.cells[c] == 0) continue;
        body.grid.cells[c] = 0;
        body.removed.push_back(static_cast<std::uint32_t>(c));
    }
}

std::unique_ptr<eng::App> renovation_app(eng::Duration frame) {
    std::unique_ptr<eng::App> app = island_app(frame);
    app->init_resource<voxel::StructureEdits>();
    app->add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
    app->add_plugins(repairs::RepairsPlugin{});
    app->world().resource_mut<repairs::Renovations>()->check_timer = 1e9f;
    app->update();  // the start-up, no check yet
    app->world().resource_mut<repairs::Renovations>()->check_timer = 0.0f;
    return app;
}

// Arg 0: the check over all buildings; 1: a job starting on the largest one; 2: a rebuild step.
void BM_Renovation(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    if (mode == 1) {
        for (auto _ : state) {
            state.PauseTiming();
            std::unique_ptr<eng::App> app = renovation_app(1s);
            const eng::Entity largest = spawn_buildings(app->world());
            gut(*app->world().get_mut<voxel::VoxelBody>(largest));
            app->world().resource_mut<repairs::Renovations>()->idle[largest] = {
                100.0f, app->world().get<voxel::VoxelBody>(largest)->removed.size()};
            state.ResumeTiming();
            app->update();
        }
        return;
    }
    std::unique_ptr<eng::App> app = renovation_app(mode == 0 ? eng::Duration(1s) : eng::Duration(250ms));
    const eng::Entity largest = spawn_buildings(app->world());
    if (mode == 2) {
        gut(*app->world().get_mut<voxel::VoxelBody>(largest));
        app->world().resource_mut<repairs::Renovations>()->idle[largest] = {
            100.0f, app->world().get<voxel::VoxelBody>(largest)->removed.size()};
        app->update();
        app->world().resource_mut<repairs::Renovations>()->jobs.at(0).elapsed = 10.0f;
        app->world().resource_mut<repairs::Renovations>()->check_timer = 1e9f;
    }
    app->update();
    for (auto _ : state) app->update();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Renovation)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"check0_start1_step2"})->Unit(benchmark::kMicrosecond);

}  // namespace
