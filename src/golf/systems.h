#pragma once
// The golf module's systems, for its plugin and its tests.
#include <optional>
#include <string>

#include "camera/camera.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "golf/golf.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "site_search/site_search.h"

namespace golf {

// The windmill's sails: a kinematic body spun about the course's long axis.
eng::Entity spawn_sails(eng::Commands& commands, const GolfCourse& c, eng::Handle<eng::Mesh> mesh,
                        eng::Handle<eng::StandardMaterial> material);
void spawn_course(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::ResMut<Golf> golf, eng::Commands commands, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, site_search::Ground ground,
                  site_search::Furniture furniture, site_search::Trunks trunks,
                  std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies);
// Where G would start a round at this press (in `common::UseOffer`).
void offer_sign(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, eng::Res<Golf> golf, common::OfferedPlaces offered);
void play_round(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse,
                std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<camera::CamRig>> rig,
                eng::ResMut<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                common::UsePlaces uses,
                eng::Query<const eng::Transform&, const eng::LinearVelocity&, const eng::AngularVelocity&> balls,
                eng::ResMut<Golf> golf, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                eng::MessageWriter<common::SpawnFx> effects, eng::Local<RoundOutput> scratch);
void update_aim_line(eng::ResMut<Golf> golf, std::optional<eng::Res<camera::CamRig>> rig,
                     eng::Query<const eng::Transform&, eng::Without<AimLine>> balls,
                     eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>, eng::With<AimLine>> lines,
                     eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);
void update_golf_panel(eng::Res<Golf> golf, eng::Res<economy::Stats> stats,
                       eng::Query<eng::Mut<eng::ui::Node>, eng::With<GolfChip>> chips,
                       eng::Query<eng::Mut<eng::ui::Text>, eng::With<GolfText>> texts, eng::Local<std::string> line);
void post_map_marker(eng::ResMut<Golf> golf, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                     eng::Commands commands);
inline constexpr auto build_added_ui = attractions::build_added_ui<GolfChip, GolfText, 0.32f, 0.93f, 0.64f>;

}  // namespace golf
