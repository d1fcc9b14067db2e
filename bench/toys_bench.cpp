// Toys: the first purchase's build of every toy mesh, and one frame of the seven toy systems
// among 260 toys (with or without a ball pit bought in it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "allocations.h"
#include "camera/camera.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "frame_timing.h"
#include "player_state/player_state.h"
#include "toys/toys.h"

namespace {

void BM_ToyAssets(benchmark::State& state) {
    for (auto _ : state) {
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        benchmark::DoNotOptimize(toys::build_toy_assets(meshes, materials));
    }
    state.SetLabel("twenty models, five balls, the marble and two materials");
}
BENCHMARK(BM_ToyAssets)->Unit(benchmark::kMillisecond);

using bench::turn_messages;

// state.range(0): 0 a plain frame, 1 a frame in which a ball pit is bought.
void BM_ToysFrame(benchmark::State& state) {
    const bool purchase = state.range(0) == 1;
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<camera::CamRig>();
    app.add_plugins(eng::TransformPlugin{});
    app.add_plugins(toys::ToysPlugin{});
    eng::World& w = app.world();

    player::PlayerState player;
    player.body = w.spawn(eng::Transform{}, eng::GlobalTransform{});
    app.insert_resource(player);
    // 20 chickens, 5 fridges and 30 barrels among 205 other toys, all within 40 m.
    for (int i = 0; i < 260; ++i) {
        const float a = static_cast<float>(i) * 2.4f, r = 3.0f + 0.15f * static_cast<float>(i);
        const eng::Entity e = w.spawn(toys::Toy{std::uint64_t(i % 20), 0.0f},
                                      eng::Transform::from_xyz(r * std::cos(a), 0.0f, r * std::sin(a)),
                                      eng::GlobalTransform{}, eng::LinearVelocity{});
        if (i < 20) w.insert(e, toys::Chicken{0.0f, a, 1.0f + 0.1f * static_cast<float>(i)});
        else if (i < 25) w.insert(e, toys::Fridge{});
        else if (i < 55) w.insert(e, toys::Barrel{});
        else if (i < 60) w.insert(e, toys::Piano{});
    }
    for (int i = 0; i < 3; ++i) app.update();
    // The first purchase builds the meshes; that is BM_ToyAssets' figure, not this one's.
    w.write_message(toys::SpawnToy{0});
    app.update();

    const auto frame = [&] {
        if (purchase) w.write_message(toys::SpawnToy{13});
        app.schedules().run(eng::Update, w);
        turn_messages<common::PlaySfx>(w);
        turn_messages<common::Explosion>(w);
        turn_messages<common::Notify>(w);
        turn_messages<npc::Say>(w);
        turn_messages<economy::Earn>(w);
        turn_messages<toys::SpawnToy>(w);
    };
    std::vector<eng::Entity> balls;
    const auto clear_balls = [&] {
        balls.clear();
        w.query<eng::Entity, const toys::Toy&>().each([&](eng::Entity e, const toys::Toy& t) {
            if (t.kind == 13) balls.push_back(e);
        });
        for (eng::Entity e : balls) w.despawn(e);
    };
    for (int i = 0; i < 8; ++i) {
        frame();
        clear_balls();
    }
    const std::uint64_t before = heap_allocations();
    for (auto _ : state) {
        frame();
        if (purchase) {
            state.PauseTiming();
            clear_balls();
            state.ResumeTiming();
        }
    }
    if (!purchase)
        state.counters["allocations_per_frame"] =
            benchmark::Counter(double(heap_allocations() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(purchase ? "260 toys, a ball pit of 40 bought: one frame" : "260 toys: one frame");
}
BENCHMARK(BM_ToysFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
