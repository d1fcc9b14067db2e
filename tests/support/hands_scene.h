#pragma once
// The player on foot in a small physics scene for the hands: a flat floor with its top at
// y = 0, the real body standing at the origin, the game's 64 Hz step with 4 substeps, the
// pointer locked to the game, and the camera rig left where each test puts it.
#include <glm/glm.hpp>

#include <optional>

#include "camera/camera.h"
#include "characters/assets.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "player/player.h"
#include "support/app.h"

namespace test {

class HandsScene : public HeadlessApp {
public:
    static constexpr eng::Duration kStep{15'625'000};  // one fixed step a frame
    static constexpr float kStepSecs = 1.0f / 64.0f;

    HandsScene() : HeadlessApp(kStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        insert_resource(economy::Stats{});
        insert_resource(camera::CamRig{});
        insert_resource(common::UiFocus{false, true});
        insert_resource(player::PlayerState{});
        add_message<items::PlaceItem>();
        // The cooldown is the input system's to count down; here the scene does it.
        add_systems(eng::Update, eng::systems<count_down_punch, player::use_hands>().chain());
        add_systems(eng::FixedUpdate, eng::systems<player::carry_held>());
        // Button edges last one frame, as the platform's input gives them.
        add_systems(eng::Last, eng::systems<clear_button_edges>());
        collect<common::Punch>();
        collect<common::PlaySfx>();
        collect<common::Notify>();
        collect<items::PlaceItem>();
        world().spawn(eng::Collider::cuboid(80, 2, 80), eng::RigidBody::Static, eng::Transform::from_xyz(0, -1, 0));
        frames(1);

        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const characters::CharacterAssets& assets = *world().resource<characters::CharacterAssets>();
        body = characters::spawn_character(commands, assets, {0.0f, 0.83f, 0.0f}, 0.0f, assets.player_look);
        commands.entity(body).insert(player::Player{});
        queue.apply(world());
        state().body = body;
        frames(8);  // the body settles on the floor
    }

    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    camera::CamRig& rig() { return *world().resource_mut<camera::CamRig>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    common::UiFocus& focus() { return *world().resource_mut<common::UiFocus>(); }
    const characters::Character& character() { return *world().get<characters::Character>(body); }

    // Where every reach is measured from.
    glm::vec3 chest() { return world().get<eng::GlobalTransform>(body)->translation() + glm::vec3(0.0f, 0.4f, 0.0f); }

    // Puts the eye `behind` metres back from the chest, looking through it along `dir`, as the
    // shoulder camera does: the ray passes the player's own body on its way.
    void look_along(glm::vec3 dir, float behind = 2.5f) {
        const glm::vec3 c = chest();
        const glm::vec3 d = glm::normalize(dir);
        rig().eye = c - behind * d;
        rig().look = c + d;
    }
    // Looks from behind the chest at a point.
    void look_at(glm::vec3 point) { look_along(point - chest()); }

    eng::Entity crate(glm::vec3 at, float mass, float size = 0.5f) {
        const eng::Entity e = world().spawn(eng::Collider::cuboid(size, size, size), eng::RigidBody::Dynamic,
                                            eng::Mass{mass}, eng::Transform::from_translation(at));
        frames(1);  // the physics has made its body
        return e;
    }
    eng::Entity wall(glm::vec3 centre, glm::vec3 size) {
        const eng::Entity e =
            world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Static, eng::Transform::from_translation(centre));
        frames(1);
        return e;
    }

    // One frame with the button going down, then it is let go.
    void click(eng::MouseButton b) {
        mouse().press(b);
        update();
        mouse().release(b);
    }
    void tap(eng::KeyCode k) {
        keys().press(k);
        update();
        keys().release(k);
    }
    void forget_messages() {
        collected<common::Punch>().clear();
        collected<common::PlaySfx>().clear();
        collected<common::Notify>().clear();
        collected<items::PlaceItem>().clear();
    }

    eng::Entity body;

private:
    static void count_down_punch(eng::Res<eng::Time> time, eng::ResMut<player::PlayerState> state) {
        state->punch_cooldown = std::max(0.0f, state->punch_cooldown - time->delta_secs());
    }
    static void clear_button_edges(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys,
                                   eng::ResMut<eng::ButtonInput<eng::MouseButton>> mouse) {
        keys->clear();
        mouse->clear();
    }
};

}  // namespace test
