// The landmarks entering play and in play: every site of a seed-1337-sized list spawned,
// and the five per-frame systems in frames with and without a change of light.
#include <benchmark/benchmark.h>

#include <vector>

#include "allocations.h"
#include "common/common.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"

namespace {

using landmarks::LandmarkKind;

landmarks::LandmarkSite at(LandmarkKind kind, float x, float z, float yaw = 0.0f) {
    landmarks::LandmarkSite s;
    s.kind = kind;
    s.position = {x, 2.0f, z};
    s.yaw = yaw;
    s.radius = 12.0f;
    return s;
}

// As many sites of each kind as the planner gives the seed-1337 island.
landmarks::LandmarkSites island_list() {
    landmarks::LandmarkSites list;
    list.sites.push_back(at(LandmarkKind::Lighthouse, 400, -380, 2.1f));
    for (int i = 0; i < 5; ++i) list.sites.push_back(at(LandmarkKind::Turbine, -300.0f + 48.0f * i, 250, 1.2237347f));
    list.sites.push_back(at(LandmarkKind::Windmill, 120, 330, 0.4f));
    list.sites.push_back(at(LandmarkKind::FerrisWheel, -60, -90, 0.8f));
    list.sites.push_back(at(LandmarkKind::Donut, 210, -40, 1.7f));
    for (int i = 0; i < 12; ++i) list.sites.push_back(at(LandmarkKind::Billboard, -500.0f + 80.0f * i, 40, 0.3f * i));
    for (int i = 0; i < 9; ++i) list.sites.push_back(at(LandmarkKind::Welcome, 60.0f * i, -200, 0.5f * i));
    for (int i = 0; i < 2; ++i) list.sites.push_back(at(LandmarkKind::Cannon, -100.0f * i, 500, 1.0f));
    for (int i = 0; i < 2; ++i) {
        list.sites.push_back(at(LandmarkKind::ZiplineTop, 300.0f * i, 600, 0.0f));
        list.sites.push_back(at(LandmarkKind::ZiplineBottom, 300.0f * i, 470, 0.0f));
    }
    for (int i = 0; i < 8; ++i) list.sites.push_back(at(LandmarkKind::Clearance, 30.0f * i, 700));
    return list;
}

// Every site spawned and the commands applied, the meshes built fresh each time.
void BM_LandmarkSpawn(benchmark::State& state) {
    const landmarks::LandmarkSites list = island_list();
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        const eng::Handle<eng::StandardMaterial> white = materials.add(eng::StandardMaterial{});
        eng::Commands commands(w, queue);
        landmarks::spawn_sites(commands, list, white, meshes, materials);
        queue.apply(w);
        entities = w.entity_count();
        benchmark::DoNotOptimize(w);
    }
    state.counters["sites"] = static_cast<double>(list.sites.size());
    state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_LandmarkSpawn)->Unit(benchmark::kMillisecond)->UseRealTime();

// One game frame of an app with only the landmarks in it: the five systems and the frame's
// own upkeep. Argument 1: the light level changes every frame (dusk in a hurry).
void BM_LandmarkSystems(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<feedback::Stamp>().add_message<economy::Earn>();
    app.init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>()
        .init_resource<sky::TimeOfDay>()
        .init_resource<sky::Weather>()
        .init_resource<economy::Stats>();
    props::PropAssets props;
    props.prop_material = app.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    app.insert_resource(props);
    player::PlayerState player;
    player.body = app.world().spawn(eng::Transform::from_xyz(0, 2, 2000), eng::GlobalTransform{});
    app.insert_resource(player);
    app.insert_resource(island_list());
    app.add_plugins(landmarks::LandmarksPlugin{});
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
    for (int i = 0; i < 4; ++i) app.update();

    auto& materials = *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>();
    materials.drain_events();
    const std::uint64_t allocations_before = heap_allocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        // Clear noon against thick fog: the level jumps each frame.
        if (changing) app.world().resource_mut<sky::Weather>()->fog = (frames % 2) ? 1.0f : 0.0f;
        app.update();
        ++frames;
    }
    state.counters["allocs"] = frames ? double(heap_allocations() - allocations_before) / double(frames) : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_LandmarkSystems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
