// A frame of the five balloon systems: thirty balloons on ten floating cows, forty walkers
// about, nobody placing or clicking.
#include <benchmark/benchmark.h>

#include "allocations.h"
#include "balloons/systems.h"
#include "seed_world.h"
#include "steps.h"

namespace {

using bench::kFrameStep;

void BM_BalloonsFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.init_resource<common::UiFocus>();
    app.init_resource<eng::ButtonInput<eng::MouseButton>>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(balloons::BalloonsPlugin{});
    eng::World& w = app.world();
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed(glm::vec3(0.0f)));
    w.insert_resource(ps);
    for (int i = 0; i < 40; ++i)
        w.spawn(npc::Pedestrian{}, bench::placed(glm::vec3(3.0f * float(i), 0.0f, 20.0f)));
    for (int a = 0; a < 10; ++a) {
        const glm::vec3 at(8.0f * float(a), 12.0f, 0.0f);
        const eng::Entity cow = w.spawn(props::Cow{}, bench::placed(at), eng::RigidBody::Dynamic, eng::LinearVelocity{});
        for (std::uint32_t n = 0; n < 3; ++n) {
            const eng::Entity string = w.spawn(eng::Transform{});
            w.spawn(balloons::Balloon{cow, string, glm::vec3(0.0f), balloons::balloon_offset(n), 0.0f, glm::vec3(0.0f)},
                    eng::Transform::from_translation(at + balloons::balloon_offset(n)));
        }
    }
    for (int i = 0; i < 20; ++i) app.update();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Young for ever: none reaches its forty seconds.
        for (balloons::Balloon& b : w.query<balloons::Balloon&>()) b.age = 1.0f;
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BalloonsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
