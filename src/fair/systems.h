#pragma once
// The fair's systems and the meshes and helpers they build, for the plugin and the tests.
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/asset.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "fair/fair.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "site_search/site_search.h"
#include "terrain_parts/terrain_parts.h"

namespace fair {

meshgen::MeshBuilder striker_mesh();
meshgen::MeshBuilder puck_mesh();
meshgen::MeshBuilder gallery_mesh();
meshgen::MeshBuilder tin_duck_builder();
std::string striker_prompt();
std::string gallery_prompt();
// Puts up both stalls and the puck on `site` and fills the resource.
void build_fair(eng::Commands& commands, Fair& f, const FairSite& site, eng::Assets<eng::Mesh>& meshes,
                eng::Handle<eng::StandardMaterial> material);
// The chip, hidden, under `parent`.
void build_fair_chip(eng::Commands& commands, eng::Entity parent);

void run_duck_gallery(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::MouseButton>> mouse,
                      eng::Res<camera::CamRig> rig, eng::ResMut<Fair> fair, eng::ResMut<economy::Stats> stats,
                      eng::ResMut<player::PlayerState> player, eng::Query<eng::Transform&> transforms,
                      eng::Commands commands, eng::MessageWriter<feedback::Stamp> stamps,
                      eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                      eng::MessageWriter<common::Notify> notices, eng::Local<std::vector<glm::vec3>> spots);
void spawn_fair(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                std::optional<eng::Res<eng::PhysicsWorld>> physics,
                site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                site_search::Bodies bodies,
                std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<Fair> fair,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                eng::Commands commands);
// Where G would start a stall's game at this press (in `common::UseOffer`).
void offer_stall(eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> bodies, eng::Res<Fair> fair, common::OfferedPlaces offered);
void start_fair_game(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                     eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> bodies,
                     common::UsePlaces uses, std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<Fair> fair,
                     eng::ResMut<economy::Stats> stats, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::Local<std::optional<eng::Handle<eng::Mesh>>> duck_mesh);
void run_high_striker(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::MouseButton>> mouse,
                      eng::ResMut<Fair> fair, eng::ResMut<economy::Stats> stats,
                      eng::ResMut<player::PlayerState> player, eng::Query<eng::Transform&> transforms,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Notify> notices);
void add_fair_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns);
void update_fair_chip(eng::Res<Fair> fair, eng::Res<economy::Stats> stats,
                      eng::Query<eng::Mut<eng::ui::Node>, eng::With<FairChip>> chips,
                      eng::Query<eng::Mut<eng::ui::Text>, eng::With<FairText>> texts, eng::Local<std::string> line);

}  // namespace fair
