// A frame of the six bounty systems while a bounty runs among forty walkers, with a HUD column
// and a map panel for its chip and dot.
#include <benchmark/benchmark.h>

#include "allocations.h"
#include "bounty/systems.h"
#include "seed_world.h"
#include "steps.h"

namespace {

using bench::kFrameStep;

void BM_BountyFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.init_resource<economy::Stats>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(bounty::BountyPlugin{});
    eng::World& w = app.world();
    for (int i = 0; i < 40; ++i) {
        const float angle = 0.16f * float(i);
        w.spawn(npc::Pedestrian{}, bench::placed(glm::vec3(std::cos(angle), 0.0f, std::sin(angle)) * (20.0f + 5.0f * float(i))));
    }
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed(glm::vec3(0.0f)));
    w.insert_resource(ps);
    w.spawn(hud::HudColumn{}, eng::ui::Node{});
    w.spawn(hud::Minimap{}, eng::ui::Node{});
    w.resource_mut<bounty::Bounty>()->timer = 0.0f;
    for (int i = 0; i < 20; ++i) app.update();
    if (!w.resource<bounty::Bounty>()->target) state.SkipWithError("no bounty issued");
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Kept running: the clock never reaches the expiry.
        w.resource_mut<bounty::Bounty>()->elapsed = 0.0f;
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BountyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
