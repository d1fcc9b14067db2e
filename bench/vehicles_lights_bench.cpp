// The vehicle lights' frame: headlights, tail lamps and indicators over a town's worth of
// vehicles spawned as the game spawns them, at dusk, with the clock running.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "sky/sky.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/lights.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using vehicles::VehicleKind;

constexpr std::array<VehicleKind, 6> kLitMix{VehicleKind::BeigeSedan, VehicleKind::PickupTruck, VehicleKind::Hatchback,
                                          VehicleKind::SchoolBus,  VehicleKind::PoliceCruiser, VehicleKind::Supercar};
constexpr float kDusk = 0.79f;
constexpr eng::Duration kLitFrame = std::chrono::microseconds(16'667);

void BM_VehicleLights(benchmark::State& state) {
    constexpr int kVehicles = 90;
    eng::App app;
    // Loading keeps the plugin's own passes idle (no physics here); the lights' pass is run below.
    app.init_state(common::AppState::Loading);
    app.add_plugins(eng::TransformPlugin{});
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    sky::TimeOfDay clock;
    clock.time = kDusk;
    app.insert_resource(clock).insert_resource(sky::Weather{}).insert_resource(sky::SkyTint{});
    app.add_plugins(vehicles::VehiclePlugin{});
    app.update();

    eng::World& w = app.world();
    w.spawn(common::MainCamera{}, eng::Transform::from_xyz(0.0f, 2.0f, 0.0f), eng::Visibility{});
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    std::vector<eng::Entity> crowd;
    for (int i = 0; i < kVehicles; ++i) {
        // A 10 x 9 grid 40 m apart: the far corners lie beyond the headlights' reach.
        const float x = float(i % 10) * 40.0f - 180.0f, z = float(i / 10) * 40.0f - 160.0f;
        // One player, a few parked, the rest traffic.
        const std::uint8_t controller = i == 0 ? vehicles::kPlayer : i % 7 == 0 ? vehicles::kNobody : vehicles::kNonPlayer;
        crowd.push_back(vehicles::spawn_vehicle(commands, *w.resource<vehicles::VehicleModelCache>(),
                                                *w.resource_mut<eng::Assets<eng::Mesh>>(),
                                                *w.resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                                kLitMix[std::size_t(i) % kLitMix.size()], {x, 1.0f, z}, 0.0f, std::nullopt,
                                                controller, std::uint64_t(i)));
    }
    queue.apply(w);
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        vehicles::VehicleInput& in = *w.get_mut<vehicles::VehicleInput>(crowd[i]);
        in.blinker = static_cast<std::int8_t>(int(i % 4) - 1);  // left, off, right, hazards
        in.throttle = i % 3 == 0 ? -1.0f : 0.6f;
        w.get_mut<vehicles::Vehicle>(crowd[i])->forward_speed = i % 5 == 0 ? -2.0f : 8.0f;
    }
    app.update();

    eng::Schedule pass("lights");
    pass.add(eng::systems<vehicles::update_headlights, vehicles::update_tail_lights, vehicles::flash_blinkers>(), w);
    pass.build();
    std::size_t frame = 0;
    for (auto _ : state) {
        // The game's clock: dusk deepens a little every frame, so lit headlights change, and
        // the indicators turn over every twentieth frame or so.
        w.resource_mut<sky::TimeOfDay>()->time = kDusk + float(frame % 1800) / (1200.0f * 60.0f);
        w.resource_mut<eng::Time>()->advance(kLitFrame);
        // Drivers brake and let go now and then.
        vehicles::VehicleInput& in = *w.get_mut<vehicles::VehicleInput>(crowd[frame++ % crowd.size()]);
        in.throttle = -in.throttle;
        pass.run(w);
    }
    std::size_t lit = 0, bright = 0, blinking = 0;
    w.query<const eng::SpotLight&, eng::With<vehicles::Headlight>>().each(
        [&](const eng::SpotLight& l) { lit += l.intensity > 0.0f ? 1 : 0; });
    w.query<const vehicles::TailLights&>().each(
        [&](const vehicles::TailLights& t) { bright += t.shown != vehicles::kTailPlain ? 1 : 0; });
    w.query<const vehicles::Blinker&>().each([&](const vehicles::Blinker& b) { blinking += b.lit ? 1 : 0; });
    // Hazards are lit in the lit half of a beat, so some indicator must be then.
    const bool lit_half = vehicles::indicator_lit(w.resource<eng::Time>()->elapsed_secs_f64(), 2, 0);
    if (lit < kVehicles / 2 || bright == 0 || (lit_half && blinking == 0))
        state.SkipWithError("the lights did not come on");
    state.counters["lit"] = double(lit);
    state.counters["bright"] = double(bright);
    state.SetItemsProcessed(state.iterations() * kVehicles);
    state.SetLabel("90 vehicles at dusk: headlights, tail lamps and indicators, one frame");
}
BENCHMARK(BM_VehicleLights)->Unit(benchmark::kMicrosecond);

}  // namespace
