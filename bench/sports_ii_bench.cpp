// The second sports: the dunk tank's and the trampolines' searches on seed 1337 (against the
// town's buildings, and with every box refused so every try runs), and a frame of the dunk,
// trampolines and kites with a ball in the air, the player flipping in a bounce and a kite out.
#include <benchmark/benchmark.h>

#include "app_frames.h"
#include "characters/characters.h"
#include "dunk/systems.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "kites/systems.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "site_search/site_search.h"
#include "steps.h"
#include "trampolines/systems.h"

namespace {

using bench::kFrameStep;

void BM_SportsIIPlacement(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, world);
    const bool refuse = state.range(0) == 1;
    site_search::Clearance room;
    room.physics = &physics;
    const attractions::BoxFree clear = [&](glm::vec3 half, glm::vec3 centre, glm::quat turn) {
        return !refuse && !room.blocked(half, centre, turn);
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(dunk::find_tank(world, world.towns.front().centre, std::nullopt, std::nullopt, clear));
        benchmark::DoNotOptimize(trampolines::find_site(world, std::nullopt, clear));
    }
}
BENCHMARK(BM_SportsIIPlacement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps the thrown ball in the air and the Mayor on his plank, frame after frame.
void keep_ball_up(eng::ResMut<dunk::Dunk> d) {
    if (d->ball && d->ball->t > 0.6f) d->ball->t = 0.1f;
    d->splash.reset();
}

void BM_SportsIIFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.init_resource<economy::Stats>().init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.init_resource<eng::ButtonInput<eng::MouseButton>>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(dunk::DunkPlugin{}, trampolines::TrampolinesPlugin{}, kites::KitesPlugin{});
    app.add_systems(eng::First, eng::systems<keep_ball_up>());
    eng::World& w = app.world();
    w.spawn(eng::ui::Node{}, hud::HudColumn{});
    w.resource_mut<economy::Stats>()->kite = 1;

    // The tank standing, a game on and a ball flying at the target.
    dunk::Dunk& d = *w.resource_mut<dunk::Dunk>();
    d.spawned = true;
    dunk::stand_tank(d, dunk::TankPick{{0.0f, 2.0f, 0.0f}, {0.0f, 1.0f}});
    d.mayor = w.spawn(eng::Transform{});
    d.target = w.spawn(eng::Transform{});
    d.balls = 2;
    d.ball = dunk::DunkBall{w.spawn(eng::Transform{}), d.line, d.target_pos, 0.1f, true};

    // Five pads, the player 3 m over the middle one on the way up, turning with Q held.
    trampolines::Trampolines& t = *w.resource_mut<trampolines::Trampolines>();
    t.spawned = t.marker_posted = true;
    t.site = glm::vec3(100.0f, 3.0f, 0.0f);
    for (std::size_t p = 0; p < 5; ++p)
        t.pads.push_back({w.spawn(eng::Transform{}), {100.0f + trampolines::kRowX[p], 3.55f, 0.0f},
                          trampolines::kRadius[p], 0.0f, 0.0f});
    t.bouncing = true;
    const glm::vec3 body_at{100.0f, 3.55f + 3.0f + 0.83f, 0.0f};
    player::PlayerState ps;
    ps.air_time = 0.5f;
    ps.body = w.spawn(bench::placed(body_at), eng::Transform::from_translation(body_at), eng::Position{body_at},
                      eng::LinearVelocity{{0.0f, 5.0f, 0.0f}}, characters::Character{});
    w.insert_resource(ps);
    w.resource_mut<eng::ButtonInput<eng::KeyCode>>()->press(eng::KeyCode::KeyQ);

    // A kite out on 40 m of line.
    kites::Kite& k = *w.resource_mut<kites::Kite>();
    k.stall_tried = true;
    k.flying = std::make_pair(w.spawn(eng::Transform{}), w.spawn(eng::Transform{}));
    k.line = 40.0f;
    k.lift = 0.9f;
    k.last_player_pos = body_at;

    app.update();
    w.resource_mut<eng::ButtonInput<eng::KeyCode>>()->clear();  // Q stays held, nothing newly pressed
    bench::play_frames(state, app, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SportsIIFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
