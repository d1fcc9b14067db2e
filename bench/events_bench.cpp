// The world events: the eight meshes built at start-up; the costliest starts (raining cows, the
// big ball, the meteor) and the meteor's impact (its rock grid, voxel body and collider); and a
// frame of the event systems, idle and with a saucer's beam and a tornado's whirl over 300
// bodies, a meteor in flight and two crates.
#include <benchmark/benchmark.h>

#include <vector>

#include "frame_timing.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "events/events.h"
#include "feedback/feedback.h"
#include "glitches_state/glitches_state.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "steps.h"
#include "tasks/tasks.h"
#include "voxel/voxel.h"
#include "wind/wind.h"
#include "worldgen/layout.h"

namespace {

using bench::kPhysicsStep;

worldgen::IslandLayout flat_island(float height) {
    worldgen::IslandLayout l;
    l.grid_width = 1025;
    l.grid_rows = 1025;
    l.heights.assign(l.grid_width * l.grid_rows, height);
    l.ground_kinds.assign(l.grid_width * l.grid_rows, worldgen::GroundKind::Grass);
    return l;
}

// A playing world with what the event systems read; physics without gravity when asked.
void prepare_world(eng::App& app, bool physics) {
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>()
        .add_message<feedback::Stamp>()
        .add_message<glitches::StartHotfix>()
        .add_message<events::TriggerEvent>()
        .add_message<events::DropCrate>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<eng::Assets<wind::WindMaterial>>();
    if (physics) app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    eng::World& w = app.world();
    w.insert_resource(eng::Gravity{glm::vec3(0.0f)});
    w.insert_resource(flat_island(12.0f));
    w.init_resource<sky::Weather>();
    w.init_resource<sky::TimeOfDay>();
    w.init_resource<sky::SkyTint>();
    w.init_resource<tasks::Tasks>();
    w.init_resource<economy::Stats>();
    w.init_resource<economy::Buffs>();
    w.init_resource<common::UiFocus>();
    w.init_resource<events::MysterySchedule>();
    events::EventDirector director;
    director.countdown = 1e30f;
    director.started = 5;  // past the first: no meteor forced
    w.insert_resource(director);
    w.resource_mut<events::MysterySchedule>()->countdown = 1e30f;
    eng::Assets<eng::Mesh>& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
    eng::Assets<eng::StandardMaterial>& materials = *w.resource_mut<eng::Assets<eng::StandardMaterial>>();
    w.insert_resource(events::make_event_meshes(meshes, materials));
    w.insert_resource(voxel::make_voxel_materials(meshes, materials));
    w.insert_resource(props::make_prop_assets(meshes, materials, *w.resource_mut<eng::Assets<wind::WindMaterial>>()));
    player::PlayerState player;
    player.body = w.spawn(eng::Transform::from_xyz(0.0f, 12.0f, 0.0f));
    w.insert_resource(player);
}

void turn(eng::World& w) {
    bench::turn_messages<common::Notify, common::PlaySfx, common::SpawnFx, common::Explosion, common::GameEvent,
                         economy::Earn, feedback::Stamp, glitches::StartHotfix, events::TriggerEvent,
                         events::DropCrate>(w);
}

template <typename C>
void despawn_all(eng::World& w) {
    std::vector<eng::Entity> gone;
    w.query<eng::Entity, eng::With<C>>().each([&](eng::Entity e) { gone.push_back(e); });
    for (eng::Entity e : gone) w.despawn(e);
}

void BM_EventMeshes(benchmark::State& state) {
    for (auto _ : state) {
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        benchmark::DoNotOptimize(events::make_event_meshes(meshes, materials));
    }
    state.SetLabel("the eight meshes and six materials");
}
BENCHMARK(BM_EventMeshes)->Unit(benchmark::kMillisecond);

// 1 raining cows, 8 the big ball, 0 the meteor; 100 the meteor's impact frame.
void BM_EventStart(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    eng::App app;
    prepare_world(app, kind == 100);
    eng::World& w = app.world();
    eng::Schedule pass("events");
    if (kind == 100)
        pass.add(eng::systems<events::meteor_flight>(), w);
    else
        pass.add(eng::systems<events::start_events>(), w);
    pass.build();
    app.update();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        turn(w);
        despawn_all<props::Cow>(w);
        despawn_all<events::BigBall>(w);
        despawn_all<events::Meteor>(w);
        despawn_all<voxel::VoxelBody>(w);
        w.resource_mut<tasks::Tasks>()->tasks.clear();
        if (kind == 100) {
            w.spawn(events::Meteor{{0.0f, -140.0f, 0.0f}, {0.0f, 12.0f, 0.0f}}, eng::Transform::from_xyz(0.0f, 13.0f, 0.0f));
        } else {
            w.resource_mut<eng::Messages<events::TriggerEvent>>()->write(events::TriggerEvent{std::uint8_t(kind)});
        }
    };
    bench::time_frames(state, w, pass, prepare);
    state.SetLabel(kind == 1 ? "raining cows" : kind == 8 ? "big ball" : kind == 0 ? "meteor" : "meteor impact");
}
BENCHMARK(BM_EventStart)->Arg(1)->Arg(8)->Arg(0)->Arg(100)->ArgName("kind")->Unit(benchmark::kMicrosecond);

