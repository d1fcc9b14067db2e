// Hit and run and street crime on seed 1337's first town: a frame of the six hit-and-run
// systems in a busy street, one crime attempt of each kind, and a frame of three thieves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "allocations.h"
#include "characters/characters.h"
#include "common/common.h"
#include "crime/systems.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "hitrun/systems.h"
#include "npc/traffic.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "steps.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"

namespace {

using bench::kFrameStep;

// The first town of seed 1337 with 90 traffic cars and 40 walkers round its centre.
struct Street {
    eng::App app;
    glm::vec3 centre{0.0f};
    std::vector<eng::Entity> cars, walkers;
    eng::Entity player_car{};

    Street() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_message<npc::Say>();
        app.add_message<economy::Earn>();
        app.add_message<feed::Post>();
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        const worldgen::Town& town = layout.towns.front();
        centre = {town.centre.x, worldgen::height_at(layout, town.centre.x, town.centre.y), town.centre.y};
        app.insert_resource(worldgen::IslandLayout(layout));
        app.init_resource<economy::Stats>();
        app.init_resource<chase::Wanted>();
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(vehicles::VehicleModelCache{});
        eng::World& w = app.world();
        for (int i = 0; i < 90; ++i) {
            const float angle = 0.07f * float(i);
            const glm::vec3 at = centre + glm::vec3(std::cos(angle), 0.0f, std::sin(angle)) * (10.0f + 1.3f * float(i));
            vehicles::Vehicle v;
            v.kind = i % 9 == 0 ? vehicles::VehicleKind::PoliceCruiser : vehicles::VehicleKind::BeigeSedan;
            v.controller = vehicles::kNonPlayer;
            v.half_extents = {0.9f, 0.7f, 2.2f};
            cars.push_back(w.spawn(v, bench::placed(at), eng::LinearVelocity{glm::vec3(0.0f, 0.0f, -9.0f)},
                                   vehicles::VehicleInput{}, npc::TrafficAi{}));
        }
        for (int i = 0; i < 40; ++i) {
            const float angle = 0.16f * float(i);
            const glm::vec3 at = centre + glm::vec3(std::cos(angle), 0.0f, std::sin(angle)) * (14.0f + 2.0f * float(i));
            walkers.push_back(w.spawn(npc::Pedestrian{}, bench::placed(at)));
        }
        vehicles::Vehicle mine;
        mine.controller = vehicles::kPlayer;
        mine.half_extents = {0.9f, 0.7f, 2.2f};
        player_car = w.spawn(mine, bench::placed(centre), eng::LinearVelocity{}, vehicles::VehicleInput{});
        player::PlayerState ps;
        ps.vehicle = player_car;
        w.insert_resource(ps);
    }
};

