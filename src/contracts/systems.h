#pragma once
// The board systems, for the plugin and the tests that run them.
#include <optional>

#include "contracts/contracts.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "tasks/tasks.h"
#include "site_search/site_search.h"

namespace contracts {

// What the card on screen was built for.
struct ShownCard {
    bool shown = false;
    std::size_t board = 0;
    std::uint32_t changes = 0;
};

// The first board in placing order within reach of a character at `at`.
std::optional<std::size_t> near_board(const Contracts& contracts, glm::vec3 at);
// The task entry a signed offer becomes (its id still to give).
tasks::Task signed_entry(const Contract& offer);

// Where G would open or close a board at this press (in `common::UseOffer`).
void offer_board(std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
                 eng::Query<const eng::GlobalTransform&> places, eng::Res<Contracts> contracts,
                 common::OfferedPlaces offered);
void use_board(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
               std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::ResMut<player::PlayerState>> player,
               eng::Query<const eng::GlobalTransform&> places, common::UsePlaces uses, eng::ResMut<Contracts> contracts,
               std::optional<eng::ResMut<tasks::Tasks>> list, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sfx);
void place_boards(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::ResMut<Contracts> contracts, std::optional<eng::Res<careers::Careers>> jobs,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                  site_search::Furniture furniture, site_search::Trunks trunks,
                  std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                  std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                  std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials, eng::Commands commands);
void refresh_offers(eng::ResMut<Contracts> contracts, std::optional<eng::Res<sky::TimeOfDay>> clock,
                    std::optional<eng::Res<economy::Stats>> stats,
                    std::optional<eng::Res<worldgen::IslandLayout>> layout);
void watch_completion(std::optional<eng::ResMut<tasks::Tasks>> list, std::optional<eng::ResMut<economy::Stats>> stats,
                      eng::Local<std::optional<std::uint32_t>> announced, eng::MessageWriter<feedback::Stamp> stamps);
void show_board(eng::Res<Contracts> contracts, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Query<eng::Entity, eng::With<ContractCard>> cards, eng::Local<ShownCard> shown,
                eng::Commands commands);

}  // namespace contracts
