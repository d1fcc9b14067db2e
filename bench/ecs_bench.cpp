// Entity-component-system figures: spawning, iterating, filtering, change detection and
// the cost of a frame of empty systems, and transform propagation.
#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <memory>
#include <vector>

#include "allocations.h"
#include "engine/app.h"
#include "engine/transform.h"

namespace {

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Velocity {
    float x = 1, y = 2, z = 3;
};
struct Flag {};

constexpr int kEntities = 1'000'000;

void fill(eng::World& w, bool flag_half = false) {
    for (int i = 0; i < kEntities; ++i) {
        if (flag_half && (i & 1))
            w.spawn(Position{}, Velocity{}, Flag{});
        else
            w.spawn(Position{}, Velocity{});
    }
}

void BM_EcsSpawnTwoComponents(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<eng::World>();
        state.ResumeTiming();
        for (int i = 0; i < kEntities; ++i) w->spawn(Position{}, Velocity{});
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_EcsSpawnTwoComponents)->Unit(benchmark::kMillisecond);

void BM_EcsIterateTwoComponents(benchmark::State& state) {
    eng::World w;
    fill(w);
    eng::QueryState<Position&, const Velocity&> qs;
    for (auto _ : state) {
        eng::Query<Position&, const Velocity&> q(w, qs, 0, w.increment_change_tick());
        q.each([](Position& p, const Velocity& v) {
            p.x += v.x;
            p.y += v.y;
            p.z += v.z;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_EcsIterateTwoComponents)->Unit(benchmark::kMillisecond);

void BM_EcsIterateRangeFor(benchmark::State& state) {
    eng::World w;
    fill(w);
    eng::QueryState<Position&, const Velocity&> qs;
    for (auto _ : state) {
        eng::Query<Position&, const Velocity&> q(w, qs, 0, w.increment_change_tick());
        for (auto [p, v] : q) {
            p.x += v.x;
            p.y += v.y;
            p.z += v.z;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_EcsIterateRangeFor)->Unit(benchmark::kMillisecond);

void BM_EcsIterateWithFilter(benchmark::State& state) {
    eng::World w;
    fill(w, true);
    eng::QueryState<Position&, const Velocity&, eng::With<Flag>> qs;
    for (auto _ : state) {
        eng::Query<Position&, const Velocity&, eng::With<Flag>> q(w, qs, 0, w.increment_change_tick());
        q.each([](Position& p, const Velocity& v) {
            p.x += v.x;
            p.y += v.y;
            p.z += v.z;
        });
        benchmark::ClobberMemory();
    }
    // Half the entities carry the flag: an item is one entity visited.
    state.SetItemsProcessed(state.iterations() * kEntities / 2);
}
BENCHMARK(BM_EcsIterateWithFilter)->Unit(benchmark::kMillisecond);

void BM_EcsChangedAfterOnePercentWritten(benchmark::State& state) {
    eng::World w;
    fill(w);
    eng::QueryState<eng::Entity, eng::Mut<Position>> writer;
    eng::QueryState<const Position&, eng::Changed<Position>> reader;
    eng::Tick last_read = w.increment_change_tick();
    std::uint64_t seen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        eng::Query<eng::Entity, eng::Mut<Position>> wq(w, writer, 0, w.increment_change_tick());
        wq.each([](eng::Entity e, eng::Mut<Position> p) {
            if (e.index % 100 == 0) p.write().x += 1;
        });
        state.ResumeTiming();
        const eng::Tick now = w.increment_change_tick();
        eng::Query<const Position&, eng::Changed<Position>> rq(w, reader, last_read, now);
        rq.each([&](const Position&) { ++seen; });
        last_read = now;
    }
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_EcsChangedAfterOnePercentWritten)->Unit(benchmark::kMillisecond);

template <int N>
void empty_system() {}

template <int... I>
eng::SystemConfigs hundred(std::integer_sequence<int, I...>) {
    return eng::systems<empty_system<I>...>();
}

void BM_EcsFrameOfHundredEmptySystems(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.add_systems(eng::Update, hundred(std::make_integer_sequence<int, 100>{}));
    app.update();  // builds the schedules
    const std::uint64_t before = heap_allocations();
    for (auto _ : state) app.update();
    state.counters["allocs_per_frame"] =
        double(heap_allocations() - before) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_EcsFrameOfHundredEmptySystems);


// Transform propagation over a world of still hierarchies where a few move each frame:
// 20,000 roots with four children each, one root in a hundred moved and one child in a
// hundred turned. Items are entities.
void BM_TransformPropagateFewMoved(benchmark::State& state) {
    constexpr int kRoots = 20'000, kKids = 4;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.add_plugins(eng::TransformPlugin{});
    eng::World& w = app.world();
    std::vector<eng::Entity> roots, kids;
    for (int r = 0; r < kRoots; ++r) {
        roots.push_back(w.spawn(eng::Transform::from_xyz(float(r), 0, 0)));
        for (int k = 0; k < kKids; ++k)
            kids.push_back(w.spawn(eng::Transform::from_xyz(0, float(k), 0), eng::ChildOf{roots.back()}));
    }
    app.update();
    std::size_t turn = 0;
    for (auto _ : state) {
        for (std::size_t i = turn % 100; i < roots.size(); i += 100)
            w.get_mut<eng::Transform>(roots[i])->translation.y += 1;
        for (std::size_t i = (turn + 37) % 100; i < kids.size(); i += 100)
            w.get_mut<eng::Transform>(kids[i])->rotation = glm::quat(glm::vec3(0, float(turn) * 0.01f, 0));
        ++turn;
        app.update();
    }
    state.SetItemsProcessed(state.iterations() * kRoots * (kKids + 1));
}
BENCHMARK(BM_TransformPropagateFewMoved)->Unit(benchmark::kMicrosecond);

}  // namespace
