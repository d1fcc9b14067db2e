#pragma once
// The street musicians' systems, for the plugin and for the tests that run them.
#include <optional>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "music/music.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"

namespace music {

void spawn_street_musicians(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                            std::optional<eng::Res<characters::CharacterAssets>> characters_assets,
                            std::optional<eng::Res<props::PropAssets>> prop_assets,
                            eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Local<bool> spawned);

void play_street_music(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::Query<const eng::GlobalTransform&> places,
                       eng::Query<eng::Entity, Musician&, characters::Character&, eng::LinearVelocity*,
                                  const eng::GlobalTransform&, const characters::Ragdoll*>
                           musicians,
                       eng::MessageWriter<common::HoldSfx> sounds, eng::MessageWriter<npc::Say> says,
                       eng::ResMut<common::StreetMusic> level);

// Where G would tip at this press (in `common::UseOffer`).
void offer_tip_jar(eng::Res<eng::Time> time, std::optional<eng::Res<common::UiFocus>> focus,
                   eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                   eng::Query<const TipJar&, const eng::GlobalTransform&> jars, common::OfferedPlaces offered);
void tip_street_musicians(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                          std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                          eng::Query<const eng::GlobalTransform&> places,
                          eng::Query<TipJar&, const eng::GlobalTransform&> jars, common::UsePlaces uses,
                          eng::ResMut<economy::Stats> stats,
                          eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                          eng::MessageWriter<npc::Say> says, eng::MessageWriter<feed::Post> posts);

}  // namespace music
