#pragma once
// Het Rad's systems, for the plugin and the tests.
#include <optional>

#include "common/common.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "prizewheel/prizewheel.h"
#include "props/props.h"
#include "site_search/site_search.h"
#include "terrain_parts/terrain_parts.h"

namespace prizewheel {

// Today's day number and the clock's seconds; the game reads the system clock, tests set it.
struct Clock {
    std::uint64_t (*today)() = nullptr;
    std::uint64_t (*unix_seconds)() = nullptr;
};

void spawn_prize_wheel(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                       std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                       site_search::Bodies bodies,
                       std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<PrizeWheel> wheel,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);
// Where G would spin the wheel at this press (in `common::UseOffer`).
void offer_wheel(eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> bodies, eng::Res<PrizeWheel> wheel,
                 common::OfferedPlaces offered);
void start_spin(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> bodies,
                common::UsePlaces uses, eng::Res<Clock> clock, eng::ResMut<PrizeWheel> wheel, eng::ResMut<economy::Stats> stats,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds);
void turn_wheel(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                eng::Query<eng::Transform&> transforms, eng::ResMut<PrizeWheel> wheel,
                eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
                eng::MessageWriter<items::PlaceItem> items);
void update_prompt(eng::Res<PrizeWheel> wheel, eng::Res<economy::Stats> stats, eng::Res<Clock> clock,
                   eng::Query<eng::Mut<common::Hint>, eng::With<Stand>> hints);

}  // namespace prizewheel
