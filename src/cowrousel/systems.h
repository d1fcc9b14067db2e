#pragma once
// The carousel's systems, for the plugin and the tests.
#include <optional>

#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "cowrousel/cowrousel.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "site_search/site_search.h"
#include "terrain_parts/terrain_parts.h"

namespace cowrousel {

void spawn_cowrousel(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<landmarks::LandmarkSites>> sites, std::optional<eng::Res<fair::Fair>> fair,
                     std::optional<eng::Res<eng::PhysicsWorld>> physics,
                     site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                     std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                     site_search::Bodies bodies,
                     std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<Cowrousel> cowrousel,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);
// Where G would board a cow at this press (in `common::UseOffer`).
void offer_cowrousel(
    eng::Res<eng::Time> time, eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> player,
    eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&> bodies,
    eng::Res<Cowrousel> cowrousel, common::OfferedPlaces offered);
void board_cowrousel(
    eng::Res<eng::Time> time, eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
    eng::Res<player::PlayerState> player,
    eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&> bodies,
    common::UsePlaces uses, eng::ResMut<Cowrousel> cowrousel, eng::ResMut<economy::Stats> stats, eng::Commands commands,
    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
    eng::MessageWriter<common::PlaySfx> sounds);
void turn_cowrousel(eng::Res<eng::Time> time, eng::ResMut<Cowrousel> cowrousel, eng::Query<eng::Transform&> transforms,
                    eng::Query<eng::Mut<eng::Mesh3d>> meshes, eng::Query<eng::Mut<eng::Visibility>> visibility);
void ride_cowrousel(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
                    eng::Res<player::PlayerState> player, eng::Query<const characters::Character&> characters,
                    eng::ResMut<Cowrousel> cowrousel, eng::ResMut<camera::CamRig> rig,
                    eng::ResMut<economy::Stats> stats, eng::Commands commands,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                    eng::MessageWriter<common::SpawnFx> effects);

}  // namespace cowrousel
