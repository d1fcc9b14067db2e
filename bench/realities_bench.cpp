// The levels below the island: each one built with its commands applied (as in the frame of
// its first visit), with its vertices and collider boxes; the four live systems over 30
// floaties, 15 flickering tubes and 4 prizes; and the trip systems idle on the island.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app_frames.h"
#include "seed_world.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "glitches/glitches.h"
#include "glitches/trips.h"
#include "player_state/player_state.h"
#include "realities/realities.h"

namespace {

using bench::placed;

void BM_LevelBuild(benchmark::State& state) {
    const auto level = static_cast<std::uint8_t>(state.range(0));
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    std::size_t vertices = 0, boxes = 0;
    for (auto _ : state) {
        eng::World world;
        realities::LevelKit kit{meshes, materials, nullptr, nullptr, {}, {}, {}, {}, {}, {}};
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        std::uint8_t built = 0;
        if (level == 0) {
            const meshgen::MeshBuilder floor = glitches::dev_room_floor();
            const meshgen::MeshBuilder walls = glitches::dev_room_walls();
            commands.spawn(eng::Mesh3d{meshes.add(meshgen::finish_mesh(floor))});
            commands.spawn(eng::Mesh3d{meshes.add(meshgen::finish_mesh(walls))});
            vertices = floor.positions.size() + walls.positions.size();
            boxes = 6;
        } else {
            realities::build_level(commands, kit, level, built);
        }
        queue.apply(world);
        state.PauseTiming();
        if (level != 0) {
            vertices = 0;
            boxes = 0;
            world.query<const eng::Mesh3d&>().each([&](const eng::Mesh3d& m) {
                if (const eng::Mesh* mesh = meshes.get(m.mesh)) vertices += mesh->positions.size();
            });
            boxes = level == 1 ? realities::backrooms_meshes().parts.size()
                               : level == 2 ? realities::pool_rooms_meshes().parts.size() : 1u;
        }
        meshes = eng::Assets<eng::Mesh>{};
        materials = eng::Assets<eng::StandardMaterial>{};
        state.ResumeTiming();
    }
    state.counters["vertices"] = double(vertices);
    state.counters["boxes"] = double(boxes);
}
BENCHMARK(BM_LevelBuild)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Arg 0 the live systems, 1 the trip systems idle on the island, 2 neither: the app's own frame.
void BM_RealitiesFrame(benchmark::State& state) {
    const bool trips = state.range(0) == 1;
    const bool bare = state.range(0) == 2;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>();
    app.init_resource<economy::Stats>();
    app.init_resource<player::PlayerState>();
    eng::World& w = app.world();
    const eng::Entity me =
        w.spawn(placed({300.0f, -418.0f, 0.0f}), eng::Position{}, eng::Transform{}, eng::LinearVelocity{});
    w.resource_mut<player::PlayerState>()->body = me;
    if (trips) {
        w.get_mut<eng::Position>(me)->value = {10.0f, 2.0f, 10.0f};
        *w.get_mut<eng::GlobalTransform>(me) = placed({10.0f, 2.0f, 10.0f});
        app.add_message<glitches::EnterDevRoom>().add_message<glitches::FeatureSeen>().add_message<npc::Say>();
        app.insert_resource(glitches::Glitches{});
        app.add_systems(eng::Update, eng::systems<glitches::dig_through_world, glitches::enter_dev_room,
                                                  glitches::run_dev_room, glitches::move_dev_dummy>()
                                         .chain()
                                         .run_if(eng::in_state(common::AppState::Playing)));
    } else if (!bare) {
        app.add_plugins(realities::RealitiesPlugin{});
        w.spawn(placed({300.0f, -417.0f, 0.0f}), common::MainCamera{}, eng::GeneratedEnvironmentMapLight{});
        for (int i = 0; i < 30; ++i) {
            const glm::vec3 at(300.0f + float(i), -410.0f, 20.0f);
            w.spawn(eng::Transform::from_translation(at), realities::Floaty{at, 0.5f, float(i), {0.0f, 0.3f, 0.1f}});
        }
        for (int i = 0; i < 15; ++i)
            w.spawn(realities::Flicker{0.0f, 1000.0f, true}, eng::PointLight{}, eng::Visibility{});
        for (int i = 0; i < 4; ++i)
            w.spawn(placed({340.0f, -419.0f, float(i) * 5.0f}), realities::Prize{"A PEBBLE", 1});
    }
    bench::play_frames(state, app, 20);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealitiesFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
