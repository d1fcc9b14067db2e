#pragma once
// The trampolines' systems, for their plugin and their tests.
#include <optional>

#include "characters/characters.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "garden/garden.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "site_search/site_search.h"
#include "terrain_parts/terrain_parts.h"
#include "trampolines/trampolines.h"

namespace trampolines {

void spawn_trampolines(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       std::optional<eng::Res<garden::Garden>> garden, eng::ResMut<Trampolines> tramps,
                       std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                       std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                       site_search::Bodies bodies,
                       std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);
void post_map_marker(eng::ResMut<Trampolines> tramps, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                     eng::Commands commands);
// Space's press time, read every frame so a press between fixed steps still counts.
void note_jump(eng::Res<eng::VirtualTime> time, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
               eng::ResMut<Trampolines> tramps);
// The landing test, in the fixed step ahead of the player's own: a fast fall crosses the
// mat's window between two frames at low frame rates, but never between two fixed steps.
void bounce(eng::Res<eng::VirtualTime> time, eng::ResMut<player::PlayerState> player,
            eng::Query<const eng::Position&, eng::Mut<eng::LinearVelocity>> bodies, eng::ResMut<Trampolines> tramps,
            eng::ResMut<economy::Stats> stats, eng::MessageWriter<feedback::Stamp> stamps,
            eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
            eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
            eng::Local<BounceOutput> scratch);
void flip(eng::Res<eng::Time> time, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
          eng::Res<player::PlayerState> player, eng::Query<eng::Mut<characters::Character>> characters,
          eng::ResMut<Trampolines> tramps, eng::MessageWriter<common::PlaySfx> sounds);
void mat_springs(eng::Res<eng::Time> time, eng::ResMut<Trampolines> tramps,
                 eng::Query<eng::Mut<eng::Transform>> mats);

}  // namespace trampolines
