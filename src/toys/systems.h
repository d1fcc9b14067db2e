#pragma once
// The toys' per-frame systems that live beside the spawning, for the plugin to list.
#include <optional>
#include <vector>

#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "toys/toys.h"

namespace toys {

// The player's vehicle, else body, where it stands this frame.
std::optional<glm::vec3> reference_point(const std::optional<eng::Res<player::PlayerState>>& player,
                                         eng::Query<const eng::GlobalTransform&>& at);

void fuse_nearby_barrels(eng::MessageReader<common::Explosion> blasts,
                         eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<Barrel>, eng::Without<Fuse>> barrels,
                         eng::Commands commands, eng::Local<std::vector<common::Explosion>> seen);

void burn_fuses(eng::Res<eng::Time> time, eng::Query<eng::Entity, Fuse&, const eng::GlobalTransform&> fuses,
                eng::Commands commands, eng::MessageWriter<common::Explosion> blasts);

void run_fridges(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                 eng::Query<const eng::GlobalTransform&> refs,
                 eng::Query<eng::Entity, Fridge&, const eng::GlobalTransform&, eng::LinearVelocity&> fridges,
                 eng::MessageWriter<npc::Say> says);

void run_chickens(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                  eng::Query<const eng::GlobalTransform&> refs,
                  eng::Query<eng::Entity, Chicken&, eng::Transform&, eng::LinearVelocity&> chickens,
                  eng::MessageWriter<common::PlaySfx> sounds);

// What the snowman's pieces are drawn with, built when the first snowman comes apart.
struct Strikes {
    struct Entry {
        eng::Entity target;
        float strength = 0.0f;
        bool punch = false;
    };
    std::vector<Entry> entries;
    // Toys this run has already broken: a later strike on one finds it gone.
    std::vector<eng::Entity> broken;
    std::optional<std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::StandardMaterial>>> snowball;

    // Room for a pile-up's strikes from the start: the first crash into a toy asks for no memory.
    Strikes() {
        entries.reserve(32);
        broken.reserve(8);
    }
};

using StruckToys = eng::Query<eng::Entity, const Toy&, const eng::GlobalTransform&, Barrel*, Piano*, Pinata*,
                              const Melon*, const Snowman*, Fridge*, const FakeGnome*, const eng::LinearVelocity*>;

void react_to_hits(eng::Res<eng::Time> time, eng::MessageReader<common::Hit> hits,
                   eng::MessageReader<common::Punch> punches, StruckToys toys,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                   eng::MessageWriter<common::Explosion> blasts, eng::MessageWriter<economy::Earn> earnings,
                   eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                   eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says,
                   eng::Local<Strikes> strikes);

}  // namespace toys
