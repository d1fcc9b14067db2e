// A frame of the three landmark rides with nobody aboard and with a zipline ride under way,
// and a frame of the game-feel touches with 40 pedestrians about, idle and with ten happenings
// in every frame.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>

#include "app_frames.h"
#include "camera/camera.h"
#include "cannon/cannon.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "fun/fun.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "rides/rides.h"
#include "say/say.h"
#include "seed_world.h"
#include "vehicles/vehicle.h"
#include "zipline/zipline.h"

namespace {

using bench::placed;

void base_app(eng::App& app) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::microseconds(15'625)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<economy::Stats>();
    app.init_resource<camera::CamRig>();
}

// Arg 0: the player stands away from every ride; 1: the player slides down a long zipline.
void BM_LandmarkRides(benchmark::State& state) {
    eng::App app;
    base_app(app);
    app.add_plugins(cannon::CannonPlugin{}, zipline::ZiplinePlugin{}, rides::RidesPlugin{});
    eng::World& w = app.world();
    characters::Character c;
    c.visual = w.spawn(eng::Visibility{});
    const eng::Entity body = w.spawn(placed({500.0f, 1.0f, 500.0f}), eng::CollisionLayers{}, c);
    player::PlayerState me;
    me.body = body;
    w.insert_resource(me);
    cannon::Cannon gun;
    gun.mat = {0.0f, 1.0f, 3.3f};
    w.spawn(gun);
    w.spawn(landmarks::Boarding{{40.0f, 1.0f, 2.6f}, {40.0f, 1.0f, 4.2f}, {0.0f, 0.0f, -1.0f}});
    for (int k = 0; k < 8; ++k) w.spawn(landmarks::Gondola{float(k)}, placed({40.0f, 3.5f + float(k), 0.0f}));
    zipline::Zipline line;
    line.start = {-40.0f, 2000.0f, 0.0f};
    line.end = {-40.0f, 0.0f, -100000.0f};
    line.boarding = {-40.0f, 1991.4f, 1.0f};
    w.spawn(line);
    if (state.range(0) == 1) *w.get_mut<eng::GlobalTransform>(body) = placed(line.boarding);
    bench::play_frames(state, app, 4);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LandmarkRides)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0: nothing happens; 1: ten happenings a frame near the 40 pedestrians, the player's car
// revving on.
void BM_FunFrame(benchmark::State& state) {
    eng::App app;
    base_app(app);
    app.add_message<npc::Say>();
    app.add_plugins(fun::FunPlugin{});
    eng::World& w = app.world();
    characters::Character c;
    c.head = w.spawn(placed({0.0f, 1.6f, 0.0f}));
    const eng::Entity body = w.spawn(placed({0.0f, 1.0f, 0.0f}), eng::LinearVelocity{{3.0f, 0.0f, 0.0f}}, c);
    player::PlayerState me;
    me.body = body;
    w.insert_resource(me);
    for (int i = 0; i < 40; ++i)
        w.spawn(npc::Pedestrian{}, characters::Character{}, placed({float(i % 8) * 4.0f, 0.0f, float(i / 8) * 4.0f}));
    vehicles::Vehicle car;
    car.controller = vehicles::kPlayer;
    car.engine_level = 0.9f;
    w.spawn(car, vehicles::VehicleInput{0.5f}, eng::LinearVelocity{}, placed({0.0f, 0.0f, 20.0f}));
    const bool busy = state.range(0) == 1;
    const auto happen = [&] {
        if (!busy) return;
        const glm::vec3 at{10.0f, 0.0f, 10.0f};
        for (int k = 0; k < 2; ++k) {
            w.write_message(common::GameEvent{common::event::Airtime{2.0f, at}});
            w.write_message(common::GameEvent{common::event::Flip{at}});
            w.write_message(common::GameEvent{common::event::Crash{120.0f, at}});
            w.write_message(common::GameEvent{common::event::Exploded{at}});
            w.write_message(common::GameEvent{common::event::TotalLoss{at}});
        }
    };
    // The message buffers grow to the frame's load before the figures start.
    for (int i = 0; i < 32; ++i) {
        happen();
        app.update();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        happen();
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FunFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
