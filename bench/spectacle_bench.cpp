// The spectacles' frame: idle, a giant cow's stomp among 200 loose bodies, and a bouncy day's
// pass over 3,000 bodies; the ducks' search for the sea from far inland; and one try of the
// kraken among 300 candidates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "frame_timing.h"
#include "seed_world.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "glitches/glitches.h"
#include "glitches/systems.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "spectacle/spectacle.h"
#include "steps.h"
#include "worldgen/layout.h"

namespace {

using bench::placed;

using bench::kPhysicsStep;

worldgen::IslandLayout flat_island(float height) {
    worldgen::IslandLayout l;
    l.grid_width = 1025;
    l.grid_rows = 1025;
    l.heights.assign(l.grid_width * l.grid_rows, height);
    return l;
}

// 0 idle, 1 a stomp among 200 dynamic bodies, 2 a bouncy pass over 3,000 bodies.
void BM_SpectacleFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>().add_message<common::Shake>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.insert_resource(eng::Gravity{glm::vec3(0.0f)});
    eng::World& w = app.world();
    w.insert_resource(flat_island(2.0f));
    w.init_resource<sky::Weather>();
    w.init_resource<sky::TimeOfDay>();
    w.init_resource<settings::Settings>();
    w.insert_resource(spectacle::Storm{});
    w.insert_resource(spectacle::BouncyDay{});
    {
        eng::Assets<eng::Mesh>& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
        eng::Assets<eng::StandardMaterial>& materials = *w.resource_mut<eng::Assets<eng::StandardMaterial>>();
        w.insert_resource(spectacle::make_assets(meshes, materials));
    }
    player::PlayerState player;
    player.body = w.spawn(player::Player{}, characters::Character{}, eng::Transform::from_xyz(0.0f, 2.0f, 30.0f));
    w.insert_resource(player);

    std::vector<eng::Entity> bodies;
    eng::Entity cow;
    if (mode == 1) {
        spectacle::GiantCow giant;
        giant.dir = {1.0f, 0.0f, 0.0f};
        giant.moo_timer = 1e9f;
        cow = w.spawn(giant, eng::Transform::from_xyz(0.0f, 2.0f, 0.0f), eng::RigidBody::Kinematic,
                      eng::Collider::cuboid(8.1f, 11.7f, 18.9f), eng::LinearVelocity{});
        // On a grid 1.2 m apart round the stomp point, 8 m ahead of the cow.
        for (int x = -6; x <= 6 && bodies.size() < 200; ++x)
            for (int y = -6; y <= 6 && bodies.size() < 200; ++y)
                for (int z = -6; z <= 6 && bodies.size() < 200; ++z) {
                    const glm::vec3 at = glm::vec3(8.0f, 2.0f, 0.0f) + 1.2f * glm::vec3(x, y, z);
                    if (glm::distance(at, glm::vec3(8.0f, 2.0f, 0.0f)) > 8.0f) continue;
                    bodies.push_back(w.spawn(eng::Collider::sphere(0.5f), eng::RigidBody::Dynamic,
                                             eng::Transform::from_translation(at), eng::LinearVelocity{}));
                }
    }
    if (mode == 2) {
        for (int i = 0; i < 3000; ++i) {
            const eng::RigidBody kind = i % 3 == 0 ? eng::RigidBody::Static : eng::RigidBody::Dynamic;
            bodies.push_back(w.spawn(placed({float(i % 60) * 3.0f, 0.0f, float(i / 60) * 3.0f}), kind,
                                     eng::Restitution{0.2f, eng::CombineRule::Average}));
        }
    }
    app.update();  // the physics world takes the bodies in

    eng::Schedule pass("spectacle");
    pass.add(eng::systems<spectacle::giant_cow_walk, spectacle::duck_bob, spectacle::storm_tick,
                          spectacle::rainbow_fade, spectacle::storm_flash, spectacle::bouncy_day_tick,
                          spectacle::crossing_walk>(),
             w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        bench::turn_messages<common::Notify, common::PlaySfx, common::SpawnFx, common::Shake, economy::Earn>(w);
        if (mode == 1) {
            w.get_mut<spectacle::GiantCow>(cow)->stomp_timer = 0.0f;
            for (const eng::Entity b : bodies) w.get_mut<eng::LinearVelocity>(b)->value = glm::vec3(0.0f);
        }
        if (mode == 2) {
            for (const eng::Entity b : bodies) w.remove<spectacle::Bouncy>(b);
            *w.resource_mut<spectacle::BouncyDay>() = {45.0f, 0.0f};
        }
    };
    bench::time_frames(state, w, pass, prepare);
    state.SetLabel(mode == 0 ? "idle" : mode == 1 ? "stomp, 200 bodies in reach" : "bouncy pass, 3000 bodies");
}
BENCHMARK(BM_SpectacleFrame)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMicrosecond);

// Far inland: every ray runs its 190 steps out to 1,194 m without finding the sea.
void BM_DuckSearch(benchmark::State& state) {
    const worldgen::IslandLayout land = flat_island(20.0f);
    for (auto _ : state) benchmark::DoNotOptimize(spectacle::find_open_sea(land, {0.0f, 0.0f}));
    state.SetLabel("16 rays x 190 steps, no sea");
}
BENCHMARK(BM_DuckSearch)->Unit(benchmark::kMillisecond);

// A requested try, so every one goes through the candidates, sorts them and takes the nearest.
void BM_KrakenTry(benchmark::State& state) {
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    eng::World& w = app.world();
    w.init_resource<economy::Stats>();
    w.insert_resource(glitches::Glitches{});
    player::PlayerState player;
    player.body = w.spawn(player::Player{}, characters::Character{}, placed({0.0f, 0.0f, 0.0f}));
    w.insert_resource(player);
    std::vector<eng::Entity> cows;
    ::SplitMix64 rng{99};
    for (int i = 0; i < 300; ++i) {
        const float a = 6.2831853f * rng.next_unit(), r = 6.0f + 60.0f * rng.next_unit();
        cows.push_back(w.spawn(props::Cow{}, placed({r * std::cos(a), 0.0f, r * std::sin(a)}), eng::RigidBody::Dynamic));
    }
    eng::Schedule pass("kraken");
    pass.add(eng::systems<glitches::schedule_kraken>(), w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        bench::turn_messages<common::PlaySfx>(w);
        for (const eng::Entity c : cows) w.remove<glitches::KrakenGrip>(c);
        w.resource_mut<glitches::Glitches>()->kraken_requested = true;
    };
    bench::time_frames(state, w, pass, prepare);
    state.SetLabel("300 candidates");
}
BENCHMARK(BM_KrakenTry)->Unit(benchmark::kMicrosecond);

}  // namespace
