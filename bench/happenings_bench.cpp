// The happenings' chain: a parade's start frame in seed 1337's Caribbean village, a running
// parade's frame, and the director idle or ending a happening of twenty entities.
#include <benchmark/benchmark.h>

#include <vector>

#include "app_frames.h"
#include "carnaval/carnaval.h"
#include "characters/assets.h"
#include "characters/characters.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "feedback/feedback.h"
#include "engine/render.h"
#include "happenings/happenings.h"
#include "nav/nav.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "seed_world.h"
#include "steps.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"

namespace {

using bench::kFrameStep;

// The chain alone, its messages and resources there, nobody's body anywhere.
void chain_app(eng::App& app) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.init_resource<economy::Stats>().init_resource<player::PlayerState>();
    app.add_plugins(happenings::HappeningsPlugin{});
}

void BM_ParadeStart(benchmark::State& state) {
    eng::App app;
    chain_app(app);
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_systems(eng::Startup, eng::systems<vehicles::build_model_cache, characters::build_character_assets>());
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    app.insert_resource(layout);
    app.insert_resource(nav::build_graph(layout.roads));
    app.insert_resource(props::PropAssets{});
    app.update();
    eng::World& w = app.world();
    {
        auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
        auto& materials = *w.resource_mut<eng::Assets<eng::StandardMaterial>>();
        w.insert_resource(voxel::make_voxel_materials(meshes, materials));
    }
    glm::vec3 village(0.0f);
    for (const worldgen::Town& t : layout.towns)
        if (t.culture == 4) {
            village = {t.centre.x, 0.0f, t.centre.y};
            break;
        }
    std::size_t spawned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<eng::Entity> old;
        w.query<eng::Entity, eng::With<happenings::Part>>().each([&](eng::Entity e) { old.push_back(e); });
        for (const eng::Entity e : old) w.despawn(e);
        happenings::Happenings& h = *w.resource_mut<happenings::Happenings>();
        h.current = happenings::kCarnival;
        h.time_left = 420.0f;
        w.resource_mut<carnaval::Parade>()->request = village;
        state.ResumeTiming();
        app.update();
        state.PauseTiming();
        spawned = 0;
        w.query<eng::Entity, eng::With<happenings::Part>>().each([&](eng::Entity) { ++spawned; });
        state.ResumeTiming();
    }
    state.counters["marked"] = double(spawned);
    state.counters["route_m"] = w.resource<carnaval::Parade>()->route_dist.empty()
                                    ? 0.0
                                    : double(w.resource<carnaval::Parade>()->route_dist.back());
}
BENCHMARK(BM_ParadeStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParadeFrame(benchmark::State& state) {
    eng::App app;
    chain_app(app);
    app.insert_resource(eng::PhysicsWorld{});
    worldgen::IslandLayout layout;
    app.insert_resource(layout);
    eng::World& w = app.world();
    carnaval::Parade& parade = *w.resource_mut<carnaval::Parade>();
    for (float x = 0.0f; x <= 400.0f; x += 5.0f) parade.route.emplace_back(x, 0.0f, 0.0f);
    parade.route_dist = carnaval::cumulative(parade.route);
    parade.head = 100.0f;
    parade.shout_timer = 1e9f;
    happenings::Happenings& h = *w.resource_mut<happenings::Happenings>();
    h.current = happenings::kCarnival;
    h.time_left = 1e9f;
    SplitMix64 rng{7};
    const carnaval::Procession plan = carnaval::plan_procession(parade, rng);
    for (std::size_t i = 0; i < plan.floats.size(); ++i) {
        vehicles::Vehicle v;
        v.controller = vehicles::kNonPlayer;
        v.half_extents = {1.0f, 1.0f, 2.6f};
        w.spawn(bench::placed(plan.floats[i].position), v, vehicles::VehicleInput{}, eng::LinearVelocity{},
                carnaval::Float{carnaval::kFloats[i].offset, 0.0f, false}, happenings::Part{});
    }
    for (const carnaval::RevellerPlan& r : plan.revellers) {
        carnaval::Reveller mark = r.mark;
        mark.shout_timer = 1e9f;
        w.spawn(bench::placed(r.position), characters::Character{}, eng::LinearVelocity{}, mark, happenings::Part{},
                npc::Pedestrian{});
    }
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed({80.0f, 1.0f, 2.0f}), characters::Character{});
    w.insert_resource(ps);
    bench::play_frames(state, app, 10);
}
BENCHMARK(BM_ParadeFrame)->Unit(benchmark::kMicrosecond);

void BM_DirectorFrame(benchmark::State& state) {
    eng::App app;
    chain_app(app);
    worldgen::IslandLayout layout = bench::world_1337().first;
    app.insert_resource(std::move(layout));
    eng::World& w = app.world();
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed({0.0f, 20.0f, 0.0f}), characters::Character{});
    w.insert_resource(ps);
    w.resource_mut<happenings::Happenings>()->wait = 1e9f;
    const int marked = int(state.range(0));
    if (marked == 0) {
        bench::play_frames(state, app, 10);
        return;
    }
    for (int i = 0; i < 10; ++i) app.update();
    std::vector<eng::Entity> released;
    for (auto _ : state) {
        state.PauseTiming();
        for (const eng::Entity e : released) w.despawn(e);
        released.clear();
        for (int i = 0; i < marked; ++i) {
            npc::Pedestrian walk;
            walk.wander_timer = 9999.0f;
            if (i % 2)
                released.push_back(w.spawn(bench::placed({float(i), 0.0f, 0.0f}), characters::Character{}, walk, happenings::Part{},
                        carnaval::Reveller{}));
            else
                released.push_back(w.spawn(bench::placed({float(i), 0.0f, 0.0f}), vehicles::Vehicle{}, npc::TrafficAi{},
                                           happenings::Part{}, happenings::Convoy{}));
        }
        happenings::Happenings& h = *w.resource_mut<happenings::Happenings>();
        h.current = 0;
        h.time_left = 0.001f;
        h.wait = 1e9f;
        state.ResumeTiming();
        app.update();
    }
}
BENCHMARK(BM_DirectorFrame)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
