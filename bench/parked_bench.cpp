// Parked cars: one cycle of the parking system, failing every attempt or parking a car, and
// what ten settled cars add to a whole 64 Hz step once they sleep.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "parked/parked.h"
#include "player_state/player_state.h"
#include "steps.h"
#include "vehicles/vehicles.h"
#include "worldgen/layout.h"

namespace {

using bench::kPhysicsStep;
constexpr float kFloorHalf = 1000.0f;
constexpr float kStreetZ = 150.0f;

// A playing app with the game's physics on a flat floor, the vehicles and the parked cars,
// the player standing at the origin and one long street 150 m away.
struct ParkApp {
    eng::App app;

    ParkApp() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kPhysicsStep;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(app);
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(vehicles::VehiclePlugin{}, parked::ParkedPlugin{});
        worldgen::Road street;
        street.points = {{-250.0f, 0.0f, kStreetZ}, {250.0f, 0.0f, kStreetZ}};
        street.lengths = {0.0f, 500.0f};
        street.half_width = 4.0f;
        street.has_pavement = 1;
        worldgen::IslandLayout layout;
        layout.roads.push_back(street);
        layout.seed = 1337;
        app.insert_resource(std::move(layout));
        eng::World& w = app.world();
        w.spawn(eng::Collider::heightfield(std::vector<float>(65 * 65, 0.0f), 65, 65,
                                           {2 * kFloorHalf, 1, 2 * kFloorHalf}, {}, true)
                    .value(),
                eng::RigidBody::Static, eng::Transform::from_xyz(0, 0, 0));
        player::PlayerState state;
        state.body = w.spawn(eng::Transform::from_xyz(0, 1, 0));
        app.insert_resource(state);
        w.resource_mut<parked::ParkedCars>()->timer = 1e9f;
        app.update();
    }

    // One pass of the per-frame systems with a cycle due.
    void cycle() {
        app.world().resource_mut<parked::ParkedCars>()->timer = 0.0f;
        app.schedules().run(eng::Update, app.world());
    }
    std::vector<eng::Entity> cars() {
        std::vector<eng::Entity> out;
        app.world().query<eng::Entity, eng::With<parked::Parked>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    }
};

// A cycle whose twelve attempts all fail as late as they can: tall walls line both kerbs, so
// every spot's probe starts inside a wall and its clearance box meets it.
void BM_ParkedCarsFailingCycle(benchmark::State& state) {
    ParkApp park;
    for (float side : {-1.0f, 1.0f})
        park.app.world().spawn(eng::Collider::cuboid(500.0f, 30.0f, 2.0f), eng::RigidBody::Static,
                               eng::Transform::from_xyz(0.0f, 15.0f, kStreetZ + side * 2.85f));
    park.app.update();
    const std::uint64_t before = park.app.world().resource<parked::ParkedCars>()->spawned;
    for (auto _ : state) park.cycle();
    if (!park.cars().empty()) state.SkipWithError("a car was parked");
    if (park.app.world().resource<parked::ParkedCars>()->spawned == before) state.SkipWithError("no cycle ran");
    state.SetLabel("12 attempts, each failing at its clearance box");
}
BENCHMARK(BM_ParkedCarsFailingCycle)->Unit(benchmark::kMicrosecond);

// A cycle that parks a car, its spawn and the commands applied; the car goes again between
// cycles.
void BM_ParkedCarsParkingCycle(benchmark::State& state) {
    ParkApp park;
    eng::World& w = park.app.world();
    for (auto _ : state) {
        park.cycle();
        state.PauseTiming();
        const std::vector<eng::Entity> cars = park.cars();
        if (cars.size() != 1) {
            state.SkipWithError("no car was parked");
            break;
        }
        w.despawn(cars[0]);
        w.resource_mut<eng::Assets<eng::Mesh>>()->collect_garbage();
        w.resource_mut<eng::Assets<eng::StandardMaterial>>()->collect_garbage();
        state.ResumeTiming();
    }
    state.SetLabel("one car parked, spawn included");
}
BENCHMARK(BM_ParkedCarsParkingCycle)->Unit(benchmark::kMicrosecond);

// Arg: parked cars along the street, left to settle. One 64 Hz step, the driving model and the
// physics with the schedules around them; the difference from Arg 0 is what the settled
// cars cost.
void BM_ParkedCarsSettledStep(benchmark::State& state) {
    ParkApp park;
    const auto wanted = static_cast<std::uint64_t>(state.range(0));
    park.app.world().resource_mut<parked::ParkedCars>()->max_nearby = wanted;
    for (std::uint64_t i = 0; i < 4 * wanted && park.cars().size() < wanted; ++i) park.cycle();
    park.app.world().resource_mut<parked::ParkedCars>()->timer = 1e9f;
    if (park.cars().size() != wanted) state.SkipWithError("the street did not take the cars");
    for (int i = 0; i < 6 * 64; ++i) park.app.update();
    eng::World& w = park.app.world();
    eng::Schedules& schedules = park.app.schedules();
    for (auto _ : state)
        for (const eng::ScheduleLabel* label :
             {&eng::FixedFirst, &eng::FixedPreUpdate, &eng::FixedUpdate, &eng::FixedPostUpdate, &eng::FixedLast})
            schedules.run(*label, w);
    int awake = 0;
    for (eng::Entity e : park.cars()) awake += park.app.world().has<eng::Sleeping>(e) ? 0 : 1;
    state.counters["awake"] = awake;
    state.SetLabel(wanted ? "settled parked cars, one 64 Hz step" : "no cars, one 64 Hz step");
}
BENCHMARK(BM_ParkedCarsSettledStep)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
