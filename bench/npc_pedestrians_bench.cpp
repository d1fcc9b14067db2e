// Pedestrians in seed 1337's first town: one frame of walking, with its rays and talk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "allocations.h"
#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "noise/noise.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "steps.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

namespace {

using bench::kPhysicsStep;

void BM_PedestrianWalk(benchmark::State& state) {
    constexpr int kPeople = 40, kCars = 8;
    const worldgen::IslandLayout layout = worldgen::generate_world(1337, 2).first;
    const worldgen::Town& town = layout.towns.front();
    const auto ground = [&](glm::vec2 p, float above) {
        return glm::vec3(p.x, worldgen::height_at(layout, p.x, p.y) + above, p.y);
    };

    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kPhysicsStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.add_plugins(eng::TransformPlugin{});
    entry::add_game_physics(app);
    app.insert_resource(worldgen::IslandLayout(layout));
    app.init_resource<npc::NpcDirector>();
    app.insert_resource(sky::TimeOfDay{0.72f, 1200.0f, 0.0f, 0});
    app.insert_resource(sky::Weather{});
    eng::World& w = app.world();

    // The player on foot in the middle of town, everybody else spread over it.
    player::PlayerState player;
    player.body = w.spawn(eng::Transform::from_translation(ground(town.centre, 0.83f)), player::Player{},
                          eng::LinearVelocity{});
    w.insert_resource(player);
    SplitMix64 rng{1337};
    for (int i = 0; i < kPeople; ++i) {
        const glm::vec2 at = npc::pick_walk_target(layout, rng, town.centre, 0.9f * town.radius);
        npc::Pedestrian p;
        p.home = town.centre;
        p.target = npc::pick_walk_target(layout, rng, town.centre, 0.9f * town.radius);
        p.roam_radius = town.radius;
        p.wander_timer = 4.0f + 8.0f * rng.next_unit();
        p.remark_cooldown = 5.0f + 15.0f * rng.next_unit();
        w.spawn(eng::Transform::from_translation(ground(at, 0.83f)), p, characters::Character{}, eng::LinearVelocity{},
                eng::RigidBody::Kinematic, eng::Collider::capsule(0.33f, 1.0f), eng::CollisionLayers{4, 0xFFFFFFFFu});
    }
    // Cars crossing town and a few waiting.
    for (int i = 0; i < kCars; ++i) {
        const glm::vec2 at = npc::pick_walk_target(layout, rng, town.centre, town.radius);
        const float angle = 6.2f * rng.next_unit();
        const glm::vec3 heading(std::cos(angle), 0.0f, std::sin(angle));
        const glm::vec3 p = ground(at, 0.8f);
        const eng::Entity car =
            w.spawn(eng::Transform::from_translation(p).looking_at(p + heading), vehicles::Vehicle{},
                    eng::LinearVelocity{(i % 2 ? 12.0f : 0.0f) * heading}, eng::RigidBody::Kinematic,
                    eng::Collider::cuboid(1.8f, 1.4f, 4.6f));
        w.insert(car, npc::TrafficAi{});
    }
    app.update();  // the bodies

    eng::Schedule pass("walk");
    pass.add(eng::systems<npc::walk_pedestrians>(), w);
    pass.build();
    const auto frame = [&] {
        w.resource_mut<eng::Messages<npc::Say>>()->update();
        pass.run(w);
    };
    for (int i = 0; i < 64; ++i) frame();  // navigation for everybody, then the kept buffers grow
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.resource_mut<eng::Messages<npc::Say>>()->update();
        const std::uint64_t before = heap_allocations();
        state.ResumeTiming();
        pass.run(w);
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["detours"] = double(w.resource<npc::NpcDirector>()->detours_found);
    state.SetItemsProcessed(state.iterations() * kPeople);
    state.SetLabel("40 pedestrians in seed 1337's first town, 8 cars, the player on foot; one frame with its rays");
}
BENCHMARK(BM_PedestrianWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
