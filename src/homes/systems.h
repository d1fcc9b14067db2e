#pragma once
// The homes' systems, declared for the plugin and for tests that run them in a small app.
#include <optional>

#include "careers/careers.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "grass/grass.h"
#include "homes/homes.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "site_search/site_search.h"
#include "sky/sky.h"
#include "venues/venues.h"
#include "worldgen/layout.h"
#include "worldgen/segment_index.h"

namespace homes {

void place_homes_for_sale(eng::Commands commands, eng::Res<eng::Time> time,
                          std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          std::optional<eng::Res<careers::Careers>> careers,
                          std::optional<eng::Res<venues::Venues>> venues,
                          std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                          site_search::Furniture street, site_search::Trunks trunks,
                          std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                          eng::ResMut<Homes> homes, std::optional<eng::ResMut<grass::NoGrass>> no_grass,
                          eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                          eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                          std::optional<eng::Res<worldgen::RoadSegments>> segments);

// The furniture's material, made at the first furnishing and kept.
struct FurnitureLook {
    std::optional<eng::Handle<eng::StandardMaterial>> material;
};

void furnish_best_home(eng::Commands commands, eng::Res<economy::Stats> stats, eng::ResMut<Homes> homes,
                       eng::Query<eng::Entity, eng::With<Furniture>> furniture, eng::Query<common::Hint&> hints,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<FurnitureLook> look);

// Today's number; tests give their own.
struct HomeToday {
    std::uint64_t (*day)() = nullptr;
};

// Where G would buy, sleep or browse at this press (in `common::UseOffer`).
void offer_home(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Res<Homes> homes, eng::Res<economy::Stats> stats, eng::Query<const eng::GlobalTransform&> bodies,
                common::OfferedPlaces offered);
void use_home(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
              eng::ResMut<Homes> homes, eng::ResMut<economy::Stats> stats, eng::ResMut<sky::TimeOfDay> clock,
              std::optional<eng::ResMut<menu::MenuState>> menu, std::optional<eng::Res<HomeToday>> today,
              eng::Query<const eng::GlobalTransform&> bodies, common::UsePlaces uses,
              eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
              eng::MessageWriter<menu::SaveRequest> saves, eng::MessageWriter<common::PlaySfx> sounds);

void hide_roof_inside(eng::Res<player::PlayerState> player, eng::Res<Homes> homes,
                      eng::Query<const eng::GlobalTransform&> bodies, eng::Query<eng::Mut<eng::Visibility>> roofs);

void light_home_lamps(eng::Res<sky::TimeOfDay> clock, eng::Query<eng::Mut<eng::PointLight>, eng::With<HomeLamp>> lamps);

}  // namespace homes
