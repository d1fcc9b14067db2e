#pragma once
// A small world for the chase: a town of 120 m round the origin, a physics world with no
// bodies until a test builds some, the chase's systems and every message they send kept.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "chase/chase.h"
#include "difficulty/difficulty.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "feedback/feedback.h"
#include "job_request/job_request.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace test {

// The process-wide difficulty for one test, put back to the middle setting afterwards.
struct DifficultyFor {
    explicit DifficultyFor(std::uint8_t level) { difficulty::set_level(level); }
    ~DifficultyFor() { difficulty::set_level(1); }
};

struct ChaseWorld : HeadlessApp {
    TestCharacterAssets character_assets;

    ChaseWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        add_message<npc::Say>();
        add_message<economy::Earn>();
        add_message<feedback::Stamp>();
        add_message<careers::JobRequest>();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<common::UiFocus>();
        init_resource<camera::CamRig>();
        insert_resource(character_assets.set);
        insert_resource(eng::PhysicsWorld{});
        worldgen::IslandLayout layout;
        worldgen::Town town;
        town.name = "Testby";
        town.radius = 120.0f;
        layout.towns.push_back(town);
        insert_resource(std::move(layout));
        add_plugins(chase::ChasePlugin{});
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<common::GameEvent>();
        collect<npc::Say>();
        collect<economy::Earn>();
        collect<feedback::Stamp>();
        collect<careers::JobRequest>();
    }

    static eng::GlobalTransform placed(glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }

    eng::Entity car(vehicles::VehicleKind kind, glm::vec3 at, std::uint8_t controller = vehicles::kNonPlayer) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.controller = controller;
        v.half_extents = {0.9f, 0.7f, 2.2f};
        return world().spawn(v, placed(at), eng::LinearVelocity{}, vehicles::VehicleInput{});
    }
    eng::Entity cruiser(glm::vec3 at) { return car(vehicles::VehicleKind::PoliceCruiser, at); }
    eng::Entity chasing_cruiser(glm::vec3 at) {
        const eng::Entity e = cruiser(at);
        world().insert(e, chase::Chaser::police_car());
        world().get_mut<vehicles::Vehicle>(e)->siren_on = true;
        return e;
    }
    eng::Entity person(glm::vec3 at) { return world().spawn(npc::Pedestrian{}, placed(at)); }

    // The player at the wheel of a new car.
    eng::Entity drive(vehicles::VehicleKind kind, glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f)) {
        const eng::Entity e = car(kind, at, vehicles::kPlayer);
        world().get_mut<eng::LinearVelocity>(e)->value = velocity;
        state().vehicle = e;
        state().body.reset();
        return e;
    }
    // The player on foot.
    eng::Entity walk(glm::vec3 at) {
        const eng::Entity e = world().spawn(player::Player{}, placed(at), eng::LinearVelocity{});
        state().body = e;
        state().vehicle.reset();
        return e;
    }
    void move(eng::Entity e, glm::vec3 at) { world().get_mut<eng::GlobalTransform>(e)->m = placed(at).m; }

    // A slab of solid ground (layer 1) with its centre at `at`.
    void slab(glm::vec3 at, glm::vec3 half) {
        eng::BodyDesc desc;
        desc.kind = eng::RigidBody::Static;
        desc.collider = eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z);
        desc.position = at;
        world().resource_mut<eng::PhysicsWorld>()->add_body(world().spawn(eng::Transform{}), desc);
    }

    void seconds(float s) { frames(static_cast<int>(std::lround(s / 0.016f))); }

    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    bool chasing(eng::Entity e) { return world().get<chase::Chaser>(e) != nullptr; }

    std::vector<std::string> notices(std::uint8_t kind) {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>())
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }
    template <typename E>
    std::vector<E> events() {
        std::vector<E> out;
        for (const common::GameEvent& g : collected<common::GameEvent>())
            if (const E* e = std::get_if<E>(&g)) out.push_back(*e);
        return out;
    }
};

}  // namespace test
