// The chase at five stars: a frame of the chase's whole chain on the town of seed 1337, with
// 10 police cars on the chase, 72 traffic cars and 40 pedestrians about, and buildings in the
// way of most sight lines.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

#include "allocations.h"
#include "camera/camera.h"
#include "chase/chase.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "job_request/job_request.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int kPursuers = 10;
constexpr int kTraffic = 72;
constexpr int kPeople = 40;

eng::Entity vehicle(eng::World& w, vehicles::VehicleKind kind, glm::vec3 at, std::uint8_t controller) {
    vehicles::Vehicle v;
    v.kind = kind;
    v.controller = controller;
    v.half_extents = {0.9f, 0.7f, 2.2f};
    return w.spawn(v, bench::placed(at), eng::LinearVelocity{glm::vec3(0.0f, 0.0f, -12.0f)}, vehicles::VehicleInput{});
}

void solid_box(eng::World& w, glm::vec3 at, glm::vec3 size) {
    eng::BodyDesc desc;
    desc.kind = eng::RigidBody::Static;
    desc.collider = eng::Collider::cuboid(size.x, size.y, size.z);
    desc.position = at;
    w.resource_mut<eng::PhysicsWorld>()->add_body(w.spawn(eng::Transform{}), desc);
}

void BM_ChaseFrame(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>()
        .add_message<economy::Earn>()
        .add_message<feedback::Stamp>()
        .add_message<careers::JobRequest>();
    app.init_resource<economy::Stats>().init_resource<common::UiFocus>().init_resource<camera::CamRig>();
    app.init_resource<eng::Assets<eng::Image>>();
    app.insert_resource(layout);
    app.insert_resource(eng::PhysicsWorld{});
    app.add_plugins(chase::ChasePlugin{});
    eng::World& w = app.world();

    const glm::vec2 c = layout.towns.empty() ? glm::vec2(0.0f) : layout.towns[0].centre;
    const glm::vec3 centre(c.x, 0.0f, c.y);
    solid_box(w, centre - glm::vec3(0.0f, 0.5f, 0.0f), {600.0f, 1.0f, 600.0f});  // the ground
    // A ring of blocks 25 m out: every police car but the last looks at a wall.
    for (int i = 0; i < 16; ++i) {
        const float a = float(i) * 0.3927f;
        solid_box(w, centre + glm::vec3(25.0f * std::cos(a), 6.0f, 25.0f * std::sin(a)), {9.0f, 12.0f, 9.0f});
    }
    const eng::Entity mine = vehicle(w, vehicles::VehicleKind::Supercar, centre, vehicles::kPlayer);
    player::PlayerState player;
    player.vehicle = mine;
    app.insert_resource(player);
    for (int i = 0; i < kPursuers; ++i) {
        const float a = float(i) * 0.3927f + 0.05f;
        const float r = i + 1 == kPursuers ? 20.0f : 45.0f + 6.0f * float(i);
        const eng::Entity e = vehicle(w, vehicles::VehicleKind::PoliceCruiser,
                                      centre + glm::vec3(r * std::cos(a), 0.5f, r * std::sin(a)), vehicles::kNonPlayer);
        w.insert(e, chase::Chaser::police_car());
    }
    std::vector<eng::Entity> traffic;
    for (int i = 0; i < kTraffic; ++i) {
        const glm::vec3 at = centre + glm::vec3(-300.0f + 8.3f * float(i), 0.5f, 60.0f + 5.0f * float(i % 7));
        traffic.push_back(vehicle(w, i % 9 == 0 ? vehicles::VehicleKind::PoliceCruiser : vehicles::VehicleKind::BeigeSedan,
                                  at, vehicles::kNonPlayer));
    }
    for (int i = 0; i < kPeople; ++i)
        w.spawn(npc::Pedestrian{}, bench::placed(centre + glm::vec3(-100.0f + 5.0f * float(i), 0.0f, -40.0f)));

    auto& hits = *w.resource_mut<eng::Messages<common::Hit>>();
    const auto frame = [&] {
        // Five stars, a young chase: every frame the same work.
        chase::Wanted& wanted = *w.resource_mut<chase::Wanted>();
        wanted.stars = 5.5f;
        wanted.chase_time = 10.0f;
        wanted.unseen = 0.0f;
        // Traffic bumping into traffic: read, and not the player's doing.
        for (int i = 0; i < 4; ++i)
            hits.write(common::Hit{traffic[std::size_t(i * 5)], traffic[std::size_t(i * 5 + 1)], centre, {}, 9.0f});
        app.update();
    };
    for (int i = 0; i < 8; ++i) frame();
    const std::uint64_t before = heap_allocations();
    for (auto _ : state) frame();
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(heap_allocations() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel("5 stars, 10 pursuers, 72 cars, 40 people: one frame");
}
BENCHMARK(BM_ChaseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
