// The police's escalation and the paint shops: one frame of the five police systems at five
// stars, one frame of the repaint and the attendants, and building seed 1337's stations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "frame_timing.h"
#include "characters/characters.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "noise/noise.h"
#include "npc/npc.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police/police.h"
#include "police_state/police_state.h"
#include "props/props.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "spray/spray.h"
#include "spray/systems.h"
#include "steps.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace {

using bench::time_frames;
using bench::turn_messages;

using bench::kPhysicsStep;

// Five stars, both helicopters up, two roadblock cars waiting far ahead, a strip under the
// player's car, 8 officers and 90 vehicles about; the ground is a physics slab so that the
// helicopter's sight and cover rays hit something real.
void BM_PoliceFrame(benchmark::State& state) {
    constexpr int kVehicles = 90, kOfficers = 8;
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.add_message<feedback::Stamp>();
    eng::World& w = app.world();
    chase::Wanted wanted;
    wanted.stars = 5.5f;
    wanted.chase_time = 100.0f;
    wanted.stopped = 2.0f;
    w.insert_resource(wanted);
    w.init_resource<police::PoliceDesk>();
    w.insert_resource(worldgen::IslandLayout{});
    w.init_resource<eng::Assets<eng::Mesh>>();
    w.init_resource<props::PropAssets>();
    sky::TimeOfDay night;
    night.time = 0.9f;
    w.insert_resource(night);
    w.init_resource<sky::Weather>();
    w.init_resource<sky::SkyTint>();
    eng::PhysicsWorld physics;
    eng::BodyDesc ground;
    ground.kind = eng::RigidBody::Static;
    ground.collider = eng::Collider::cuboid(2000.0f, 1.0f, 2000.0f);
    ground.position = {0.0f, -0.5f, 0.0f};
    physics.add_body(w.spawn(eng::Transform{}), ground);
    w.insert_resource(std::move(physics));

    SplitMix64 rng{90210};
    const auto scatter = [&](float radius) {
        const float a = 6.2831853f * rng.next_unit(), r = radius * std::sqrt(rng.next_unit());
        return glm::vec3(r * std::cos(a), 0.0f, r * std::sin(a));
    };
    for (int i = 0; i < kVehicles; ++i) {
        vehicles::Vehicle v;
        v.half_extents = {0.9f, 0.7f, 2.2f};
        v.controller = vehicles::kNonPlayer;
        v.kind = i % 9 == 0 ? vehicles::VehicleKind::PoliceCruiser : vehicles::VehicleKind::BeigeSedan;
        const eng::Entity e = w.spawn(eng::Transform::from_translation(scatter(300.0f)), v, vehicles::VehicleInput{},
                                      eng::LinearVelocity{{14.0f, 0.0f, 0.0f}}, npc::TrafficAi{});
        if (i % 9 == 0) w.insert(e, chase::Chaser::police_car());
    }
    for (int i = 0; i < 2; ++i) {
        vehicles::Vehicle v;
        v.kind = vehicles::VehicleKind::PoliceCruiser;
        v.controller = vehicles::kNonPlayer;
        npc::TrafficAi ai;
        ai.halted = true;
        w.spawn(eng::Transform::from_xyz(190.0f, 0.0f, float(i) * 4.0f), v, ai, police::Roadblock{45.0f},
                eng::LinearVelocity{});
    }
    for (int i = 0; i < kOfficers; ++i) {
        police::Officer o;
        w.spawn(eng::Transform::from_translation(glm::vec3(-80.0f, 0.0f, 0.0f) + scatter(10.0f)), o, npc::Pedestrian{});
    }
    police::SpikeStrip strip;
    strip.axis = {0.0f, 0.0f, 1.0f};
    strip.along = {1.0f, 0.0f, 0.0f};
    strip.half_length = 3.7f;
    // Across the front wheels' line, so that two tyres go flat every frame.
    const eng::Entity strip_entity = w.spawn(strip, eng::Transform::from_xyz(0.8f, 0.0f, 0.0f));
    vehicles::Vehicle mine;
    mine.controller = vehicles::kPlayer;
    for (const glm::vec3 m : {glm::vec3(-0.8f, -0.3f, -1.3f), glm::vec3(0.8f, -0.3f, -1.3f),
                              glm::vec3(-0.8f, -0.3f, 1.3f), glm::vec3(0.8f, -0.3f, 1.3f)}) {
        vehicles::WheelState wheel;
        wheel.mount = m;
        mine.wheels.push_back(wheel);
    }
    player::PlayerState player;
    player.vehicle = w.spawn(eng::Transform::from_xyz(0, 0.5f, 0), mine, eng::LinearVelocity{{5.0f, 0.0f, 0.0f}});
    w.insert_resource(player);

    eng::Schedule pass("police");
    pass.add(eng::systems<police::deploy_officers, police::place_roadblocks, police::puncture_tyres,
                          police::fly_police_helicopter, police::fly_news_helicopter>(),
             w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        turn_messages<npc::Say, feedback::Stamp, common::PlaySfx, common::HoldSfx, common::Notify>(w);
        w.resource_mut<police::PoliceDesk>()->roadblock_cooldown = 10.0f;
        w.query<police::Roadblock&>().each([](police::Roadblock& r) { r.time_left = 45.0f; });
        w.get_mut<police::SpikeStrip>(strip_entity)->life = 40.0f;
        for (vehicles::WheelState& wheel : w.get_mut<vehicles::Vehicle>(*player.vehicle)->wheels)
            wheel.tyre_burst = false;
        w.query<police::PoliceHeli&>().each([](police::PoliceHeli& h) {
            h.blind_pause = 0.0f;
            h.watch_timer = 100.0f;
        });
    };
    time_frames(state, w, pass, prepare);
    state.counters["helicopters"] = double(w.query<police::PoliceHeli&>().count() + w.query<police::NewsHeli&>().count());
    state.SetLabel("5 stars, both helicopters, 2 roadblock cars, a strip, 8 officers, 90 vehicles");
}
BENCHMARK(BM_PoliceFrame)->Unit(benchmark::kMicrosecond);

