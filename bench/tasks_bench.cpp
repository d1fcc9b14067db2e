// The task list: one frame of its six systems over a full list, one random offer with the
// delivery's destination search on seed 1337's world, and the start-up meshes.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <vector>

#include "allocations.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "tasks/rules.h"
#include "tasks/systems.h"
#include "tasks/tasks.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int kEvents = 20;

tasks::Task endless(tasks::TaskKind kind, std::uint32_t id, std::optional<glm::vec3> target = std::nullopt) {
    tasks::Task t;
    t.kind = tasks::code(kind);
    t.title = "Benchmark";
    t.goal = 1.0e9f;  // nothing completes, so no frame offers
    t.id = id;
    t.target = target;
    return t;
}

void BM_TaskFrame(benchmark::State& state) {
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>().init_resource<economy::Stats>().init_resource<common::UiFocus>();
    app.insert_resource(static_cast<const worldgen::IslandLayout&>(bench::world_1337().first));
    app.add_plugins(tasks::TasksPlugin{});
    eng::World& w = app.world();

    vehicles::Vehicle v;
    v.forward_speed = 20.0f;
    const eng::Entity car =
        w.spawn(v, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(100.0f, 5.0f, 80.0f))});
    player::PlayerState player;
    player.vehicle = car;
    app.insert_resource(player);
    app.update();

    const eng::Entity crate =
        w.spawn(tasks::Cargo{}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(104.0f, 6.0f, 80.0f))});
    tasks::Tasks& list = *w.resource_mut<tasks::Tasks>();
    list.offer_timer = 1.0e9f;
    list.tasks = {endless(tasks::TaskKind::SpeedTest, 0),
                  endless(tasks::TaskKind::FellTrees, 1),
                  endless(tasks::TaskKind::Delivery, 2, glm::vec3(900.0f, 4.0f, -300.0f)),
                  endless(tasks::TaskKind::Errand, 3, glm::vec3(-200.0f, 3.0f, 50.0f)),
                  endless(tasks::TaskKind::Fare, 4, glm::vec3(300.0f, 2.0f, 600.0f)),
                  endless(tasks::TaskKind::Job, 5)};
    list.tasks[2].crate = crate;
    list.tasks[2].radius = 25.0f;

    auto& events = *w.resource_mut<eng::Messages<common::GameEvent>>();
    const auto frame = [&] {
        for (int i = 0; i < kEvents; ++i) {
            const glm::vec3 at{float(i), 0.0f, 0.0f};
            switch (i % 4) {
                case 0:
                    events.write(common::event::TreeFelled{at, false});
                    break;
                case 1:
                    events.write(common::event::Demolished{8, at, 0, false});
                    break;
                case 2:
                    events.write(common::event::Airtime{1.2f, at});
                    break;
                default:
                    events.write(common::event::Placed{"Ramp", at});
                    break;
            }
        }
        app.schedules().run(eng::Update, w);
        events.update();
    };
    for (int i = 0; i < 8; ++i) frame();
    const std::uint64_t before = heap_allocations();
    for (auto _ : state) frame();
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(heap_allocations() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel("3 offered and 3 posted tasks, 3 beams, a crate, 20 events: one frame");
}
BENCHMARK(BM_TaskFrame)->Unit(benchmark::kMicrosecond);

void BM_TaskOffer(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    tasks::OfferContext c;
    c.layout = &layout;
    c.player = layout.spawn_point;
    c.seed = layout.seed;
    c.tasks_done = 10;
    // The first offer number whose draw is a delivery, so the destination search runs.
    for (c.n = 3; tasks::random_task(c).task.kind != tasks::code(tasks::TaskKind::Delivery); ++c.n) {
    }
    for (auto _ : state) benchmark::DoNotOptimize(tasks::random_task(c));
    state.SetLabel("a delivery on seed 1337");
}
BENCHMARK(BM_TaskOffer)->Unit(benchmark::kMicrosecond);

void BM_TaskMeshes(benchmark::State& state) {
    for (auto _ : state) {
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        benchmark::DoNotOptimize(meshes.add(meshgen::finish_mesh(tasks::crate_model())));
        benchmark::DoNotOptimize(meshes.add(meshgen::finish_mesh(tasks::beam_model())));
        benchmark::DoNotOptimize(materials.add(tasks::crate_material()));
        benchmark::DoNotOptimize(materials.add(tasks::beam_material()));
    }
    state.SetLabel("the crate and the beam with their materials");
}
BENCHMARK(BM_TaskMeshes)->Unit(benchmark::kMicrosecond);

}  // namespace
