// Vehicle toys: one frame of the three toy systems with twelve sirens going, either in the
// fire truck spraying at a crate or in the ice-cream van honking among forty pedestrians.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdint>

#include "allocations.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "frame_timing.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicle_toys/vehicle_toys.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int kSirens = 12;
constexpr int kPedestrians = 40;

eng::Entity toy_vehicle(eng::World& w, vehicles::VehicleKind kind, glm::vec3 at, bool siren) {
    vehicles::Vehicle v;
    v.kind = kind;
    v.half_extents = {1.2f, 1.4f, 4.5f};
    v.siren_on = siren;
    const eng::Entity e = w.spawn(v, eng::Transform::from_translation(at), eng::LinearVelocity{});
    if (siren)
        for (const bool blue : {false, true}) w.spawn(vehicles::SirenLamp{e, blue}, eng::Visibility{});
    return e;
}

using bench::turn_messages;

// state.range(0): 0 in the fire truck with the cannon on, 1 in the van honking every frame.
void BM_VehicleToys(benchmark::State& state) {
    const bool van = state.range(0) == 1;
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>();
    app.init_resource<eng::ButtonInput<eng::MouseButton>>().init_resource<common::UiFocus>();
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.add_plugins(vehicle_toys::VehicleToysPlugin{});
    eng::World& w = app.world();

    for (int i = 0; i < kSirens; ++i)
        toy_vehicle(w, vehicles::VehicleKind::PoliceCruiser, glm::vec3(30.0f * float(i), 0.0f, 200.0f), true);
    const eng::Entity mine =
        toy_vehicle(w, van ? vehicles::VehicleKind::IceCreamVan : vehicles::VehicleKind::FireTruck, glm::vec3(0.0f), false);
    w.spawn(eng::Collider::cuboid(1.0f, 1.0f, 1.0f), eng::RigidBody::Dynamic, eng::GravityScale{0.0f},
            eng::Transform::from_xyz(0.0f, 2.0f, -15.0f));
    // Spread over 40 m around the van, a few of them at its counter.
    for (int i = 0; i < kPedestrians; ++i) {
        const float a = float(i) * 2.4f, r = 2.0f + float(i);
        npc::Pedestrian p;
        w.spawn(p, eng::Transform::from_xyz(r * std::cos(a), 0.0f, r * std::sin(a)));
    }
    player::PlayerState player;
    player.vehicle = mine;
    app.insert_resource(player);
    w.resource_mut<eng::ButtonInput<eng::MouseButton>>()->press(eng::MouseButton::Right);
    for (int i = 0; i < 3; ++i) app.update();  // bodies into the physics world, transforms out

    const auto frame = [&] {
        if (van) w.resource_mut<eng::Messages<common::GameEvent>>()->write(common::event::Honk{glm::vec3(0.0f), true});
        app.schedules().run(eng::Update, w);
        turn_messages<common::GameEvent>(w);
        turn_messages<common::HoldSfx>(w);
        turn_messages<common::PlaySfx>(w);
        turn_messages<common::SpawnFx>(w);
        turn_messages<npc::Say>(w);
        turn_messages<economy::Earn>(w);
    };
    for (int i = 0; i < 8; ++i) frame();
    const std::uint64_t before = heap_allocations();
    for (auto _ : state) frame();
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(heap_allocations() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(van ? "12 sirens, the van honking among 40 pedestrians: one frame"
                       : "12 sirens, the fire truck's jet on a crate: one frame");
}
BENCHMARK(BM_VehicleToys)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
