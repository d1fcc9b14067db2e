// The open road and its neighbours: every open-road site chosen on seed 1337 (the first
// Playing frame pays for it), and a frame of bowling, the parking academy and the open road
// while the player drives up to a speed trap inside a drift zone, ten cows standing by.
#include <benchmark/benchmark.h>

#include "app_frames.h"
#include "bowling/lane.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "horizon/road.h"
#include "horizon/sites.h"
#include "hud/hud.h"
#include "landmarks/landmarks.h"
#include "parking/academy.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "steps.h"
#include "vehicles/vehicle.h"

namespace {

using bench::kFrameStep;

void BM_HorizonSites(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    std::vector<worldgen::SiteCircle> rooms;
    for (const landmarks::LandmarkSite& s : landmarks::plan_sites(island, world))
        rooms.push_back({{s.position.x, s.position.z}, s.radius});
    horizon::PlaceCounts counts;
    horizon::HorizonSites last;
    for (auto _ : state) {
        horizon::HorizonSites sites;
        counts = horizon::plan_sites(island, rooms, sites);
        benchmark::DoNotOptimize(sites.board_sites.data());
        last = std::move(sites);
    }
    state.counters["board_attempts"] = static_cast<double>(counts.board_attempts);
    state.counters["barn_attempts"] = static_cast<double>(counts.barn_attempts);
    state.counters["traps"] = static_cast<double>(last.traps.size());
    state.counters["zones"] = static_cast<double>(last.zones.size());
    state.counters["boards"] = static_cast<double>(last.board_sites.size());
    state.counters["barns"] = static_cast<double>(last.barn_sites.size());
}
BENCHMARK(BM_HorizonSites)->Unit(benchmark::kMillisecond);

void BM_SportsIIIFrame(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.init_resource<economy::Stats>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(worldgen::IslandOnly{island});
    app.add_plugins(bowling::BowlingPlugin{}, parking::ParkingPlugin{}, horizon::HorizonPlugin{});
    eng::World& w = app.world();
    w.spawn(eng::ui::Node{}, hud::HudColumn{});
    // The first frame places the island's own sites and builds the chips; the fixture replaces them.
    app.update();
    w.insert_resource(horizon::HorizonSites{});

    // Ten cows standing in their rack.
    bowling::Bowling& b = *w.resource_mut<bowling::Bowling>();
    b.spawned = true;
    b.lane = {300.0f, 5.0f, 300.0f};
    b.dir = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 10; ++i) b.pins.push_back(b.lane + glm::vec3(static_cast<float>(i), 0.0f, 0.0f));
    for (const glm::vec3& spot : b.pins) w.spawn(bench::placed(spot), bowling::Pin{spot});

    // Three bays, far from the car.
    parking::Academy& a = *w.resource_mut<parking::Academy>();
    a.spawned = true;
    a.bays = parking::frame_academy(world.runway).bays;

    // A trap at the middle of a drift zone on a straight east road; the car sliding along it.
    worldgen::IslandOnly& road_island = *w.resource_mut<worldgen::IslandOnly>();
    worldgen::Road road;
    for (int i = 0; i <= 10; ++i) {
        road.points.push_back({-500.0f + 100.0f * static_cast<float>(i), 5.0f, -700.0f});
        road.lengths.push_back(100.0f * static_cast<float>(i));
    }
    road.half_width = 5.0f;
    const auto road_index = static_cast<std::uint32_t>(road_island.roads.size());
    road_island.roads.push_back(road);
    horizon::HorizonSites& h = *w.resource_mut<horizon::HorizonSites>();
    h.spawned = true;
    h.zones.push_back({"The Noodle", road_index, 100.0f, 900.0f, {-400.0f, 5.0f, -700.0f}});
    h.traps.push_back({"Mild Mile", road_index, {0.0f, 5.0f, -700.0f}, {1.0f, 0.0f, 0.0f}, 500.0f});
    h.drift = horizon::DriftRun{0, 0.0f, 1.0f};

    // The car slides at 30 degrees a metre short of the trap's line: every check runs, no reading
    // is written (a reading's texts are the only allocations the open road makes).
    vehicles::Vehicle v;
    v.forward_speed = 30.0f;
    const eng::Entity car = w.spawn(bench::placed({-1.0f, 5.5f, -700.0f}), v, eng::LinearVelocity{{26.0f, 0.0f, 15.0f}});
    player::PlayerState ps;
    ps.vehicle = car;
    w.insert_resource(ps);
    bench::play_frames(state, app, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SportsIIIFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
