#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstddef>
#include <vector>

#include "allocations.h"
#include "chatter/say.h"
#include "common/common.h"
#include "delivery/delivery.h"
#include "engine/app.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "seed_world.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Collider;
using eng::Entity;

eng::BodyDesc fixed(Collider collider, glm::vec3 at) {
    eng::BodyDesc d;
    d.kind = eng::RigidBody::Static;
    d.collider = collider;
    d.position = at;
    return d;
}

// One autopilot step of a van rolling at 6 m/s on flat ground among parked cars, its three
// look-ahead rays against a real physics world: on a clear road (0), or with a wall 6.5 m
// ahead that all three rays hit (1).
void BM_DeliveryDrive(benchmark::State& state) {
    eng::PhysicsWorld physics;
    const Entity van{1, 0};
    physics.add_body(Entity{0, 0}, fixed(Collider::cuboid(400, 1, 400), {0, -0.5f, 0}));
    eng::BodyDesc body = fixed(Collider::cuboid(2, 1.6f, 4.4f), {0, 0.8f, 0});
    body.kind = eng::RigidBody::Dynamic;
    physics.add_body(van, body);
    if (state.range(0) == 1) physics.add_body(Entity{2, 0}, fixed(Collider::cuboid(12, 3, 1), {0, 1.5f, -9.6f}));
    // Parked cars along both kerbs, clear of the lane.
    for (std::uint32_t i = 0; i < 40; ++i) {
        const float x = (i % 2 == 0 ? -6.0f : 6.0f) + (i % 4 < 2 ? 0.0f : (i % 2 == 0 ? -3.0f : 3.0f));
        physics.add_body(Entity{3 + i, 0},
                         fixed(Collider::cuboid(2, 1.5f, 4), {x, 0.75f, float(i / 4) * 6.0f - 30.0f}));
    }
    physics.step(1.0f / 60.0f, 1);

    eng::GlobalTransform at;
    at.m[3] = glm::vec4(0.0f, 0.8f, 0.0f, 1.0f);
    vehicles::VehicleInput input;
    bool arrived = false;
    for (auto _ : state) {
        arrived =
            delivery::drive_toward(input, physics, van, 1.0f, 2.2f, at, {0.0f, 0.0f, -6.0f}, 0.0f, -60.0f, 11.0f, 3.0f);
        benchmark::DoNotOptimize(input);
        benchmark::DoNotOptimize(arrived);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DeliveryDrive)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The roads a delivery can arrive on near the player's start on seed 1337's
// world.
void BM_DeliveryRoadsNear(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const glm::vec3 point = world.spawn_point;
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<delivery::RoadCandidate> near = delivery::roads_near(world.roads, point);
        found = near.size();
        benchmark::DoNotOptimize(near.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["roads"] = static_cast<double>(world.roads.size());
    state.counters["candidates"] = static_cast<double>(found);
}
BENCHMARK(BM_DeliveryRoadsNear)->Unit(benchmark::kMicrosecond);

// A town of seed 1337 in a physics world: its ground, and a box for each of its building lots,
// which the sight rays and the room tests meet as they would the town's buildings.
struct Town {
    eng::PhysicsWorld physics;
    glm::vec3 centre{0.0f};
    std::size_t lots = 0;

    Town() {
        const worldgen::IslandLayout& world = bench::world_1337().first;
        const worldgen::Town& town = world.towns.front();
        centre = {town.centre.x, worldgen::height_at(world, town.centre.x, town.centre.y), town.centre.y};
        physics.add_body(Entity{0, 0}, fixed(Collider::cuboid(4000, 1, 4000), centre - glm::vec3(0, 0.5f, 0)));
        std::uint32_t next = 1;
        for (const worldgen::Lot& lot : world.lots) {
            if (glm::length(lot.centre - glm::vec2(centre.x, centre.z)) > 300.0f) continue;
            const float h = worldgen::height_at(world, lot.centre.x, lot.centre.y);
            eng::BodyDesc d = fixed(Collider::cuboid(lot.size.x, 12, lot.size.y), {lot.centre.x, h + 6, lot.centre.y});
            d.rotation = glm::angleAxis(lot.angle, glm::vec3(0, 1, 0));
            physics.add_body(Entity{next++, 0}, d);
            ++lots;
        }
        physics.step(1.0f / 64.0f, 1);
    }
};

// One order's search for a spot from the middle of a town, sight rays and all.
void BM_DeliverySpot(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    Town town;
    const delivery::View view{town.centre + glm::vec3(0, 3.5f, 6), glm::normalize(glm::vec3(0, -0.2f, -1))};
    const eng::QueryFilter all;
    delivery::Spot spot;
    for (auto _ : state) {
        spot = delivery::find_spot(world, town.centre, view, town.physics, all);
        benchmark::DoNotOptimize(spot);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["lots"] = static_cast<double>(town.lots);
    state.counters["on_road"] = spot.road ? 1.0 : 0.0;
}
BENCHMARK(BM_DeliverySpot)->Unit(benchmark::kMicrosecond);

// One re-placement scan over every road of seed 1337, with the room tests of the samples that
// could win.
void BM_DeliveryReplace(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    Town town;
    std::optional<delivery::Replacement> found;
    for (auto _ : state) {
        found = delivery::find_replacement(world, town.centre, {0.0f, -1.0f}, {1.0f, 0.7f, 2.3f}, Entity{90000, 0},
                                           town.physics);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["roads"] = static_cast<double>(world.roads.size());
    state.counters["found"] = found ? 1.0 : 0.0;
}
BENCHMARK(BM_DeliveryReplace)->Unit(benchmark::kMicrosecond);

// A frame of the delivery's systems: two vehicles on their way along seed 1337's roads (their
// look-ahead rays against the town), one handed-over vehicle with its beam and label, and the
// chip under the HUD's column.
void BM_DeliveryFrame(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(static_cast<const worldgen::IslandLayout&>(world));
    Town town;
    app.insert_resource(std::move(town.physics));
    app.add_plugins(delivery::DeliveryPlugin{});
    eng::World& w = app.world();
    const auto at = [](glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; };

    const eng::Entity body = w.spawn(at(town.centre + glm::vec3(0, 1, 0)));
    player::PlayerState player;
    player.body = body;
    app.insert_resource(player);
    eng::Camera lens;
    lens.target_size = {1600, 900};
    w.spawn(lens, eng::Perspective{}, common::MainCamera{},
            eng::GlobalTransform{
                glm::inverse(glm::lookAt(town.centre + glm::vec3(0, 4, 6), town.centre, glm::vec3(0, 1, 0)))});
    // Far along two roads near the town, rolling toward the player.
    const std::vector<delivery::RoadCandidate> near = delivery::roads_near(world.roads, town.centre);
    for (std::size_t i = 0; i < 2 && i < near.size(); ++i) {
        const worldgen::Road& road = world.roads[near[i].road];
        const float s = std::min(near[i].along + 150.0f, road.lengths.back());
        vehicles::Vehicle v;
        v.kind = vehicles::VehicleKind::Supercar;
        v.controller = vehicles::kNonPlayer;
        v.half_extents = {1.0f, 0.6f, 2.3f};
        delivery::Delivering d;
        d.road = near[i].road;
        w.spawn(v, vehicles::VehicleInput{}, d, eng::LinearVelocity{glm::vec3(0, 0, 8)},
                at(worldgen::road_point_at(road, s).point + glm::vec3(0, 0.7f, 0)));
    }
    const eng::Entity handed = w.spawn(at(town.centre + glm::vec3(6, 0.7f, -8)));
    const eng::Entity beam = w.spawn(eng::Transform{}, eng::ChildOf{handed});
    eng::ui::ComputedNode size;
    size.layout.size = {180, 22};
    const eng::Entity label = w.spawn(eng::ui::Node{}, size, eng::Visibility{}, delivery::HighlightLabel{});
    w.insert(handed, delivery::Highlight{beam, label, 0.0f});
    w.spawn(eng::ui::Node{}, hud::HudColumn{});

    app.update();
    for (int i = 0; i < 8; ++i) app.schedules().run(eng::Update, w);
    w.get_mut<delivery::Highlight>(handed)->age = 0.0f;
    const std::uint64_t before = heap_allocations();
    for (auto _ : state) {
        app.schedules().run(eng::Update, w);
        w.get_mut<delivery::Highlight>(handed)->age = 0.0f;  // keeps it on show
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(heap_allocations() - before), benchmark::Counter::kAvgIterations);
    state.counters["delivering"] = static_cast<double>(w.resource<delivery::Inbound>()->active);
    state.SetLabel("2 deliveries on the road, 1 highlight, the chip: one frame");
}
BENCHMARK(BM_DeliveryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
