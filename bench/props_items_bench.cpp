// The placed items and the island's jumps: a large save's quiet replay built in one frame, and
// seed 1337's ramps, kicker and stunt sites put down on entering play.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "props/items.h"
#include "seed_world.h"
#include "prop_assets.h"

namespace {

// A thousand saved items of every lasting kind, sent quietly as the welcome back does, placed
// and their commands applied in one frame.
void BM_PlaceItems(benchmark::State& state) {
    constexpr props::ItemKind kLasting[] = {props::ItemKind::Block,      props::ItemKind::Ramp,
                                            props::ItemKind::BoosterPad, props::ItemKind::Trampoline,
                                            props::ItemKind::FuelPump,   props::ItemKind::AutoMiner};
    std::vector<items::PlaceItem> save;
    for (int i = 0; i < 1000; ++i)
        save.push_back(items::PlaceItem{glm::vec3(3.0f * float(i % 40), 2.0f, 3.0f * float(i / 40)), 0.3f * float(i),
                                        eng::code_of(kLasting[i % 6]), false, true});
    std::size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            eng::App app;
            common::add_shared_messages(app);
            app.add_message<items::PlaceItem>();
            app.init_resource<props::PlacedItems>();
            app.insert_resource(bench::prop_assets());
            app.add_systems(eng::Update, eng::systems<props::place_items>());
            for (const items::PlaceItem& r : save) app.world().write_message(r);
            state.ResumeTiming();
            app.update();
            state.PauseTiming();
            kept = app.world().resource<props::PlacedItems>()->items.size();
        }
        state.ResumeTiming();
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_PlaceItems)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seed 1337's jumps planned and spawned, the commands applied.
void BM_StuntRamps(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const std::optional<north::SkiSlope> slope = north::SKI_SLOPE.copy();
    props::StuntPlan plan;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        stunts::StuntSites sites;
        {
            eng::Commands commands(w, queue);
            plan = props::plan_stunt_ramps(world, slope);
            props::spawn_stunt_plan(commands, bench::prop_assets(), meshes, plan, sites);
        }
        queue.apply(w);
        benchmark::DoNotOptimize(w);
    }
    state.counters["big"] = static_cast<double>(plan.big.size());
    state.counters["country"] = static_cast<double>(plan.country);
    state.counters["woods"] = static_cast<double>(plan.road.size() - plan.country);
    state.counters["kicker"] = plan.kicker ? 1.0 : 0.0;
    state.counters["sites"] = static_cast<double>(plan.sites.size());
}
BENCHMARK(BM_StuntRamps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
