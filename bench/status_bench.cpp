// Fame and trophies: a frame of the six status systems in a busy street with a photographer
// about, one fan's shout, and the trophy check with every id open or every one earned.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "allocations.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "npc/traffic.h"
#include "passport/passport.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "status/systems.h"
#include "steps.h"
#include "trophies/trophies.h"
#include "worldgen/queries.h"

namespace {

using bench::kFrameStep;

void fixed_steps(eng::App& app) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
}

// The first town of seed 1337, the player on foot at its centre with 40 people around.
struct Street {
    eng::App app;
    glm::vec3 centre{0.0f};

    Street() {
        fixed_steps(app);
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        const worldgen::Town& town = layout.towns.front();
        centre = {town.centre.x, worldgen::height_at(layout, town.centre.x, town.centre.y), town.centre.y};
        app.insert_resource(worldgen::IslandLayout(layout));
        economy::Stats stats;
        stats.fame = 50.0f;
        stats.standing = 30.0f;
        app.insert_resource(stats);
        app.init_resource<chase::Wanted>();
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(characters::CharacterAssets{});
        app.add_plugins(status::StatusPlugin{});
        eng::World& w = app.world();
        for (int i = 0; i < 40; ++i) {
            const float angle = 0.16f * float(i);
            const glm::vec3 at = centre + glm::vec3(std::cos(angle), 0.0f, std::sin(angle)) * (3.0f + 0.5f * float(i));
            w.spawn(npc::Pedestrian{{at.x, at.z}, {at.x, at.z}, 30.0f, 5.0f, 0.0f, 0.0f, 0.0f}, bench::placed(at),
                    characters::Character{});
        }
        const glm::vec3 snapper = centre + glm::vec3(5.0f, 0.0f, 0.0f);
        w.spawn(npc::Pedestrian{{snapper.x, snapper.z}, {snapper.x, snapper.z}, 30.0f, 99.0f, 0.0f, 99.0f, 0.0f},
                bench::placed(snapper), characters::Character{}, status::Paparazzo{0.0f, 1.5f, 1.0f});
        player::PlayerState ps;
        ps.body = w.spawn(bench::placed(centre));
        w.insert_resource(ps);
    }
};

void BM_StatusFrame(benchmark::State& state) {
    Street street;
    eng::World& w = street.app.world();
    for (int i = 0; i < 20; ++i) street.app.update();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // A counter moves every frame; every other reading finds it.
        w.resource_mut<economy::Stats>()->trees += 1;
        // The photographer stays on duty however long the run.
        w.query<status::Paparazzo&>().each([](status::Paparazzo& p) { p.age = 0.0f; });
        const std::uint64_t before = heap_allocations();
        street.app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusFrame)->Unit(benchmark::kMicrosecond);

// One shout of a liked player in a Dutch town who put a fire out lately.
void BM_StatusShout(benchmark::State& state) {
    economy::Stats stats;
    stats.fame = 30.0f;
    stats.standing = 40.0f;
    stats.crooks = 3;
    status::Status s;
    s.deeds.push_back({std::uint8_t(status::Deed::FireOut), 10.0f});
    SplitMix64 rng{1337};
    for (auto _ : state) {
        s.last_shout = status::fan_shout(s, stats, 3, rng);
        benchmark::DoNotOptimize(s.last_shout.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusShout)->Unit(benchmark::kMicrosecond);

// The trophy check's frame: 0 with every id open (none met), 1 with every one earned.
void BM_AwardTrophies(benchmark::State& state) {
    eng::App app;
    fixed_steps(app);
    economy::Stats stats;
    stats.money = 0;
    if (state.range(0) == 1)
        for (std::uint64_t id = 0; id < trophies::kTrophyCount; ++id) trophies::set_earned(stats.trophies, id);
    app.insert_resource(stats);
    app.add_plugins(trophies::TrophiesPlugin{});
    for (int i = 0; i < 5; ++i) app.update();
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AwardTrophies)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The passport's test of its sixteen counters.
void BM_AwardTrophiesPassport(benchmark::State& state) {
    economy::Stats stats;
    stats.glides = 1;
    stats.soccer = 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stats);
        benchmark::DoNotOptimize(trophies::passport_stamps(stats));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AwardTrophiesPassport)->Unit(benchmark::kNanosecond);

}  // namespace
