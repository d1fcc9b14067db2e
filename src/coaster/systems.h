#pragma once
// The coaster's systems and the meshes and helpers they build, for the plugin and the tests.
#include <optional>
#include <string>

#include "camera/camera.h"
#include "characters/characters.h"
#include "coaster/coaster.h"
#include "common/common.h"
#include "engine/asset.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "hud/hud.h"
#include "site_search/site_search.h"
#include "terrain_parts/terrain_parts.h"

namespace coaster {

meshgen::MeshBuilder station_mesh();
meshgen::MeshBuilder train_mesh();
// The highest the track rises above its base, at least 0.
float track_height(const Track& track);
std::string ticket_prompt();
// Builds everything on `site` and fills the resource's track and train.
void build_coaster(eng::Commands& commands, Coaster& c, const Site& site, const worldgen::IslandLayout& layout,
                   eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);
void post_map_marker(eng::Commands& commands, eng::Entity panel, glm::vec3 boarding_spot);

void spawn_coaster(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                   std::optional<eng::Res<eng::PhysicsWorld>> physics,
                   site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                   std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                   site_search::Bodies bodies, eng::ResMut<Coaster> coaster,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);
void mark_coaster_on_map(eng::ResMut<Coaster> coaster, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                         eng::Commands commands);
// Where G would board the train at this press (in `common::UseOffer`).
void offer_coaster(
    eng::Res<eng::Time> time, eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> player,
    eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&> bodies,
    eng::Res<Coaster> coaster, common::OfferedPlaces offered);
void board_coaster(
    eng::Res<eng::Time> time, eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
    eng::Res<player::PlayerState> player,
    eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&> bodies,
    common::UsePlaces uses, eng::ResMut<Coaster> coaster, eng::ResMut<economy::Stats> stats, eng::Commands commands,
    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
    eng::MessageWriter<common::PlaySfx> sounds);
void ride_coaster(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
                  eng::Res<player::PlayerState> player, eng::Query<eng::Transform&> transforms,
                  eng::Query<const characters::Character&> characters, eng::ResMut<Coaster> coaster,
                  eng::ResMut<camera::CamRig> rig, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<common::PlaySfx> sounds);

}  // namespace coaster
