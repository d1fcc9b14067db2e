// The airports' traffic on seed 1337: a frame of both chains with aircraft in every kind of
// phase, overflights, walking passengers, street vehicles and spinning parts; and one passenger
// with a suitcase sent off an airliner, its commands applied; and the passengers' share of the
// apron's physics step.
#include <benchmark/benchmark.h>

#include <chrono>

#include "airports/airports.h"
#include "allocations.h"
#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "seed_world.h"
#include "vehicles/vehicle.h"

namespace {

using airports::Aircraft;
using airports::AircraftPhase;
using airports::AircraftType;

struct TrafficFrame {
    eng::App app;

    TrafficFrame() {
        // A tenth of a millisecond a frame: the aircraft barely move, so the frame stays the same
        // one however many the benchmark runs.
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::microseconds(100)));
        common::add_shared_messages(app);
        app.add_message<feedback::Stamp>().add_message<feed::Post>();
        app.add_plugins(eng::TransformPlugin{});
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(characters::CharactersPlugin{});
        app.insert_resource(props::PropAssets{});
        app.init_resource<player::PlayerState>().init_resource<economy::Stats>().init_resource<camera::CamRig>();
        app.init_resource<common::UiFocus>().init_resource<eng::ButtonInput<eng::KeyCode>>();
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        app.insert_resource(layout);
        airports::Tower tower;
        airports::reset_tower(tower, layout.footprints.size());
        for (std::size_t i = 1; i < tower.stands.size(); ++i) tower.stands[i].assign(airports::kStandsPerTerminal, std::nullopt);
        for (float& t : tower.timers) t = 1e9f;
        tower.overflight_timer = 1e9f;
        app.insert_resource(std::move(tower));
        eng::World& w = app.world();
        w.insert_resource(airports::make_airport_assets(*w.resource_mut<eng::Assets<eng::Mesh>>(),
                                                        *w.resource_mut<eng::Assets<eng::StandardMaterial>>()));
        app.add_systems(eng::Update, eng::systems<airports::schedule_traffic, airports::fly_aircraft,
                                                  airports::walk_passengers, airports::spin_spinners,
                                                  airports::turn_radar, airports::swing_windsocks>()
                                         .chain());
        app.add_systems(eng::Update, eng::systems<airports::sell_tickets, airports::fly_charter>().chain());
        app.update();  // the characters' assets
    }
};

eng::Entity place(eng::World& w, Aircraft a, glm::vec3 at) {
    const airports::AirportAssets& assets = *w.resource<airports::AirportAssets>();
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    const eng::Entity e = airports::spawn_aircraft(commands, assets, props::PropAssets{}, a.kind, 1, at, a.heading.x, a.heading.y);
    commands.entity(e).insert(std::move(a));
    queue.apply(w);
    return e;
}

// Both chains a frame: an approach 1000 m out, a taxi-in, an airliner at its stand done with its
// passengers, one holding short, two overflights, 30 passengers, 90 street vehicles and the
// aircraft's spinners topped up to 40; the player on foot by the terminal.
void BM_AirportsFrame(benchmark::State& state) {
    TrafficFrame f;
    eng::World& w = f.app.world();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    if (layout.footprints.empty()) {
        state.SkipWithError("no terminal runway on seed 1337");
        return;
    }
    const worldgen::Footprint& r = layout.footprints[0];
    const airports::RunwayFrame fr = airports::frame_of(r);
    const glm::vec2 d = r.axis;
    const airports::ApproachPoints in = airports::approach_points(r, d);
    Aircraft approach;
    approach.runway = 1;
    approach.heading = d;
    approach.speed = 68.0f;
    approach.start = in.start;
    approach.touchdown = in.touchdown;
    approach.stand = 0;
    // 1000 m out: close enough to keep the runway busy, so the one holding short waits.
    const glm::vec3 out = in.touchdown - glm::vec3{d.x, 0.0f, d.y} * 1000.0f + glm::vec3{0.0f, 61.0f, 0.0f};
    place(w, approach, out);
    Aircraft taxi;
    taxi.runway = 1;
    taxi.kind = AircraftType::BusinessJet;
    taxi.heading = d;
    taxi.phase = AircraftPhase::TaxiIn;
    taxi.path = {fr.point(190.0f, fr.width * 0.5f + 30.0f), fr.point(100.0f, fr.width * 0.5f + 55.0f)};
    place(w, taxi, fr.point(190.0f, 0.0f));
    Aircraft stand;
    stand.runway = 1;
    stand.phase = AircraftPhase::AtStand;
    stand.timer = 1e9f;
    stand.pax_timer = 1e9f;
    place(w, stand, fr.point(-165.0f, fr.width * 0.5f + 95.0f));
    Aircraft hold;
    hold.runway = 1;
    hold.kind = AircraftType::PropellerPlane;
    hold.heading = d;
    hold.phase = AircraftPhase::HoldShort;
    place(w, hold, fr.point(-190.0f, fr.width * 0.5f + 16.0f));
    for (int i = 0; i < 2; ++i) {
        Aircraft o;
        o.runway = airports::kNoRunway;
        o.phase = AircraftPhase::Overflight;
        o.speed = 150.0f;
        o.timer = 1e9f;
        o.heading = {i == 0 ? 1.0f : 0.0f, i == 0 ? 0.0f : 1.0f};
        place(w, o, glm::vec3{500.0f * static_cast<float>(i), 800.0f, 0.0f});
    }
    {
        const characters::CharacterAssets& people = *w.resource<characters::CharacterAssets>();
        const airports::AirportAssets& assets = *w.resource<airports::AirportAssets>();
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        SplitMix64 rng{1337};
        stand.yaw = fr.runway_heading();
        for (int i = 0; i < 30; ++i)
            airports::send_passenger(commands, assets, props::PropAssets{}, people, r, stand,
                                     fr.point(-165.0f + 2.0f * static_cast<float>(i), fr.width * 0.5f + 95.0f), i % 2 == 0, rng);
        queue.apply(w);
    }
    for (int i = 0; i < 90; ++i)
        w.spawn(vehicles::Vehicle{}, eng::Transform::from_xyz(20.0f * static_cast<float>(i), 2.0f, -800.0f));
    std::size_t spinners = w.query<const airports::Spinner&>().count();
    for (; spinners < 40; ++spinners) w.spawn(eng::Transform{}, airports::Spinner{20.0f});
    w.resource_mut<player::PlayerState>()->body = w.spawn(eng::Transform::from_translation(fr.point(0.0f, fr.width * 0.5f + 160.0f)));
    f.app.update();
    f.app.update();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations();
        f.app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["aircraft"] = static_cast<double>(w.query<const Aircraft&>().count());
    state.counters["passengers"] = static_cast<double>(w.query<const airports::Passenger&>().count());
}
BENCHMARK(BM_AirportsFrame)->Unit(benchmark::kMicrosecond);

