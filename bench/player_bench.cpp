// The player's own share of a frame: every system the player's plugin runs, with the player
// driving among a crowd of vehicles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "camera/camera.h"
#include "characters/assets.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player/player.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using vehicles::VehicleKind;

constexpr eng::Duration kFrame{16'666'667};  // 60 Hz

// A playing app with the player's plugin and what the game gives it (clock, keys, camera rig,
// economy, a flat world, the people's and the vehicles' assets), and no other module's systems,
// so that a frame is the player's work alone.
struct PlayerFrameApp {
    eng::App app;

    PlayerFrameApp() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrame));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrame;
        app.init_state(common::AppState::Loading);
        common::add_shared_messages(app);
        app.add_message<vehicles::ResetVehicle>();
        app.init_resource<eng::ButtonInput<eng::KeyCode>>().init_resource<eng::ButtonInput<eng::MouseButton>>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(camera::CamRig{}).insert_resource(common::UiFocus{}).init_resource<economy::Stats>();
        app.insert_resource(eng::PhysicsWorld{});
        app.insert_resource(flat_world());
        app.add_plugins(player::PlayerPlugin{});
        eng::Schedule assets("assets");
        assets.add(eng::systems<vehicles::build_model_cache, characters::build_character_assets>(), app.world());
        assets.build();
        assets.run(app.world());
        app.update();
    }

    // Enters play, which spawns the player and the starter truck, and places every vehicle.
    void play() {
        app.world().resource_mut<eng::NextState<common::AppState>>()->set(common::AppState::Playing);
        app.update();
        place_vehicles();
    }

    // One frame with `key` pressed in it.
    void tap(eng::KeyCode key) {
        auto& keys = *app.world().resource_mut<eng::ButtonInput<eng::KeyCode>>();
        keys.press(key);
        app.update();
        keys.release(key);
        keys.clear();
    }

    // Without the transform plugin's pass in every frame, the vehicles are placed once here.
    void place_vehicles() {
        eng::World& w = app.world();
        auto roots = w.query<const eng::Transform&, eng::GlobalTransform&, eng::With<vehicles::Vehicle>>();
        roots.each([](const eng::Transform& t, eng::GlobalTransform& g) { g.m = t.matrix(); });
    }

    static worldgen::IslandLayout flat_world() {
        worldgen::IslandLayout layout;
        layout.grid_width = layout.grid_rows = 257;
        layout.heights.assign(layout.grid_width * layout.grid_rows, 2.0f);
        layout.ground_kinds.assign(layout.heights.size(), worldgen::GroundKind::Grass);
        layout.spawn_point = {-900.0f, 2.0f, -900.0f};
        return layout;
    }

    // A grid of parked and pedestrian-driven vehicles of every kind, 12 m apart, from 20 m beyond
    // the spawn point.
    void spawn_crowd(int count) {
        eng::World& w = app.world();
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        for (int i = 0; i < count; ++i) {
            const glm::vec3 at(float(i % 20) * 12.0f - 1010.0f, 3.0f, float(i / 20) * 12.0f - 880.0f);
            vehicles::spawn_vehicle(
                commands, *w.resource<vehicles::VehicleModelCache>(), *w.resource_mut<eng::Assets<eng::Mesh>>(),
                *w.resource_mut<eng::Assets<eng::StandardMaterial>>(), static_cast<VehicleKind>(i % int(vehicles::kKindCount)),
                at, 0.0f, std::nullopt, i % 2 ? vehicles::kNonPlayer : vehicles::kNobody, std::uint64_t(i));
        }
        queue.apply(w);
    }
};

void BM_PlayerFrame(benchmark::State& state) {
    constexpr int kVehicles = 200;
    PlayerFrameApp p;
    // The crowd, and the starter truck that entering play parks beside the player.
    p.spawn_crowd(kVehicles - 1);
    p.play();
    eng::World& w = p.app.world();
    const std::optional<eng::Entity> truck = w.resource<player::PlayerState>()->last_vehicle;
    // Into the truck by its key, then throttle down and the horn held, so that it honks
    // whenever its cooldown allows.
    p.tap(eng::KeyCode::KeyF);
    auto& keys = *w.resource_mut<eng::ButtonInput<eng::KeyCode>>();
    keys.press(eng::KeyCode::KeyW);
    keys.press(eng::KeyCode::KeyH);
    p.app.update();
    keys.clear();
    const player::PlayerState& player = *w.resource<player::PlayerState>();
    if (!truck || player.vehicle != truck || player.body) {
        state.SkipWithError("the player did not get into the truck");
        return;
    }
    for (auto _ : state) p.app.update();
    if (w.get<vehicles::VehicleInput>(*truck)->throttle != 1.0f) state.SkipWithError("the player stopped driving");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one frame of the player's systems, driving among 200 vehicles");
}
BENCHMARK(BM_PlayerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
