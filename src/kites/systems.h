#pragma once
// The kites' systems, for their plugin and their tests.
#include <optional>

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "kites/kites.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"

namespace kites {

// The one kite, string and string look every launch shares.
struct KiteLooks {
    eng::Handle<eng::Mesh> kite;
    eng::Handle<eng::Mesh> string;
    eng::Handle<eng::StandardMaterial> string_look;
};

void place_stall(eng::Commands commands, eng::ResMut<Kite> kite, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);
// Where G would be answered at the stall at this press (in `common::UseOffer`).
void offer_kite_stall(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> placed, eng::Res<Kite> kite,
                      common::OfferedPlaces offered);
void buy_kite(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
              eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::Res<Kite> kite,
              eng::ResMut<economy::Stats> stats,
              eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<common::PlaySfx> sounds, eng::Local<KiteOutput> scratch);
void fly_kite(eng::Commands commands, eng::Res<eng::Time> time,
              std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
              std::optional<eng::Res<sky::Weather>> weather, std::optional<eng::Res<worldgen::IslandLayout>> layout,
              eng::ResMut<Kite> kite, eng::ResMut<economy::Stats> stats,
              eng::Query<const eng::GlobalTransform&> placed, eng::Query<eng::Mut<eng::Transform>> poses,
              std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
              eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
              eng::Local<std::optional<KiteLooks>> looks, eng::Local<FlyOutput> scratch);
// Takes the kite and its string down.
void land_kite(eng::Commands& commands, Kite& kite);
void update_chip(eng::Res<Kite> kite, eng::Res<economy::Stats> stats, eng::Res<eng::Time> time,
                 std::optional<eng::Res<sky::Weather>> weather,
                 eng::Query<eng::Mut<eng::ui::Node>, eng::With<KiteChip>> chips,
                 eng::Query<eng::Mut<eng::ui::Text>, eng::With<KiteText>> texts, eng::Local<std::string> line);
inline constexpr auto build_added_ui = attractions::build_added_ui<KiteChip, KiteText, 0.38f, 0.82f, 1.0f>;

}  // namespace kites
