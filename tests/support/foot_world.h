#pragma once
// The player's body on real physics: the body the game spawns for the player, stepped at the
// game's 64 Hz with 4 substeps, among the things it walks, climbs, falls and swims through.
// One fixed step a frame, unless the frame is given.
//
// Lanes run east (+x), the way the camera faces: a 0.3 m kerb (z = -40) and a 0.5 m wall
// (z = -20) from x = 10, a 5 m ledge ending at x = 5 (z = 20), a plateau 8 m up ending at
// x = 0 in a 25° slope down to the ground (z = 60). The flat ground reaches x = 100; past it
// is the sea down to a floor at -30. Far below, the floor of a room at -300 round (0, 0).
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "player/edge.h"
#include "player/knockdown.h"
#include "player/on_foot.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "worldgen/layout.h"

namespace test {

inline constexpr float kStepSecs = 1.0f / 64.0f;
inline constexpr float kStandingHeight = 0.83f;  // the body's centre above the ground it stands on
inline constexpr float kSlopeTop = 8.0f;
inline const float kSlopeTan = std::tan(glm::radians(25.0f));

// The ground's height under x in the slope's lane.
inline float slope_surface(float x) { return x < 0.0f ? kSlopeTop : std::max(0.0f, kSlopeTop - x * kSlopeTan); }

struct FootWorld : HeadlessApp {
    explicit FootWorld(std::size_t grid_width = 1025, eng::Duration frame = eng::Duration{15'625'000})
        : HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        add_systems(eng::PostUpdate, eng::systems<entry::mark_bodies_for_interpolation>());
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(characters::CharactersPlugin{});

        insert_resource(player::PlayerState{});
        camera::CamRig rig;
        rig.yaw = -glm::half_pi<float>();  // forward is east
        insert_resource(rig);
        insert_resource(common::UiFocus{false, true});
        init_resource<economy::Stats>();
        worldgen::IslandLayout layout;
        layout.grid_width = grid_width;
        layout.spawn_point = {-40.0f, 0.0f, -70.0f};
        insert_resource(std::move(layout));
        add_systems(eng::FixedUpdate, eng::systems<player::move_on_foot>());
        add_systems(eng::Update, eng::systems<player::keep_in_world, player::roll_out>());
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<common::SpawnFx>();

        floor({0.0f, 0.0f}, 100.0f, 0.0f);
        box({20.0f, 0.15f, -40.0f}, {20.0f, 0.3f, 10.0f});  // kerb
        box({10.5f, 0.25f, -20.0f}, {1.0f, 0.5f, 10.0f});   // wall
        box({-5.0f, 2.5f, 20.0f}, {20.0f, 5.0f, 10.0f});    // ledge
        slope();
        box({200.0f, -31.0f, 0.0f}, {200.0f, 2.0f, 400.0f});  // sea floor
        box({0.0f, -301.0f, 0.0f}, {40.0f, 2.0f, 40.0f});     // a room's floor
        frames(1);
    }

    // A flat square of ground, `half` to each side of (x, z).
    void floor(glm::vec2 centre, float half, float y) {
        world().spawn(eng::Collider::heightfield(std::vector<float>(33 * 33, 0.0f), 33, 33, {2 * half, 1, 2 * half}, {},
                                                 true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(centre.x, y, centre.y));
    }
    void box(glm::vec3 centre, glm::vec3 size) {
        world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Static,
                      eng::Transform::from_translation(centre));
    }
    // The plateau and its slope as one mesh, so nothing catches at the crest.
    void slope() {
        const float bottom = kSlopeTop / kSlopeTan;
        const std::vector<glm::vec3> v{{-20, kSlopeTop, 55}, {0, kSlopeTop, 55}, {bottom, 0, 55},
                                       {-20, kSlopeTop, 65}, {0, kSlopeTop, 65}, {bottom, 0, 65}};
        const std::vector<std::uint32_t> tris{0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
        world().spawn(eng::Collider::trimesh(v, tris, true).value(), eng::RigidBody::Static, eng::Transform{});
    }

    // The player's body as the game makes it, standing at `feet`, known to the player state;
    // one frame lets the physics take it in.
    eng::Entity spawn_player(glm::vec3 feet) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const characters::CharacterAssets& assets = *world().resource<characters::CharacterAssets>();
        const eng::Entity body = characters::spawn_character(commands, assets, feet + glm::vec3(0, kStandingHeight, 0),
                                                             0.0f, assets.player_look);
        commands.entity(body).insert(player::Player{});
        queue.apply(world());
        state().body = body;
        update();
        return body;
    }
    void knock_down(glm::vec3 velocity, float duration) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        characters::push_ragdoll(commands, *state().body, velocity, duration);
        queue.apply(world());
    }

    void seconds(float s) { frames(static_cast<int>(std::lround(s * 64.0f))); }
    // One frame with Space pressed in it.
    void tap_space() {
        keys().press(eng::KeyCode::Space);
        update();
        keys().release(eng::KeyCode::Space);
        keys().clear();
    }

    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    eng::Entity body() { return *state().body; }
    glm::vec3 at() { return world().get<eng::Position>(body())->value; }
    glm::vec3 velocity() { return world().get<eng::LinearVelocity>(body())->value; }
    void place(glm::vec3 centre, glm::vec3 v = glm::vec3(0.0f)) {
        world().get_mut<eng::Position>(body())->value = centre;
        world().get_mut<eng::LinearVelocity>(body())->value = v;
    }
    const characters::Character& character() { return *world().get<characters::Character>(body()); }
    const characters::Ragdoll* ragdoll() { return world().get<characters::Ragdoll>(body()); }
    // Where the physics has the body now.
    glm::vec3 body_position() {
        const eng::PhysicsWorld& physics = *world().resource<eng::PhysicsWorld>();
        return physics.position(physics.find(body()));
    }

    int sounds(common::Sfx sound) {
        int n = 0;
        for (const common::PlaySfx& s : collected<common::PlaySfx>()) n += s.sound == sound ? 1 : 0;
        return n;
    }
    // Splashes of `count` droplets.
    int splashes(std::uint32_t count) {
        int n = 0;
        for (const common::SpawnFx& f : collected<common::SpawnFx>())
            n += f.kind == common::FxKind::Splash && f.count == count ? 1 : 0;
        return n;
    }
    int notices(const std::string& text, std::uint8_t kind) {
        int n = 0;
        for (const common::Notify& m : collected<common::Notify>()) n += m.text == text && m.kind == kind ? 1 : 0;
        return n;
    }
};

}  // namespace test
