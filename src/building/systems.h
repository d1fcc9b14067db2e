#pragma once
// Build mode's systems, declared for the plugin and for tests that run them in a small app.
#include <optional>
#include <vector>

#include "building/building.h"
#include "characters/characters.h"
#include "camera/camera.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "hud/hud.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "menu_state/menu_state.h"
#include "props/props.h"
#include "say/say.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "save/save.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace building {

// On the translucent house that shows where the next one goes.
struct HouseGhost {};

// The overlap query's answers, kept between frames.
struct OverlapScratch {
    std::vector<eng::OverlapHit> hits;
};

using KeyInput = std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>>;
// A taker of G spends the press it acts on.
using UseKeys = std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>>;
using MouseInput = std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>>;
using Focus = std::optional<eng::Res<common::UiFocus>>;
using Ghosts = eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Mesh3d>,
                          eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>, eng::With<HouseGhost>>;

void setup_build_mode(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

void build_mode(eng::Commands commands, KeyInput keys, MouseInput mouse, Focus focus, eng::Res<camera::CamRig> rig,
                eng::ResMut<player::PlayerState> player, eng::ResMut<economy::Stats> stats,
                eng::Res<worldgen::IslandLayout> layout, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                eng::Res<BuildAssets> assets, std::optional<eng::Res<characters::CharacterAssets>> characters,
                eng::ResMut<BuiltHouses> built, eng::ResMut<BuildMode> mode, eng::Local<OverlapScratch> scratch,
                eng::Query<const eng::GlobalTransform&> bodies, Ghosts ghosts,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageReader<menu::BuildHouseRequest> asked);

void press_build_buttons(
    eng::ResMut<BuildMode> mode,
    eng::Query<const BuildCard&, const eng::ui::Interaction&, eng::Changed<eng::ui::Interaction>> cards,
    eng::Query<const BuildButton&, const eng::ui::Interaction&, eng::Changed<eng::ui::Interaction>> buttons,
    eng::MessageWriter<common::PlaySfx> sounds);

// The panel's status line for the chosen design and what the player has.
std::string panel_status(const BuildMode& mode, const economy::Stats& stats);

void update_build_panel(
    eng::Commands commands, eng::Res<BuildMode> mode, eng::Res<economy::Stats> stats, eng::Res<eng::Time> time,
    eng::Query<eng::Mut<eng::ui::Node>, eng::With<BuildPanel>> panels,
    eng::Query<eng::Mut<eng::ui::Text>, eng::With<BuildText>> status,
    eng::Query<eng::Entity, const BuildCard&, const eng::ui::Interaction&, eng::Mut<eng::ui::BorderColor>,
               eng::Mut<eng::ui::BackgroundColor>, eng::ui::UiTransform*, eng::Without<BuildButton>>
        cards,
    eng::Query<const CardCost&, eng::Mut<eng::ui::TextColor>> costs,
    eng::Query<eng::Entity, const BuildButton&, const eng::ui::Interaction&, eng::ui::UiTransform*, eng::Without<BuildCard>> buttons,
    std::optional<eng::ResMut<hud::HudState>> hud);

// The shared vertex-colour material, when the props have made it.
using VcMaterial = std::optional<eng::Res<props::PropAssets>>;

void advance_construction(
    eng::Commands commands, eng::Res<eng::Time> time, VcMaterial shared, eng::ResMut<economy::Stats> stats,
    eng::ResMut<BuiltHouses> built, eng::Query<eng::Entity, eng::With<UsesVc>> recolour,
    eng::Query<eng::Entity, Construction&, eng::Mut<eng::Transform>> houses,
    eng::Query<npc::Pedestrian&, characters::Character&, const eng::GlobalTransform&> crew,
    eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
    eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
    eng::MessageWriter<common::GameEvent> events);

void rebuild_saved_houses(eng::Commands commands, std::optional<eng::Res<save::LoadedSave>> loaded,
                          eng::Res<worldgen::IslandLayout> layout, std::optional<eng::Res<BuildAssets>> assets,
                          VcMaterial shared, eng::ResMut<BuiltHouses> built);

// The remembered key of the last night that paid the bonus.
struct WellRested {
    std::optional<std::uint64_t> key;
};
// Today's number; tests give their own.
struct Today {
    std::uint64_t (*day)() = nullptr;
};

// Where G would sleep at this press (in `common::UseOffer`).
void offer_house_bed(Focus focus, eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> bodies,
                     eng::Query<const eng::GlobalTransform&, eng::With<HouseBed>> beds,
                     common::OfferedPlaces offered);
void sleep_in_own_bed(UseKeys keys, Focus focus, eng::Res<player::PlayerState> player,
                      eng::ResMut<sky::TimeOfDay> clock, eng::ResMut<economy::Stats> stats,
                      eng::Local<WellRested> rested, std::optional<eng::Res<Today>> today,
                      eng::Query<const eng::GlobalTransform&> bodies,
                      eng::Query<const eng::GlobalTransform&, eng::With<HouseBed>> beds, common::UsePlaces uses,
                      eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<menu::SaveRequest> saves,
                      eng::MessageWriter<common::PlaySfx> sounds);

}  // namespace building
