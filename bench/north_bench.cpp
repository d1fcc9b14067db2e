// The north on the world of seed 1337: its population with the commands applied, and a frame
// of its eight per-frame systems with the player deep in the north tunnel under eight lit lamps.
#include <benchmark/benchmark.h>

#include <chrono>

#include "allocations.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "north/north.h"
#include "north/systems.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "sky/sky.h"

namespace {

void BM_NorthPopulate(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    // The ski record is written by generation, which seed_world ran.
    north::PopulateCounts counts;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        eng::Commands commands(w, queue);
        const eng::Handle<eng::StandardMaterial> shared = materials.add(eng::StandardMaterial{});
        counts = north::populate(commands, meshes, materials, shared, world);
        queue.apply(w);
        benchmark::DoNotOptimize(w);
    }
    state.counters["solid_pieces"] = static_cast<double>(counts.solid_pieces);
    state.counters["ice_triangles"] = static_cast<double>(counts.ice_triangles);
    state.counters["huts"] = static_cast<double>(counts.huts);

    // One physics step with the compound, the ice and the huts in the world, against one without.
    const auto step_cost = [&](bool with_north) {
        eng::App app;
        app.add_plugins(eng::PhysicsPlugin{eng::FixedPostUpdate, 1.0f});
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
        if (with_north) {
            eng::CommandQueue queue;
            eng::Assets<eng::Mesh> meshes;
            eng::Assets<eng::StandardMaterial> materials;
            eng::Commands commands(app.world(), queue);
            north::populate(commands, meshes, materials, materials.add(eng::StandardMaterial{}), world);
            queue.apply(app.world());
        }
        for (int i = 0; i < 10; ++i) app.update();
        const auto start = std::chrono::steady_clock::now();
        constexpr int kSteps = 60;
        for (int i = 0; i < kSteps; ++i) app.update();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kSteps;
    };
    const double empty = step_cost(false);
    state.counters["frame_us_with_north"] = step_cost(true);
    state.counters["frame_us_without"] = empty;
}
BENCHMARK(BM_NorthPopulate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NorthFrame(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<feedback::Stamp>().add_message<economy::Earn>().add_message<npc::Say>();
    app.init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>()
        .init_resource<eng::ButtonInput<eng::KeyCode>>()
        .init_resource<common::UiFocus>()
        .init_resource<economy::Stats>()
        .init_resource<sky::SkyTint>();
    app.insert_resource(world);
    const worldgen::Tunnel& bore = world.tunnels.front();
    const glm::vec3 at = 0.5f * (bore.start + bore.end) + glm::vec3{0.0f, 1.0f, 0.0f};
    const eng::Entity body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
    player::PlayerState player;
    player.body = body;
    app.insert_resource(player);
    // Forty chimneys round the player, so the smoke picks among them every 0.07 s.
    voxel::Chimneys chimneys;
    for (int i = 0; i < 40; ++i)
        chimneys.points.push_back(at + glm::vec3{3.0f * float(i % 8) - 12.0f, 20.0f, 3.0f * float(i / 8) - 6.0f});
    app.insert_resource(std::move(chimneys));
    app.add_systems(eng::Startup, eng::systems<north::spawn_tunnel_lights>());
    app.add_systems(eng::Update, eng::systems<north::tunnel_gloom, north::place_tunnel_lights, north::chimney_smoke,
                                              north::sauna_and_fika, north::snowman_hits, north::note_north_firsts,
                                              north::make_snowball, north::snowball_hits>());
    for (int i = 0; i < 10; ++i) app.update();
    std::size_t lit = 0;
    app.world().query<const north::TunnelLight&, const eng::Visibility&>().each(
        [&](const north::TunnelLight&, const eng::Visibility& v) { lit += v.mode != eng::Visibility::Hidden; });

    const std::uint64_t allocations_before = heap_allocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        app.update();
        ++frames;
    }
    state.counters["allocs"] = frames ? double(heap_allocations() - allocations_before) / double(frames) : 0.0;
    state.counters["lights_lit"] = static_cast<double>(lit);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_NorthFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