// One passenger with a suitcase off an airliner at a stand, the commands applied; the world
// drops it again between rounds.
void BM_PassengerSpawn(benchmark::State& state) {
    TrafficFrame f;
    eng::World& w = f.app.world();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const worldgen::Footprint& r = layout.footprints.empty() ? layout.runway : layout.footprints[0];
    const characters::CharacterAssets& people = *w.resource<characters::CharacterAssets>();
    const airports::AirportAssets& assets = *w.resource<airports::AirportAssets>();
    const props::PropAssets materials;
    Aircraft a;
    a.runway = 1;
    const glm::vec3 at = airports::frame_of(r).point(-99.0f, r.width * 0.5f + 95.0f);
    SplitMix64 rng{7};
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    for (auto _ : state) {
        const eng::Entity p = airports::send_passenger(commands, assets, materials, people, r, a, at, false, rng);
        queue.apply(w);
        benchmark::DoNotOptimize(p);
        state.PauseTiming();
        w.despawn(p);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PassengerSpawn)->Unit(benchmark::kMicrosecond);

// The physics step of the strait apron: the ground, six kinematic aircraft and 90 parked cars,
// with the 30 walking passengers' capsules on top; `passenger_share` is the part of the step the
// passengers add, against the same apron timed without them.
void BM_PassengersPhysicsShare(benchmark::State& state) {
    const auto apron = [](eng::PhysicsWorld& world, std::uint32_t& owner) {
        eng::BodyDesc ground;
        ground.kind = eng::RigidBody::Static;
        ground.collider = eng::Collider::cuboid(800.0f, 2.0f, 400.0f);
        ground.position = {0.0f, -1.0f, 0.0f};
        world.add_body(eng::Entity{owner++, 0}, ground);
        for (int i = 0; i < 6; ++i) {
            eng::BodyDesc plane;
            plane.kind = eng::RigidBody::Kinematic;
            plane.collider = eng::Collider::cuboid(3.8f, 3.8f, 32.0f);
            plane.position = {66.0f * static_cast<float>(i) - 165.0f, 4.2f, 95.0f};
            world.add_body(eng::Entity{owner++, 0}, plane);
        }
        for (int i = 0; i < 90; ++i) {
            eng::BodyDesc car;
            car.collider = eng::Collider::cuboid(1.9f, 1.4f, 4.4f);
            car.mass = 1200.0f;
            car.position = {static_cast<float>(i % 30) * 8.0f - 120.0f, 0.75f, -60.0f - 10.0f * static_cast<float>(i / 30)};
            world.add_body(eng::Entity{owner++, 0}, car);
        }
    };
    const auto steps = [](eng::PhysicsWorld& world, int n) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) world.step(1.0f / 64.0f, 4);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
    };
    std::uint32_t owner = 0;
    eng::PhysicsWorld bare;
    apron(bare, owner);
    steps(bare, 32);
    const double without = steps(bare, 64);

    eng::PhysicsWorld world;
    owner = 0;
    apron(world, owner);
    std::vector<eng::BodyId> walkers;
    for (int i = 0; i < 30; ++i) {
        eng::BodyDesc d;
        d.collider = eng::Collider::capsule(0.33f, 1.0f);
        d.mass = 80.0f;
        d.gravity_scale = 1.5f;
        d.friction = {0.0f, eng::CombineRule::Min};
        d.locked_axes = eng::LockedAxes::rotation_locked();
        d.position = {2.0f * static_cast<float>(i) - 30.0f, 0.85f, 115.0f};
        d.linear_velocity = {0.0f, 0.0f, 1.7f};
        walkers.push_back(world.add_body(eng::Entity{owner++, 0}, d));
    }
    steps(world, 32);
    double with = 0.0;
    for (auto _ : state) {
        // Walkers are steered every frame, so they never sleep.
        for (eng::BodyId b : walkers) world.set_sleeping(b, false);
        const auto start = std::chrono::steady_clock::now();
        world.step(1.0f / 64.0f, 4);
        with += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    with /= static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["passenger_share"] = with > 0.0 ? std::max(0.0, with - without) / with : 0.0;
}
BENCHMARK(BM_PassengersPhysicsShare)->Unit(benchmark::kMicrosecond);

}  // namespace
