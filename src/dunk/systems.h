#pragma once
// The dunk tank's systems, for its plugin and its tests.
#include <optional>
#include <string>

#include "camera/camera.h"
#include "cowrousel/cowrousel.h"
#include "dunk/dunk.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "fair/fair.h"
#include "fortune/fortune.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "site_search/site_search.h"

namespace dunk {

void place_tank(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<fair::Fair>> fair, std::optional<eng::Res<cowrousel::Cowrousel>> carousel,
                std::optional<eng::Res<fortune::Fortune>> teller, eng::ResMut<Dunk> dunk,
                std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                site_search::Furniture furniture, site_search::Trunks trunks,
                std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);
// Where G would be answered at the white line at this press (in `common::UseOffer`).
void offer_line(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, eng::Res<Dunk> dunk, common::OfferedPlaces offered);
void start_game(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::ResMut<Dunk> dunk,
                eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::PlaySfx> sounds, eng::Local<DunkOutput> scratch);
void throw_ball(std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse,
                std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<camera::CamRig>> rig,
                eng::ResMut<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                eng::ResMut<Dunk> dunk, eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::PlaySfx> sounds,
                std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                eng::Local<std::optional<eng::Handle<eng::Mesh>>> ball_mesh, eng::Local<DunkOutput> scratch);
void fly_ball(eng::Res<eng::Time> time, eng::ResMut<Dunk> dunk, eng::Query<eng::Mut<eng::Transform>> balls,
              eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
              eng::Local<DunkOutput> scratch);
void animate_mayor(eng::Res<eng::Time> time, eng::ResMut<Dunk> dunk, eng::Query<eng::Mut<eng::Transform>> parts);
void update_chip(eng::Res<Dunk> dunk, eng::Res<economy::Stats> stats,
                 eng::Query<eng::Mut<eng::ui::Node>, eng::With<DunkChip>> chips,
                 eng::Query<eng::Mut<eng::ui::Text>, eng::With<DunkText>> texts, eng::Local<std::string> line);
inline constexpr auto build_added_ui = attractions::build_added_ui<DunkChip, DunkText, 0.38f, 0.82f, 1.0f>;

}  // namespace dunk