// 0 idle; 1 a saucer's beam and a tornado's whirl over 300 bodies, a meteor in flight and two crates.
void BM_EventFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    eng::App app;
    prepare_world(app, true);
    eng::World& w = app.world();
    eng::Entity meteor{};
    eng::Entity saucer{};
    eng::Entity tornado{};
    std::vector<eng::Entity> bodies;
    if (mode == 1) {
        events::Ufo ufo;
        ufo.centre = {0.0f, 67.0f, 0.0f};
        saucer = w.spawn(ufo, eng::Transform::from_xyz(0.0f, 67.0f, 0.0f));
        events::Tornado whirl;
        whirl.velocity = {0.0f, 0.0f, 0.0f};
        tornado = w.spawn(whirl, eng::Transform::from_xyz(100.0f, 12.0f, 0.0f));
        for (int i = 0; i < 300; ++i) {
            const bool under_saucer = i % 2 == 0;
            const glm::vec3 centre = under_saucer ? glm::vec3(0.0f, 30.0f, 0.0f) : glm::vec3(100.0f, 30.0f, 0.0f);
            const glm::vec3 at = centre + glm::vec3(float(i % 5) * 1.5f - 3.0f, float((i / 5) % 6) * 3.0f - 8.0f,
                                                    float(i / 30) * 1.2f - 5.0f);
            bodies.push_back(w.spawn(eng::Transform::from_translation(at), eng::RigidBody::Dynamic,
                                     eng::Collider::sphere(0.4f), eng::LinearVelocity{}, eng::AngularVelocity{}));
        }
        meteor = w.spawn(events::Meteor{{0.0f, -140.0f, 0.0f}, {0.0f, 12.0f, 300.0f}},
                         eng::Transform::from_xyz(0.0f, 600.0f, 300.0f));
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        for (const float x : {-200.0f, 200.0f})
            events::spawn_crate(commands, *w.resource<events::EventMeshes>(), *w.resource<worldgen::IslandLayout>(), x,
                                -200.0f, *w.resource_mut<tasks::Tasks>());
        queue.apply(w);
    }
    // Two whole frames of 1/64 s run a physics step, so the beam's and the whirl's overlaps meet the bodies.
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
    app.update();
    app.update();

    eng::Schedule pass("events");
    pass.add(eng::systems<events::event_countdown, events::start_events, events::meteor_flight, events::ufo_visit,
                          events::tornado_drift, events::crate_lifecycle, events::free_crate_countdown,
                          events::big_ball_upkeep, events::end_events, events::event_hotkey, events::drop_crates>(),
             w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        turn(w);
        if (mode == 1) {
            w.get_mut<eng::Transform>(meteor)->translation = {0.0f, 600.0f, 300.0f};
            w.get_mut<events::Ufo>(saucer)->age = 10.0f;
            w.get_mut<eng::Transform>(saucer)->translation = {0.0f, 67.0f, 0.0f};
            w.get_mut<events::Tornado>(tornado)->age = 10.0f;
            w.get_mut<eng::Transform>(tornado)->translation = {100.0f, 12.0f, 0.0f};
            for (const eng::Entity b : bodies) w.get_mut<eng::LinearVelocity>(b)->value = glm::vec3(0.0f);
        }
    };
    bench::time_frames(state, w, pass, prepare);
    // The bodies the last frame's beam and whirl reached: a figure over none would measure nothing.
    std::size_t moved = 0;
    for (const eng::Entity b : bodies)
        if (glm::length(w.get<eng::LinearVelocity>(b)->value) > 0.0f) ++moved;
    state.counters["bodies_moved"] = double(moved);
    state.SetLabel(mode == 0 ? "idle" : "beam and whirl over 300 bodies, a meteor, two crates");
}
BENCHMARK(BM_EventFrame)->Arg(0)->Arg(1)->ArgName("mode")->Unit(benchmark::kMicrosecond);

}  // namespace
