// The contracts boards' placing frame on seed 1337's island, and a steady frame of the
// Auto-Miners' four systems with fifty miners and a full sky of drones.
#include <benchmark/benchmark.h>

#include <chrono>

#include "allocations.h"
#include "careers/careers.h"
#include "common/common.h"
#include "contracts/contracts.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "industry/industry.h"
#include "props/props.h"
#include "seed_world.h"
#include "sky/sky.h"

namespace {

// Every town's attempts with their box tests against a building on every lot, then the one
// board mesh built.
void BM_ContractBoardsPlace(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, world);
    const eng::QueryFilter filter;
    const contracts::RoomCheck blocked = [&](glm::vec3 centre) {
        return !physics.overlap_box(glm::vec3(3.2f, 2.6f, 2.4f), centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), filter)
                    .empty();
    };
    std::size_t boards = 0;
    for (auto _ : state) {
        const std::vector<contracts::BoardSpot> spots = contracts::plan_boards(world, {}, blocked);
        eng::Mesh mesh = meshgen::finish_mesh(contracts::board_model());
        boards = spots.size();
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["boards"] = static_cast<double>(boards);
}
BENCHMARK(BM_ContractBoardsPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// Steps so short that no miner comes due and no drone lands while it is timed.
void BM_IndustryFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::microseconds(10)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>();
    app.init_resource<economy::Stats>();
    app.init_resource<sky::TimeOfDay>();
    app.insert_resource(bench::world_1337().first);
    app.add_plugins(industry::IndustryPlugin{});
    eng::World& w = app.world();
    w.resource_mut<industry::Industry>()->logistics = true;
    for (std::uint32_t i = 0; i < 50; ++i) {
        const glm::vec3 at{4.0f * float(i), 10.0f, 0.0f};
        w.spawn(props::AutoMiner{i + 1, 0.0f, false}, eng::Transform::from_translation(at));
    }
    for (std::uint32_t i = 0; i < industry::kMaxDrones; ++i) {
        const industry::Drone d = industry::drone_for({8.0f * float(i), 10.0f, 0.0f}, {2000.0f, 0.0f, 2000.0f});
        w.spawn(d, eng::Transform::from_translation(d.from));
    }
    for (int i = 0; i < 50; ++i) app.update();

    const std::uint64_t before = heap_allocations();
    for (auto _ : state) app.update();
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(heap_allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IndustryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
