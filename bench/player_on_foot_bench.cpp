// One fixed step of the player on foot, on the real ground of seed 1337 where play begins,
// with the truck parked beside the player.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include "camera/camera.h"
#include "characters/characters.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "player/on_foot.h"
#include "player_state/player_state.h"
#include "steps.h"
#include "terrain/colliders.h"
#include "terrain/terrain.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"
#include "worldgen/worldgen.h"

namespace {

using bench::kPhysicsStep;
constexpr float kCentreAboveFeet = 0.83f;

const worldgen::IslandLayout& world_1337() {
    static const worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    return world;
}

// A playing app stepping one fixed step a frame with the game's physics set-up, on the ground
// chunks round the spawn point, with the player standing there and the truck beside.
struct SpawnApp {
    eng::App app;
    eng::Entity body;

    SpawnApp() {
        const worldgen::IslandLayout& layout = world_1337();
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kPhysicsStep;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(app);
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(characters::CharactersPlugin{}, vehicles::VehiclePlugin{});
        app.insert_resource(layout);
        app.insert_resource(player::PlayerState{});
        camera::CamRig rig;
        rig.yaw = layout.spawn_yaw;
        app.insert_resource(rig);
        app.init_resource<economy::Stats>();
        app.add_systems(eng::FixedUpdate, eng::systems<player::move_on_foot>());
        app.update();

        eng::World& w = app.world();
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        const glm::vec3 spawn = layout.spawn_point;
        const auto chunk_of = [](float v) {
            return static_cast<std::uint64_t>(std::floor((v + 1024.0f) / terrain::chunk_size));
        };
        const std::uint64_t cx = chunk_of(spawn.x), cz = chunk_of(spawn.z);
        for (std::uint64_t z = cz - 1; z <= cz + 1; ++z)
            for (std::uint64_t x = cx - 1; x <= cx + 1; ++x)
                terrain::spawn_chunk_collider(commands, x, z, terrain::chunk_heightfield(layout, x, z).value());
        const float ground = worldgen::height_at(layout, spawn.x, spawn.z);
        const characters::CharacterAssets& assets = *w.resource<characters::CharacterAssets>();
        body = characters::spawn_character(commands, assets, {spawn.x, ground + kCentreAboveFeet, spawn.z},
                                           layout.spawn_yaw, assets.player_look);
        commands.entity(body).insert(player::Player{});
        // Parked 3 m to the player's right.
        const glm::vec3 right(std::cos(layout.spawn_yaw), 0.0f, -std::sin(layout.spawn_yaw));
        const glm::vec3 truck = spawn + 3.0f * right;
        vehicles::spawn_vehicle(commands, *w.resource<vehicles::VehicleModelCache>(),
                                *w.resource_mut<eng::Assets<eng::Mesh>>(),
                                *w.resource_mut<eng::Assets<eng::StandardMaterial>>(), vehicles::VehicleKind::PickupTruck,
                                {truck.x, worldgen::height_at(layout, truck.x, truck.z) + 1.5f, truck.z},
                                layout.spawn_yaw, std::nullopt, vehicles::kNobody, 1);
        queue.apply(w);
        w.resource_mut<player::PlayerState>()->body = body;
        for (int i = 0; i < 128; ++i) app.update();
    }
};

// Running forward, so that the step-up looks ahead as well as down. Arg 0: on the ground
// (one probe hits, the snap ray, one look for a step); 1: a hand above it, as off a kerb
// (all five probes miss before the snap ray finds the ground).
void BM_PlayerMoveOnFoot(benchmark::State& state) {
    SpawnApp s;
    eng::World& w = s.app.world();
    if (state.range(0) == 1) w.get_mut<eng::Position>(s.body)->value.y += 0.3f;
    player::PlayerState& player = *w.resource_mut<player::PlayerState>();
    player.move_input = {0.0f, 1.0f};
    player.sprint = true;
    eng::Schedule pass("on foot");
    pass.add(eng::systems<player::move_on_foot>(), w);
    pass.build();
    // No physics step follows: the body stays where it is and each step sees the same ground.
    for (auto _ : state) pass.run(w);
    if (!w.get<characters::Character>(s.body)->grounded || w.resource<player::PlayerState>()->air_time != 0.0f)
        state.SkipWithError("the player is not on the ground");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "one fixed step a hand above the ground at the spawn point of seed 1337"
                                  : "one fixed step at the spawn point of seed 1337, the truck beside");
}
BENCHMARK(BM_PlayerMoveOnFoot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
