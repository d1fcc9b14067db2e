#pragma once
// The encounters' per-frame systems beside the quest givers; the plugin registers them.
#include <optional>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "encounters/encounters.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "feedback/feedback.h"
#include "landmarks/landmarks.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "tasks/tasks.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace encounters {

// Every say of a person stands this high over its origin.
inline constexpr float kBubbleHeight = 2.3f;

// Where the player is: the vehicle driven, else the body; none without a transform.
std::optional<glm::vec3> player_position(const player::PlayerState& p,
                                         eng::Query<const eng::GlobalTransform&>& places);

void spawn_hitchhikers(
    eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
    std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<landmarks::LandmarkSites>> sites,
    std::optional<eng::Res<characters::CharacterAssets>> people, std::optional<eng::Res<tasks::Tasks>> task_list,
    eng::ResMut<EncounterState> state, eng::Query<const eng::GlobalTransform&> places,
    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&> vehicles,
    eng::Query<eng::Entity, Hitchhiker&, eng::Mut<characters::Character>, npc::PedNav*, const eng::GlobalTransform&>
        waiting,
    eng::Query<eng::Entity, eng::With<Hitchhiker>> all_waiting, eng::MessageWriter<npc::Say> says,
    eng::Commands commands);

void pick_up_hitchhiker(
    std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::ResMut<tasks::Tasks>> task_list,
    eng::ResMut<EncounterState> state,
    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
    eng::Query<eng::Entity, const Hitchhiker&, const eng::GlobalTransform&, eng::Without<characters::Ragdoll>>
        hitchhikers,
    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands);

void run_fare(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
              std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::Res<worldgen::IslandLayout>> layout,
              std::optional<eng::Res<characters::CharacterAssets>> people,
              std::optional<eng::ResMut<tasks::Tasks>> task_list, std::optional<eng::ResMut<economy::Stats>> stats,
              eng::ResMut<EncounterState> state, eng::Query<const eng::GlobalTransform&> places,
              eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
              eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<common::Notify> notices, eng::Commands commands);

using FavourGivers =
    eng::Query<eng::Entity, QuestGiver&, const eng::GlobalTransform&, eng::Mut<npc::Pedestrian>, npc::PedNav*>;

void accept_favour(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                   std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   std::optional<eng::ResMut<tasks::Tasks>> task_list,
                   std::optional<eng::Res<vehicles::VehicleModelCache>> cars, eng::ResMut<EncounterState> state,
                   eng::Query<const eng::GlobalTransform&, eng::Without<QuestGiver>> places, FavourGivers givers,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::MessageWriter<npc::Say> says,
                   eng::Commands commands);

void favour_progress(std::optional<eng::Res<player::PlayerState>> player,
                     std::optional<eng::ResMut<tasks::Tasks>> task_list,
                     std::optional<eng::ResMut<economy::Stats>> stats, eng::ResMut<EncounterState> state,
                     eng::Query<const eng::GlobalTransform&> places,
                     eng::Query<eng::Entity, const eng::GlobalTransform&, npc::PedNav*, eng::With<QuestGiver>> givers,
                     eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                     eng::Query<const vehicles::Vehicle&> cars,
                     eng::Query<const eng::GlobalTransform&, eng::With<LostCat>> cats,
                     eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
                     eng::MessageWriter<common::SpawnFx> effects, eng::Commands commands);

}  // namespace encounters