// 40 stations, the player wanted and stopped under the first one's canopy with ten pursuers
// about (one close enough to spoil it), and the forty attendants calling.
void BM_RepaintFrame(benchmark::State& state) {
    constexpr int kStations = 40, kPursuers = 10;
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.add_message<feedback::Stamp>();
    app.add_message<vehicles::RepairVehicle>();
    eng::World& w = app.world();
    chase::Wanted wanted;
    wanted.stars = 3.0f;
    w.insert_resource(wanted);
    w.init_resource<economy::Stats>();
    w.init_resource<spray::Escape>();
    spray::Stations stations;
    voxel::VoxelGrid grid = voxel::VoxelGrid::sized(16, 9, 16);
    voxel::fill_box(grid, 0, 6, 0, 15, 6, 9, 15);
    for (int i = 0; i < kStations; ++i) {
        spray::Station s;
        s.width = 16;
        s.depth = 16;
        s.transform.translation = {float(i % 8) * 150.0f, 0.0f, float(i / 8) * 150.0f};
        s.front = s.transform.translation + glm::vec3(0.0f, 0.0f, -3.0f);
        voxel::VoxelBody body;
        body.grid = grid;
        s.body = w.spawn(body, eng::Transform::from_translation(s.transform.translation));
        spray::Attendant a;
        a.home = s.transform.translation + glm::vec3(-6.5f, 0.0f, 1.5f);
        a.look_at = a.home + glm::vec3(1.5f, 0.0f, -5.0f);
        s.attendant = w.spawn(a, eng::Transform::from_translation(a.home + glm::vec3(0.3f, 0.0f, 0.0f)),
                              eng::LinearVelocity{}, characters::Character{});
        stations.list.push_back(s);
    }
    stations.built = true;
    w.insert_resource(std::move(stations));
    for (int i = 0; i < kPursuers; ++i) {
        vehicles::Vehicle v;
        v.kind = vehicles::VehicleKind::PoliceCruiser;
        w.spawn(v, chase::Chaser::police_car(), eng::Transform::from_xyz(60.0f + 20.0f * float(i), 0.0f, 0.0f));
    }
    vehicles::Vehicle mine;
    player::PlayerState player;
    player.vehicle = w.spawn(mine, eng::Transform::from_xyz(450.0f, 0.5f, -3.0f), eng::LinearVelocity{});
    w.insert_resource(player);
    // One more pursuer 5 m off the stop (at the fourth station): the repaint is refused every
    // frame, after the full search.
    w.spawn(vehicles::Vehicle{}, chase::Chaser::police_car(), eng::Transform::from_xyz(445.0f, 0.0f, -3.0f));

    eng::Schedule pass("paint");
    pass.add(eng::systems<spray::repaint_at_station, spray::attendant_calls>(), w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        turn_messages<npc::Say, feedback::Stamp, common::PlaySfx, common::Notify, common::SpawnFx, common::GameEvent,
                      vehicles::RepairVehicle>(w);
    };
    time_frames(state, w, pass, prepare);
    state.SetLabel("40 stations and attendants, 10 pursuers");
}
BENCHMARK(BM_RepaintFrame)->Unit(benchmark::kMicrosecond);

