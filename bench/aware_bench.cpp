// The bystanders' look round: a scan of 60 people with six incidents and 40 utterances to
// weigh, and a frame between scans, which only ages the incidents.
#include <benchmark/benchmark.h>

#include <chrono>

#include "allocations.h"
#include "seed_world.h"
#include "aware/aware.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feed/feed.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "vehicles/vehicle.h"

namespace {

using bench::placed;

// Arg 1: every frame is 0.25 s and scans; arg 0: 1 ms frames, one scan in two hundred.
void BM_BystanderScan(benchmark::State& state) {
    const bool scanning = state.range(0) == 1;
    const auto frame = scanning ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1);
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = frame;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<feed::Post>();
    app.init_resource<player::PlayerState>();
    app.init_resource<chatter::ChatterState>();
    app.add_systems(eng::Update, eng::systems<aware::update_bystanders>());
    eng::World& w = app.world();
    for (int i = 0; i < 60; ++i) {
        const glm::vec3 at{float(i % 10) * 6.0f - 30.0f, 0.0f, float(i / 10) * 6.0f - 15.0f};
        w.spawn(eng::Transform::from_translation(at), placed(at), characters::Character{}, npc::Pedestrian{},
                npc::PedNav{});
    }
    vehicles::Vehicle car;
    const eng::Entity driven = w.spawn(placed({-40.0f, 0.0f, 0.0f}), car, eng::LinearVelocity{{12.0f, 0.0f, 0.0f}});
    w.resource_mut<player::PlayerState>()->vehicle = driven;
    auto& said = w.resource_mut<chatter::ChatterState>()->utterances;
    for (int i = 0; i < 40; ++i) said.push_back({eng::Entity{static_cast<std::uint32_t>(i), 0}, {float(i) - 20.0f, 0.0f, 30.0f}, 0.0f});
    auto* events = w.resource_mut<eng::Messages<common::GameEvent>>();
    const auto remind = [&] {
        // The list holds six; the rest of these are turned away until some are forgotten.
        for (int i = 0; i < 6; ++i) events->write(common::event::Exploded{{float(i) * 20.0f - 50.0f, 0.0f, 60.0f}});
    };
    for (int i = 0; i < 20; ++i) {
        remind();
        app.update();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        remind();
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BystanderScan)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
