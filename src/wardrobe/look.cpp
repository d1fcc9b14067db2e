// The player's look: the wardrobe's choices with a career's uniform over them, the sync when
// play starts, the body rebuilt in place when the look changes, and the spinning beanie.
#include <glm/gtc/quaternion.hpp>

#include <mutex>
#include <source_location>

#include "characters/spawn.h"
#include "engine/physics.h"
#include "wardrobe/systems.h"

namespace wardrobe {
namespace {

// Radians the beanie's propeller turns a second of game time, so a paused game stops it.
constexpr float kPropellerSpin = 9.0f;

// The one slot the careers fill; read and written whole under its lock.
struct UniformSlot {
    std::mutex lock;
    std::optional<Uniform> uniform;
};

UniformSlot& uniform_slot() {
    static UniformSlot slot;
    return slot;
}

std::optional<Uniform> stored_uniform() {
    UniformSlot& slot = uniform_slot();
    const std::lock_guard guard(slot.lock);
    return slot.uniform;
}

}  // namespace

characters::Look own_look(const economy::Stats& stats) {
    const HatRow& hat = hat_row(stats.hat);
    return characters::Look{.skin = stats.skin,
                            .shirt = stats.shirt,
                            .trousers = stats.trousers,
                            .hat_colour = hat.colour,
                            .glasses = stats.glasses,
                            .face_piece = stats.face,
                            .back_piece = stats.back,
                            .hat = hat.style,
                            .vest = stats.hi_vis != 0};
}

characters::Look player_look(const economy::Stats& stats) {
    characters::Look look = own_look(stats);
    if (const std::optional<Uniform> u = stored_uniform()) {
        look.shirt = u->shirt;
        look.trousers = u->trousers;
        look.hat_colour = u->hat_colour;
        look.hat = u->hat;
        look.vest = u->vest;
        look.back_piece = 0;
    }
    return look;
}

void store_player_look(std::optional<Uniform> uniform) {
    UniformSlot& slot = uniform_slot();
    const std::lock_guard guard(slot.lock);
    slot.uniform = uniform;
}

void sync_look_at_start(eng::Res<economy::Stats> stats, eng::ResMut<characters::CharacterAssets> assets,
                        eng::MessageWriter<WardrobeRequest> requests, eng::ResMut<LookDirty> dirty,
                        eng::Local<bool> done) {
    if (*done) return;
    *done = true;
    assets->player_look = player_look(*stats);
    requests.write(request(RequestKind::ChooseHat, std::min<std::uint8_t>(stats->hat, HATS.size() - 1)));
    dirty->dirty = true;
}

void respawn_player_body(eng::Commands commands, eng::ResMut<LookDirty> dirty,
                         eng::ResMut<player::PlayerState> state, eng::ResMut<camera::CamRig> rig,
                         eng::Res<characters::CharacterAssets> assets,
                         eng::Query<const characters::Character&, const eng::Transform&> bodies) {
    if (!dirty->dirty) return;
    dirty->dirty = false;
    if (!state->body) return;
    const auto found = bodies.get(*state->body);
    if (!found) return;
    const auto& [character, at] = *found;
    const glm::vec3 position = at.translation;
    const float yaw = character.yaw;
    commands.entity(*state->body).despawn();
    const eng::Entity body = characters::spawn_character(commands, *assets, position, yaw, assets->player_look);
    commands.entity(body).insert(player::Player{}, eng::Name{"Player"}, eng::LinearVelocity{},
                                 player::BodyOrigin{std::source_location::current()});
    state->body = body;
    rig->mode = camera::OnFoot{body};
}

void spin_propeller(eng::Res<economy::Stats> stats, eng::Res<player::PlayerState> state, eng::Res<eng::Time> time,
                    eng::Query<const characters::Character&> characters,
                    eng::Query<const eng::ChildOf&, eng::Transform&, eng::With<characters::HatSlot>> hats) {
    if (stats->hat != kPropellerBeanie || !state->body) return;
    const characters::Character* body = characters.get(*state->body);
    if (!body) return;
    const glm::quat turn = glm::angleAxis(kPropellerSpin * time->delta_secs(), glm::vec3(0.0f, 1.0f, 0.0f));
    hats.each([&](const eng::ChildOf& parent, eng::Transform& at) {
        if (parent.parent == body->head) at.rotation = turn * at.rotation;
    });
}

}  // namespace wardrobe
