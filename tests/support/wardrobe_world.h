#pragma once
// A game in play for the wardrobe's tests: the character assets, the economy, the player's
// state and the camera rig, with the wardrobe's plugin and the stamps and sounds it sends kept.
#include <glm/glm.hpp>

#include <functional>
#include <vector>

#include "camera/camera.h"
#include "characters/assets.h"
#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "economy/economy.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "juice/juice.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/app.h"
#include "wardrobe/wardrobe.h"

namespace test {

struct WardrobeWorld : HeadlessApp {
    // `setup` adds what a test needs before the start-up pass (a window, the vehicle models).
    explicit WardrobeWorld(economy::Stats stats = {}, std::function<void(HeadlessApp&)> setup = {}) {
        in_state(common::AppState::Loading);
        with_shared_messages();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<camera::CamRig>();
        init_resource<player::PlayerState>();
        init_resource<sky::TimeOfDay>();
        insert_resource(std::move(stats));
        add_message<juice::Stamp>();
        add_message<eng::Removal<characters::Ragdoll>>();
        add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        add_plugins(eng::TransformPlugin{}, wardrobe::WardrobePlugin{});
        collect<juice::Stamp>();
        collect<common::PlaySfx>();
        if (setup) setup(*this);
        update();
        // In play from here, as the loading screen leaves it: the look is synced at the next frame.
        set_state(common::AppState::Playing);
        update();
    }

    // Queues `fill`'s commands and applies them at once.
    template <typename F>
    auto with_commands(F&& fill) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        auto out = fill(commands);
        queue.apply(world());
        return out;
    }

    // A player's body on foot in the current stored look.
    eng::Entity spawn_player(glm::vec3 at = {0.0f, 1.0f, 0.0f}, float yaw = 0.0f) {
        const eng::Entity body = with_commands([&](eng::Commands& c) {
            return characters::spawn_character(c, assets(), at, yaw, assets().player_look);
        });
        state().body = body;
        return body;
    }

    void send(wardrobe::WardrobeRequest r) { world().write_message(r); }

    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    camera::CamRig& rig() { return *world().resource_mut<camera::CamRig>(); }
    const characters::CharacterAssets& assets() { return *world().resource<characters::CharacterAssets>(); }
    eng::Assets<eng::StandardMaterial>& materials() {
        return *world().resource_mut<eng::Assets<eng::StandardMaterial>>();
    }

    // The hats on a character's head: (entity, mesh, material).
    struct Worn {
        eng::Entity entity;
        eng::Handle<eng::Mesh> mesh;
        eng::Handle<eng::StandardMaterial> material;
        eng::Transform at;
    };
    std::vector<Worn> hats_on(eng::Entity person) {
        std::vector<Worn> out;
        const characters::Character* c = world().get<characters::Character>(person);
        if (!c) return out;
        for (auto [e, parent, mesh, material, at] :
             world().query<eng::Entity, const eng::ChildOf&, const eng::Mesh3d&,
                           const eng::MeshMaterial3d<eng::StandardMaterial>&, const eng::Transform&,
                           eng::With<characters::HatSlot>>())
            if (parent.parent == c->head) out.push_back({e, mesh.mesh, material.material, at});
        return out;
    }
};

}  // namespace test