// Seed 1337's gas stations recorded and dressed: signs, lights and attendants, commands applied.
void BM_PaintShops(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    std::size_t stations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<eng::App>();
        app->init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app->add_plugins(characters::CharactersPlugin{});
        app->update();
        eng::World& w = app->world();
        w.insert_resource(layout);
        w.init_resource<voxel::VoxelMaterials>();
        w.init_resource<spray::Stations>();
        for (const worldgen::Lot& lot : layout.lots) {
            if (lot.kind != worldgen::BuildingKind::GasStation) continue;
            const spray::Station s = spray::station_of(layout, lot);
            voxel::VoxelBody body;
            body.name = "Gas Station";
            w.spawn(body, eng::Transform::from_translation(s.transform.translation).with_rotation(s.transform.rotation));
        }
        eng::Schedule build("build");
        build.add(eng::systems<spray::spawn_paint_shops>(), w);
        build.build();
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        state.ResumeTiming();
        build.run(w);
        state.PauseTiming();
        stations = w.resource<spray::Stations>()->list.size();
        app.reset();
        state.ResumeTiming();
    }
    state.counters["stations"] = double(stations);
    state.SetLabel("seed 1337's gas stations");
}
// Each round copies the whole layout into a fresh world, outside the timing: a few rounds do.
BENCHMARK(BM_PaintShops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

namespace {

// The helicopter's damage in a frame of three blasts, one near enough to hurt, with 90 bodies
// about it in the physics world, six of them resting against it.
void BM_HeliDamage(benchmark::State& state) {
    constexpr int kBodies = 90, kTouching = 6;
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.add_message<feedback::Stamp>();
    app.add_message<common::Shake>();
    eng::World& w = app.world();
    w.init_resource<chase::Wanted>();
    w.init_resource<economy::Stats>();
    const glm::vec3 at{0.0f, 40.0f, 0.0f};
    police::PoliceHeli heli;
    heli.hit_points = 1e9f;
    const eng::Entity heli_entity = w.spawn(heli, eng::Transform::from_translation(at));
    eng::PhysicsWorld physics;
    SplitMix64 rng{4242};
    for (int i = 0; i < kBodies; ++i) {
        const float a = 6.2831853f * rng.next_unit();
        const float r = i < kTouching ? 2.5f : 8.0f + 40.0f * rng.next_unit();
        eng::BodyDesc d;
        d.kind = eng::RigidBody::Dynamic;
        d.collider = eng::Collider::cuboid(1.0f, 1.0f, 1.0f);
        d.position = at + glm::vec3(r * std::cos(a), 0.0f, r * std::sin(a));
        physics.add_body(w.spawn(eng::RigidBody::Dynamic, eng::LinearVelocity{{1.0f, 0.0f, 0.0f}}), d);
    }
    w.insert_resource(std::move(physics));
    eng::Schedule pass("heli damage");
    pass.add(eng::systems<police::hit_police_helicopter>(), w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        turn_messages<common::Explosion, common::Notify, common::SpawnFx, common::PlaySfx, common::Shake>(w);
        auto& blasts = *w.resource_mut<eng::Messages<common::Explosion>>();
        blasts.write({at + glm::vec3(6.0f, 0.0f, 0.0f), 2.0f, 1.0f, true});
        blasts.write({at + glm::vec3(80.0f, 0.0f, 0.0f), 7.5f, 1.4f, true});
        blasts.write({at + glm::vec3(0.0f, -40.0f, 90.0f), 9.0f, 1.3f, false});
        w.get_mut<police::PoliceHeli>(heli_entity)->hits.clear();
    };
    time_frames(state, w, pass, prepare);
    state.SetLabel("3 explosions, a sphere query among 90 bodies, 6 touching");
}
BENCHMARK(BM_HeliDamage)->Unit(benchmark::kMicrosecond);

}  // namespace
