// The driving model: its pass over many vehicles alone, and a whole fixed step with the
// physics of a mixed crowd of vehicles on hilly ground.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "steps.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/drive_system.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using vehicles::VehicleKind;

using bench::kPhysicsStep;

constexpr std::array<VehicleKind, 10> kMix{VehicleKind::BeigeSedan,  VehicleKind::PickupTruck, VehicleKind::Supercar,
                                           VehicleKind::SchoolBus,   VehicleKind::MonsterTruck, VehicleKind::GoKart,
                                           VehicleKind::Tank,        VehicleKind::ShoppingCart, VehicleKind::Hatchback,
                                           VehicleKind::PoliceCruiser};

// The ground stands well above the sea, so nothing floats.
constexpr float kGround = 10.0f;

float hills(float x, float z) {
    return 3.0f * std::sin(x * 0.02f) * std::cos(z * 0.017f) + std::sin(x * 0.07f + z * 0.05f);
}

// A playing app on hilly ground stepping one fixed step a frame, with the game's physics
// set-up and the vehicle plugin's start-up done.
struct DriveApp {
    eng::App app;

    DriveApp() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kPhysicsStep;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(app);
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(vehicles::VehiclePlugin{});
        constexpr std::uint32_t n = 129;
        constexpr float size = 512.0f;
        std::vector<float> h(std::size_t(n) * n);
        for (std::uint32_t r = 0; r < n; ++r)
            for (std::uint32_t c = 0; c < n; ++c)
                h[r * n + c] =
                    hills(float(c) * size / float(n - 1) - size * 0.5f, float(r) * size / float(n - 1) - size * 0.5f);
        app.world().spawn(eng::Collider::heightfield(h, n, n, {size, 1, size}, {}, true).value(),
                          eng::RigidBody::Static, eng::Transform::from_xyz(0, kGround, 0));
        app.update();
    }

    std::vector<eng::Entity> spawn_grid(int count) {
        eng::World& w = app.world();
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        std::vector<eng::Entity> out;
        for (int i = 0; i < count; ++i) {
            const float x = float(i % 10) * 25.0f - 112.0f, z = float(i / 10) * 25.0f - 112.0f;
            const float y = kGround + hills(x, z) + 2.0f;
            out.push_back(vehicles::spawn_vehicle(
                commands, *w.resource<vehicles::VehicleModelCache>(), *w.resource_mut<eng::Assets<eng::Mesh>>(),
                *w.resource_mut<eng::Assets<eng::StandardMaterial>>(), kMix[std::size_t(i) % kMix.size()], {x, y, z},
                0.0f, std::nullopt, vehicles::kNonPlayer, std::uint64_t(i)));
        }
        queue.apply(w);
        return out;
    }

    // Drivers at part throttle, circling left and right so that they stay on the ground.
    void drive(const std::vector<eng::Entity>& crowd) {
        for (std::size_t i = 0; i < crowd.size(); ++i) {
            vehicles::VehicleInput& in = *app.world().get_mut<vehicles::VehicleInput>(crowd[i]);
            in.throttle = 0.5f;
            in.steer = i % 2 ? 0.8f : -0.8f;
        }
    }
    // How many of the crowd have a wheel on the ground.
    int grounded(const std::vector<eng::Entity>& crowd) {
        int n = 0;
        for (eng::Entity e : crowd) n += app.world().get<vehicles::Vehicle>(e)->grounded_wheels > 0 ? 1 : 0;
        return n;
    }
};

void BM_DriveModel(benchmark::State& state) {
    constexpr int kVehicles = 90;
    DriveApp d;
    const std::vector<eng::Entity> crowd = d.spawn_grid(kVehicles);
    for (int i = 0; i < 64; ++i) d.app.update();
    d.drive(crowd);
    eng::Schedule pass("drive");
    pass.add(eng::systems<vehicles::drive_vehicles>(), d.app.world());
    pass.build();
    // No physics step takes what the pass pushes; it only adds to each body's sums, which
    // never allocate.
    for (auto _ : state) pass.run(d.app.world());
    state.SetItemsProcessed(state.iterations() * kVehicles);
    state.SetLabel("90 vehicles on hills, the driving pass alone");
}
BENCHMARK(BM_DriveModel)->Unit(benchmark::kMillisecond);

// Arg: the awake props (crates) scattered between the vehicles, kept awake every step the
// way a game keeps knocking them about.
void BM_DriveVehicles(benchmark::State& state) {
    constexpr int kVehicles = 40;
    const int props = static_cast<int>(state.range(0));
    DriveApp d;
    const std::vector<eng::Entity> crowd = d.spawn_grid(kVehicles);
    eng::World& w = d.app.world();
    std::vector<eng::Entity> crates;
    for (int i = 0; i < props; ++i) {
        const float x = float(i % 20) * 12.0f - 114.0f + 6.0f, z = float(i / 20) * 24.0f - 112.0f + 12.0f;
        crates.push_back(w.spawn(eng::RigidBody::Dynamic, eng::Collider::cuboid(0.5f, 0.5f, 0.5f), eng::Mass{20.0f},
                                 eng::Transform::from_xyz(x, kGround + hills(x, z) + 1.0f, z)));
    }
    for (int i = 0; i < 64; ++i) d.app.update();
    d.drive(crowd);
    for (auto _ : state) {
        state.PauseTiming();
        for (eng::Entity c : crates) w.remove<eng::Sleeping>(c);
        state.ResumeTiming();
        d.app.update();
    }
    if (d.grounded(crowd) < kVehicles * 3 / 4) state.SkipWithError("the crowd left the ground");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(props ? "40 mixed vehicles and 200 awake crates on hills, one 64 Hz step"
                         : "40 mixed vehicles on hills, one 64 Hz step of driving and 4 physics substeps");
}
BENCHMARK(BM_DriveVehicles)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
