// Near misses: a frame of the watch over a busy road, 90 vehicles with 15 of them within 20 m
// of the player's car and 40 hits among them.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <vector>

#include "allocations.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "thrills/thrills.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int kVehicles = 90;
constexpr int kNear = 15;  // besides the player's own
constexpr int kHits = 40;

eng::Entity vehicle(eng::World& w, glm::vec3 at, glm::vec3 velocity) {
    vehicles::Vehicle v;
    v.kind = vehicles::VehicleKind::BeigeSedan;
    v.half_extents = {0.9f, 0.7f, 2.2f};
    return w.spawn(v, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}, eng::LinearVelocity{velocity});
}

void BM_NearMisses(benchmark::State& state) {
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>().init_resource<economy::Stats>();
    app.add_plugins(thrills::ThrillsPlugin{});
    eng::World& w = app.world();

    // The player's car at 30 m/s along -Z; the near ones around it in two lanes beside and
    // ahead, the rest spread down the road and across town.
    std::vector<eng::Entity> crowd{vehicle(w, glm::vec3(0.0f), {0.0f, 0.0f, -30.0f})};
    for (int i = 1; i < kVehicles; ++i) {
        const glm::vec3 at = i <= kNear ? glm::vec3(i % 2 ? 2.6f : -2.6f, 0.0f, -12.0f + 1.8f * float(i))
                                       : glm::vec3(40.0f + 13.0f * float(i % 9), 0.0f, -300.0f + 7.0f * float(i));
        crowd.push_back(vehicle(w, at, {0.0f, 0.0f, -25.0f}));
    }
    player::PlayerState player;
    player.vehicle = crowd[0];
    app.insert_resource(player);
    app.update();

    auto& hits = *w.resource_mut<eng::Messages<common::Hit>>();
    const auto frame = [&] {
        for (int i = 0; i < kHits; ++i)
            hits.write(common::Hit{crowd[std::size_t(i * 7 % kVehicles)], crowd[std::size_t((i * 13 + 5) % kVehicles)]});
        app.schedules().run(eng::Update, w);
        hits.update();
    };
    for (int i = 0; i < 8; ++i) frame();
    const std::uint64_t before = heap_allocations();
    for (auto _ : state) frame();
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(heap_allocations() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel("90 vehicles, 15 within 20 m, 40 hits: one frame");
}
BENCHMARK(BM_NearMisses)->Unit(benchmark::kMicrosecond);

}  // namespace
