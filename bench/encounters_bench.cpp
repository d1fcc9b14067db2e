// The roadside encounters: a steady frame of all their systems with a crowd about, and
// placing a hitchhiker ahead of a car driving seed 1337's roads.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "allocations.h"
#include "characters/characters.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "encounters/encounters.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "landmarks/landmarks.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "tasks/tasks.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kForever = std::numeric_limits<float>::max();

eng::GlobalTransform placed_at(glm::vec3 at, float yaw = 0.0f) {
    return eng::GlobalTransform{glm::rotate(glm::translate(glm::mat4(1.0f), at), yaw, glm::vec3(0, 1, 0))};
}

void setup(eng::App& app, worldgen::IslandLayout layout) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<feedback::Stamp>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<tasks::Tasks>().init_resource<economy::Stats>();
    app.insert_resource(std::move(layout));
    app.add_plugins(encounters::EncountersPlugin{});
}

eng::Entity car(eng::World& w, vehicles::VehicleKind kind, glm::vec3 at, float yaw, glm::vec3 velocity) {
    vehicles::Vehicle v;
    v.kind = kind;
    v.half_extents = {1.0f, 0.8f, 2.2f};
    return w.spawn(std::move(v), placed_at(at, yaw), eng::LinearVelocity{velocity});
}

// A fare on its way, a hitchhiker waiting and a giver asking in a crowd of 40: every system
// looks, nothing happens.
void BM_EncountersFrame(benchmark::State& state) {
    eng::App app;
    worldgen::IslandLayout layout;
    worldgen::Town town;
    town.centre = glm::vec2(0.0f);
    town.radius = 200.0f;
    layout.towns.push_back(town);
    setup(app, std::move(layout));
    eng::World& w = app.world();
    for (int i = 0; i < 40; ++i)
        w.spawn(npc::Pedestrian{}, characters::Character{}, npc::PedNav{},
                placed_at({static_cast<float>(i % 8) * 6.0f - 20.0f, 0.0f, static_cast<float>(i / 8) * 6.0f + 30.0f}));
    const eng::Entity giver = w.spawn(npc::Pedestrian{}, characters::Character{}, npc::PedNav{},
                                      placed_at({10.0f, 0.0f, 10.0f}));
    const eng::Entity mark = w.spawn(encounters::Bang{}, eng::Transform{}, eng::ChildOf{giver});
    w.insert(giver, encounters::QuestGiver{mark, -kForever, 0, true}, common::Interactable{}, common::Hint{"asks"});
    w.spawn(encounters::Hitchhiker{"Puddleford", {}, {0.0f, 0.0f, -900.0f}, -kForever, true}, characters::Character{},
            npc::Pedestrian{}, npc::PedNav{}, placed_at({-30.0f, 0.0f, 0.0f}));

    player::PlayerState p;
    p.vehicle = car(w, vehicles::VehicleKind::BeigeSedan, glm::vec3(0.0f), 0.0f, {0.0f, 0.0f, -10.0f});
    app.insert_resource(std::move(p));
    encounters::EncounterState& s = *w.resource_mut<encounters::EncounterState>();
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    encounters::FareRecord fare;
    fare.passenger = "Brenda";
    fare.destination_name = "Puddleford";
    fare.destination = {0.0f, 0.0f, -900.0f};
    fare.meter = 1e9f;
    fare.chat_timer = kForever;
    fare.task = encounters::add_errand(*w.resource_mut<tasks::Tasks>(), commands, 27, "Passenger: Brenda", "Take",
                                       std::nullopt, fare.destination, 30.0f, "Drop-off", 88);
    queue.apply(w);
    s.fare = std::move(fare);

    for (int i = 0; i < 10; ++i) app.update();
    const std::uint64_t allocations = heap_allocations();
    for (auto _ : state) app.update();
    const auto steady = static_cast<double>(heap_allocations() - allocations);
    if (!w.resource<encounters::EncounterState>()->fare) state.SkipWithError("the fare ended");
    state.counters["allocs/frame"] = benchmark::Counter(steady / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncountersFrame);

// One placing each round, from a car on the next of seed 1337's roads facing along it; the
// hitchhiker is taken away again outside the timing.
void BM_HitchhikerPlacement(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::App app;
    setup(app, world);
    app.add_plugins(characters::CharactersPlugin{});
    app.update();
    eng::World& w = app.world();
    const eng::Entity driven = car(w, vehicles::VehicleKind::BeigeSedan, glm::vec3(0.0f), 0.0f, glm::vec3(0.0f));
    player::PlayerState p;
    p.vehicle = driven;
    app.insert_resource(std::move(p));

    std::vector<std::pair<glm::vec3, float>> starts;
    for (const worldgen::Road& r : world.roads) {
        if (r.points.size() < 2) continue;
        const glm::vec3 d = r.points[1] - r.points[0];
        starts.emplace_back(r.points[0] + glm::vec3(0.0f, 1.0f, 0.0f), std::atan2(-d.x, -d.z));
    }
    std::size_t next = 0, placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto& [at, yaw] = starts[next++ % starts.size()];
        *w.get_mut<eng::GlobalTransform>(driven) = placed_at(at, yaw);
        w.resource_mut<encounters::EncounterState>()->hitch_timer = 0.0f;
        state.ResumeTiming();
        app.update();
        state.PauseTiming();
        std::vector<eng::Entity> waiting;
        w.query<eng::Entity, eng::With<encounters::Hitchhiker>>().each([&](eng::Entity e) { waiting.push_back(e); });
        placed += waiting.size();
        for (const eng::Entity e : waiting) w.despawn(e);
        state.ResumeTiming();
    }
    state.counters["placed"] = benchmark::Counter(static_cast<double>(placed) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HitchhikerPlacement)->Unit(benchmark::kMicrosecond);

}  // namespace
