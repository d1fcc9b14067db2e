#pragma once
// The season's systems, shared between the module's files and its plugin.
#include <optional>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "halloween/halloween.h"
#include "noise/noise.h"
#include "npc/npc.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"

namespace halloween {

// Where the player's body is: the vehicle driven, else the character.
std::optional<glm::vec3> body_position(const std::optional<eng::Res<player::PlayerState>>& player,
                                       eng::Query<const eng::GlobalTransform&>& transforms);
// Counters stop at their top rather than wrap.
void bump(std::uint32_t& counter);

void spawn_decor(eng::Commands commands, eng::Res<Calendar> calendar,
                 std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<settings::Settings>> settings, std::optional<eng::Res<props::PropAssets>> props,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);
void decor_visibility(eng::Query<eng::Mut<eng::Visibility>, eng::With<Decor>, eng::Without<Bat>> decor,
                      eng::Local<std::optional<bool>> remembered);
void pumpkin_glow(std::optional<eng::Res<Halloween>> season, std::optional<eng::Res<sky::TimeOfDay>> clock,
                  eng::Res<eng::Time> time, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);
void smash_pumpkins(std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::GlobalTransform&> transforms,
                    eng::Query<const eng::LinearVelocity&> velocities, std::optional<eng::Res<common::UiFocus>> focus,
                    std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse, eng::Res<eng::RealTime> real,
                    eng::Query<Pumpkin&, const eng::Transform&, eng::Mut<eng::Visibility>> pumpkins,
                    std::optional<eng::ResMut<economy::Stats>> stats, eng::MessageWriter<common::SpawnFx> fx,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings);
void replace_pumpkins(eng::Res<eng::RealTime> real, std::optional<eng::Res<player::PlayerState>> player,
                      eng::Query<const eng::GlobalTransform&> transforms,
                      eng::Query<Pumpkin&, const eng::Transform&, eng::Mut<eng::Visibility>> pumpkins,
                      eng::Local<float> countdown);
void haunted_house(std::optional<eng::ResMut<Halloween>> season, std::optional<eng::Res<sky::TimeOfDay>> clock,
                   eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                   eng::Query<const eng::GlobalTransform&> transforms, eng::Query<HauntGhost&, eng::Transform&, eng::Without<Bat>> ghosts,
                   eng::Query<Bat&, eng::Transform&, eng::Mut<eng::Visibility>> bats,
                   std::optional<eng::ResMut<economy::Stats>> stats, eng::MessageWriter<feedback::Stamp> stamps,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Shake> shakes,
                   eng::MessageWriter<common::Notify> notices);

void dress_pedestrians(eng::Commands commands, std::optional<eng::Res<Halloween>> season,
                       std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<props::PropAssets>> props,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::Query<eng::Entity, const characters::Character&, eng::Added<npc::Pedestrian>,
                                  eng::Without<TrickOrTreater>>
                           fresh,
                       eng::Query<const eng::Children&> children,
                       eng::Query<eng::Mut<eng::Visibility>, eng::With<characters::HatSlot>> hats,
                       eng::Local<std::optional<std::array<eng::Handle<eng::Mesh>, 3>>> kept);
void trick_or_treat(eng::Commands commands, std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&> transforms, std::optional<eng::Res<sky::TimeOfDay>> clock,
                    eng::Res<eng::RealTime> real, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus,
                    eng::Query<eng::Entity, TrickOrTreater&, npc::Pedestrian&, const eng::GlobalTransform&> guests,
                    std::optional<eng::ResMut<economy::Stats>> stats, std::optional<eng::Res<props::PropAssets>> props,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::MessageWriter<npc::Say> says,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::Local<std::optional<eng::Handle<eng::Mesh>>> egg_mesh);
void fly_eggs(eng::Commands commands, eng::Res<eng::Time> time, eng::Query<eng::Entity, Egg&, eng::Transform&> eggs,
              std::optional<eng::ResMut<economy::Stats>> stats, eng::MessageWriter<common::SpawnFx> fx,
              eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices);
void ghost_cows(eng::Commands commands, std::optional<eng::Res<Halloween>> season,
                std::optional<eng::Res<sky::TimeOfDay>> clock, eng::Res<eng::Time> time,
                std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<player::PlayerState>> player,
                eng::Query<const eng::GlobalTransform&> transforms,
                eng::Query<eng::Entity, GhostCow&, eng::Transform&> cows, std::optional<eng::ResMut<economy::Stats>> stats,
                eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<economy::Earn> earnings, eng::Local<std::optional<SplitMix64>> draws);

}  // namespace halloween
