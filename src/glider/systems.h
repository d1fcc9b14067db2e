#pragma once
// The glider's systems, apart from the plugin so that tests and benchmarks can run each one.
#include <optional>
#include <string>

#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "glider/glider.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"

namespace glider {

// The canopy's mesh, built on the first opening.
struct CanopyMesh {
    std::optional<eng::Handle<eng::Mesh>> mesh;
};

using Keys = std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>>;
// A taker of G spends the press it acts on.
using UseKeys = std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>>;
using Focus = std::optional<eng::Res<common::UiFocus>>;
using Bodies = eng::Query<const eng::Position&, const eng::LinearVelocity&, const Gliding*>;
using Flyers = eng::Query<const eng::Position&, eng::LinearVelocity&, Gliding&, characters::Character*>;

void open_and_end(eng::Commands commands, Keys keys, Focus focus, std::optional<eng::Res<camera::CamRig>> rig,
                  eng::Res<player::PlayerState> player, eng::ResMut<economy::Stats> stats, eng::ResMut<Glider> glider,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout, Bodies bodies,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes, std::optional<eng::Res<props::PropAssets>> props,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<economy::Earn> earnings, eng::Local<CanopyMesh> canopy);
void fly(eng::Res<eng::Time> time, std::optional<eng::Res<camera::CamRig>> rig, eng::Res<player::PlayerState> player,
         Keys keys, Focus focus, std::optional<eng::Res<sky::SkyTint>> tint, std::optional<eng::Res<fires::Fires>> fires,
         eng::ResMut<Glider> glider, Flyers flyers);

void place_stand(eng::Commands commands, eng::ResMut<Glider> glider, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, std::optional<eng::Res<props::PropAssets>> props);
// Where G would be answered at the stand at this press (in `common::UseOffer`).
void offer_stand(Focus focus, eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                 eng::Res<Glider> glider, common::OfferedPlaces offered);
void buy_glider(UseKeys keys, Focus focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::Res<Glider> glider,
                eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds);

void build_glide_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns);
void update_glide_chip(eng::Res<Glider> glider, eng::Res<economy::Stats> stats,
                       eng::Query<eng::Mut<eng::ui::Node>, eng::With<GlideChip>> chips,
                       eng::Query<eng::Mut<eng::ui::Text>, eng::With<GlideText>> texts, eng::Local<std::string> line);

}  // namespace glider