void BM_HitRunFrame(benchmark::State& state) {
    Street street;
    street.app.add_plugins(hitrun::HitRunPlugin{});
    eng::World& w = street.app.world();
    // Three culprits, two of them pursued; a map panel with its dots.
    for (int i = 0; i < 3; ++i) w.insert(street.cars[std::size_t(i) * 10 + 1], hitrun::HitAndRun{.left = 1e9f});
    w.insert(street.cars[0], hitrun::PursueNpc{street.cars[1], 1e9f});
    w.insert(street.cars[9], hitrun::PursueNpc{street.cars[11], 1e9f});
    w.spawn(hud::Minimap{}, eng::ui::Node{});
    w.resource_mut<hitrun::HitRunState>()->countdown = 1e9f;
    street.app.update();
    // Forty weak knocks a frame: judged, none at fault enough to count.
    const auto knock = [&] {
        for (int i = 0; i < 40; ++i)
            w.write_message(common::Hit{street.player_car, street.cars[std::size_t(i) + 40], glm::vec3(0.0f),
                                        glm::vec3(0.0f, 0.0f, -1.0f), 2.0f});
    };
    for (int i = 0; i < 20; ++i) {
        knock();
        street.app.update();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        knock();
        const std::uint64_t before = heap_allocations();
        street.app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HitRunFrame)->Unit(benchmark::kMicrosecond);

// The real people's assets, built once by the characters' start-up on stores of their own.
const characters::CharacterAssets& people_assets() {
    static eng::App* app = [] {
        auto* a = new eng::App;
        a->init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        a->add_plugins(characters::CharactersPlugin{});
        a->update();
        return a;
    }();
    return *app->world().resource<characters::CharacterAssets>();
}

// The director's count whose next attempt draws a kind in [low, high).
std::uint64_t count_before(std::uint64_t seed, float low, float high) {
    for (std::uint64_t k = 0;; ++k) {
        SplitMix64 rng = crime::attempt_stream(k + 1, seed);
        rng.next_unit();
        const float u = rng.next_unit();
        if (u >= low && u < high) return k;
    }
}

void BM_CrimeAttempt(benchmark::State& state) {
    static constexpr float kLow[] = {0.0f, 0.4f, 0.6f, 0.8f};
    static constexpr float kHigh[] = {0.4f, 0.6f, 0.8f, 1.0f};
    const std::size_t kind = std::size_t(state.range(0));
    Street street;
    street.app.add_plugins(crime::CrimePlugin{});
    eng::World& w = street.app.world();
    w.insert_resource(characters::CharacterAssets(people_assets()));
    // On foot for a mugging, at the wheel otherwise; parked cars beside the roads to steal.
    eng::Entity body = w.spawn(player::Player{}, bench::placed(street.centre), eng::LinearVelocity{});
    if (kind == 1) {
        w.resource_mut<player::PlayerState>()->vehicle.reset();
        w.resource_mut<player::PlayerState>()->body = body;
    }
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    int parked = 0;
    for (const worldgen::Road& road : layout.roads) {
        for (const glm::vec3& p : road.points) {
            const float d = glm::distance(p, street.centre);
            if (parked >= 12 || d < 25.0f || d > 100.0f) continue;
            vehicles::Vehicle v;
            v.kind = vehicles::VehicleKind::Hatchback;
            v.half_extents = {0.9f, 0.7f, 2.2f};
            w.spawn(v, bench::placed(p + glm::vec3(1.0f, 0.0f, 0.0f)), eng::LinearVelocity{}, vehicles::VehicleInput{});
            ++parked;
        }
    }
    const std::uint64_t count = count_before(layout.seed, kLow[kind], kHigh[kind]);
    auto* director = w.resource_mut<crime::CrimeDirector>();
    std::uint64_t staged = 0;
    for (auto _ : state) {
        director->crimes = count;
        director->next_in = 0.001f;
        const std::uint64_t before = director->crimes;
        street.app.update();
        staged += director->crimes > before && director->next_in > 50.0f ? 1 : 0;
        state.PauseTiming();
        // Undo the scene, so that every attempt finds the same street.
        std::vector<eng::Entity> spawned, stolen;
        const auto keep = [&](eng::Entity e) { spawned.push_back(e); };
        w.query<eng::Entity, eng::With<crime::Thief>>().each(keep);
        w.query<eng::Entity, eng::With<brawl::Brawler>>().each(keep);
        w.query<eng::Entity, eng::With<hitrun::PursueNpc>>().each(keep);
        w.query<eng::Entity, const hitrun::HitAndRun&>().each([&](eng::Entity e, const hitrun::HitAndRun& run) {
            (run.kind == hitrun::kStolenCar ? stolen : spawned).push_back(e);
        });
        for (const eng::Entity e : spawned) w.despawn(e);
        for (const eng::Entity e : stolen) {
            w.remove<hitrun::HitAndRun, npc::TrafficAi>(e);
            w.get_mut<vehicles::Vehicle>(e)->controller = vehicles::kNobody;
        }
        state.ResumeTiming();
    }
    state.counters["staged"] = double(staged) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrimeAttempt)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_ThiefFrame(benchmark::State& state) {
    Street street;
    street.app.add_plugins(crime::CrimePlugin{});
    eng::World& w = street.app.world();
    w.resource_mut<crime::CrimeDirector>()->next_in = 1e9f;
    for (int i = 0; i < 3; ++i) {
        crime::Thief t;
        t.victim = street.walkers[std::size_t(i)];
        t.time_left = 1e9f;
        t.flee_dir = glm::vec3(1.0f, 0.0f, 0.0f);
        const eng::Entity thief = w.spawn(t, npc::Pedestrian{}, characters::Character{},
                                          bench::placed(street.centre + glm::vec3(20.0f + float(i), 0.0f, 0.0f)),
                                          eng::LinearVelocity{});
        w.spawn(crime::Bag{}, eng::ChildOf{thief});
    }
    street.app.update();
    for (auto _ : state) street.app.update();
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ThiefFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
