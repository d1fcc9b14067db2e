#pragma once
// A small world for the encounters' systems: the plugin, a flat island, a task list, the
// people's looks, and the player's body or a bare stand-in vehicle, with what they say,
// stamp, notify and burst collected.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <utility>
#include <vector>

#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "encounters/encounters.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/placed.h"
#include "tasks/tasks.h"
#include "vehicles/vehicle.h"

namespace test {

struct EncounterWorld {
    HeadlessApp app{std::chrono::milliseconds(100)};
    TestCharacterAssets looks;
    eng::Entity body;

    // `height`: the whole island's ground.
    explicit EncounterWorld(float height = 5.0f, std::vector<worldgen::Road> roads = {}) {
        app.with_shared_messages().with_key_and_mouse_state().in_state(common::AppState::Playing);
        app.add_message<npc::Say>().add_message<feedback::Stamp>();
        app.collect<npc::Say>().collect<feedback::Stamp>().collect<common::Notify>().collect<common::SpawnFx>();
        app.collect<common::PlaySfx>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        worldgen::IslandLayout layout = flat_layout(4, 4, height);
        layout.roads = std::move(roads);
        app.insert_resource(std::move(layout));
        app.init_resource<tasks::Tasks>().init_resource<economy::Stats>();
        app.insert_resource(looks.set);
        app.add_plugins(encounters::EncountersPlugin{});
        body = app.world().spawn(placed_at({0.0f, height, 0.0f}));
        player::PlayerState p;
        p.body = body;
        app.insert_resource(std::move(p));
        state().giver_timer = state().hitch_timer = 1e9f;  // strangers only when a test asks
    }

    eng::World& world() { return app.world(); }
    encounters::EncounterState& state() { return *world().resource_mut<encounters::EncounterState>(); }
    tasks::Tasks& tasks() { return *world().resource_mut<tasks::Tasks>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    std::vector<npc::Say>& says() { return app.collected<npc::Say>(); }

    void move(eng::Entity e, glm::vec3 at, float yaw = 0.0f) { *world().get_mut<eng::GlobalTransform>(e) = placed_at(at, yaw); }

    // A vehicle as far as the encounters look at one, driven by the player.
    eng::Entity drive(vehicles::VehicleKind kind, glm::vec3 at, float yaw = 0.0f) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.half_extents = {1.0f, 0.8f, 2.2f};
        v.controller = vehicles::kPlayer;
        const eng::Entity car = world().spawn(std::move(v), placed_at(at, yaw), eng::LinearVelocity{});
        player().vehicle = car;
        player().body.reset();
        return car;
    }
    vehicles::Vehicle& vehicle(eng::Entity car) { return *world().get_mut<vehicles::Vehicle>(car); }
    void speed(eng::Entity car, glm::vec3 v) { world().get_mut<eng::LinearVelocity>(car)->value = v; }

    const tasks::Task* task(std::uint32_t id) {
        for (const tasks::Task& t : tasks().tasks)
            if (t.id == id) return &t;
        return nullptr;
    }
};

}  // namespace test
