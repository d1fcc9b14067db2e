#pragma once
// The park's systems, for the plugin and for the tests that run them in small apps.
#include <optional>

#include "characters/characters.h"
#include "characters/held.h"
#include "common/common.h"
#include "characters/ragdoll.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "park/park.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "sky/sky.h"

namespace park {

// Where the player is: the driven vehicle, else the body; none when that entity has no place.
inline std::optional<glm::vec3> player_position(const player::PlayerState& player,
                                                eng::Query<const eng::GlobalTransform&>& places) {
    const std::optional<eng::Entity> e = player.vehicle ? player.vehicle : player.body;
    if (!e) return std::nullopt;
    const eng::GlobalTransform* t = places.get(*e);
    if (!t) return std::nullopt;
    return t->translation();
}

void lay_out_park(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

void run_fountain(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> places,
                  eng::Query<eng::Entity, ParkFountain&, const eng::GlobalTransform&> fountains,
                  eng::MessageWriter<common::HoldSfx> sounds, eng::MessageWriter<common::SpawnFx> fx);

void flock_pigeons(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                   eng::Query<const eng::GlobalTransform&, eng::With<characters::Character>, eng::Without<Pigeon>> people,
                   eng::Query<Pigeon&, eng::Transform&, const eng::Children&, eng::Without<Wing>> pigeons,
                   eng::Query<eng::Transform&, eng::With<Wing>, eng::Without<Pigeon>> wings);

// A park person at `home` (a ground point) looking toward `look_at`.
eng::Entity spawn_parkgoer(eng::Commands& commands, const characters::CharacterAssets& assets, std::uint32_t kind,
                           float dir, glm::vec3 home, glm::vec3 look_at, const characters::Look& look);

struct PeopleState {
    bool spawned = false;
};
void run_park_people(
    eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
    eng::Res<player::PlayerState> player, std::optional<eng::Res<characters::CharacterAssets>> characters_assets,
    std::optional<eng::Res<props::PropAssets>> prop_assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
    eng::Query<const eng::GlobalTransform&> places,
    eng::Query<eng::Entity, Parkgoer&, characters::Character&, eng::LinearVelocity*, const eng::GlobalTransform&>
        people,
    eng::Query<eng::Entity, eng::With<Bandsman>> band, eng::MessageWriter<npc::Say> says,
    eng::MessageWriter<common::HoldSfx> sounds, eng::ResMut<common::StreetMusic> music, eng::Local<PeopleState> state);

struct BandTimers {
    float cheer = 0.0f;
    float line = 0.0f;
};
void play_brass_band(
    eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
    eng::Res<sky::TimeOfDay> clock, eng::Res<player::PlayerState> player,
    std::optional<eng::Res<characters::CharacterAssets>> characters_assets,
    std::optional<eng::Res<props::PropAssets>> prop_assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
    eng::Query<const eng::GlobalTransform&> places,
    eng::Query<eng::Entity, const Bandsman&, characters::Character&, eng::LinearVelocity*, const eng::GlobalTransform&>
        members,
    eng::Query<eng::Entity, eng::With<Bandsman>> band,
    eng::Query<eng::Entity, const eng::ChildOf&, eng::With<characters::HeldItem>> instruments,
    eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>> passers_by,
    eng::MessageWriter<common::HoldSfx> sounds, eng::MessageWriter<npc::Say> says,
    eng::ResMut<common::StreetMusic> music, eng::Local<BandTimers> timers);

using Benches = eng::Query<eng::Entity, const props::StreetProp&, const eng::GlobalTransform&>;
// Where G would sit down or get up at this press (in `common::UseOffer`).
void offer_bench(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                 Benches benches, eng::Query<const eng::Position&, const Seated*, eng::With<player::Player>> bodies,
                 common::OfferedPlaces places);
void sit_on_benches(
    eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
    std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
    Benches benches, common::UsePlaces uses,
    eng::Query<const eng::GlobalTransform&, eng::With<characters::Character>> occupants,
    eng::Query<eng::Entity, eng::Mut<characters::Character>, eng::Mut<eng::LinearVelocity>, eng::Mut<eng::Position>,
               Seated*, eng::With<player::Player>>
        bodies,
    eng::MessageWriter<common::Notify> notices, eng::ResMut<economy::Stats> stats);

void place_flower_tubs(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes);

// Where G would tip the busker or buy an ice cream at this press (in `common::UseOffer`).
void offer_busker_hat(eng::Res<eng::Time> time, std::optional<eng::Res<common::UiFocus>> focus,
                      eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&, eng::Without<BuskerGuitar>> places,
                      eng::Query<const BuskerHat&, const eng::GlobalTransform&> hats, common::OfferedPlaces offered);
void tip_busker(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&, eng::Without<BuskerGuitar>> places,
                eng::Query<const characters::Character&, const eng::GlobalTransform&> buskers,
                eng::Query<const BuskerGuitar&, eng::Transform&> guitars,
                eng::Query<BuskerHat&, const eng::GlobalTransform&> hats, common::UsePlaces uses,
                eng::ResMut<economy::Stats> stats,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<npc::Say> says, eng::MessageWriter<feed::Post> posts);

struct CrumbState {
    float feed_timer = 0.0f;
    bool crumbs_shown = false;
};
void feed_pigeons(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                  std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> places,
                  eng::Query<eng::Entity, eng::With<player::Player>> players, eng::Query<const Seated&> seated,
                  eng::Query<const eng::GlobalTransform&, const props::StreetProp&> props,
                  eng::Query<const eng::GlobalTransform&, eng::With<common::Interactable>> interactables,
                  eng::Query<const eng::GlobalTransform&, eng::With<npc::Pedestrian>> pedestrians,
                  eng::Query<const eng::GlobalTransform&, eng::With<BuskerHat>> hats,
                  eng::Query<Pigeon&, const eng::Transform&> pigeons, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::Local<CrumbState> state);

// The first park person selling ice cream.
std::optional<eng::Entity> find_vendor(eng::Query<eng::Entity, Parkgoer&>& people);
struct IceCreamSold {
    std::uint64_t count = 0;
};
void offer_ice_cream(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&> places,
                     eng::Query<const eng::GlobalTransform&, eng::With<IceCreamStand>> stands,
                     common::OfferedPlaces offered);
void sell_ice_cream(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> places,
                    eng::Query<const eng::GlobalTransform&, eng::With<IceCreamStand>> stands, common::UsePlaces uses,
                    eng::Query<eng::Entity, Parkgoer&> people, eng::ResMut<economy::Stats> stats,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<npc::Say> says,
                    eng::Local<IceCreamSold> sold);

std::array<eng::Entity, 4> spawn_dog_legs(eng::Commands& commands, const std::array<glm::vec2, 4>& offsets,
                                          eng::Entity dog, eng::Handle<eng::Mesh> mesh,
                                          eng::Handle<eng::StandardMaterial> material);
eng::Entity spawn_dog_leg(eng::Commands& commands, glm::vec2 offset, eng::Entity dog, eng::Handle<eng::Mesh> mesh,
                          eng::Handle<eng::StandardMaterial> material);
// The parts of a dog that move by themselves: its legs, its tail and the lead.
using DogLimbs =
    eng::Query<eng::Transform&, eng::Without<Dog>, eng::Without<DogWalker>, eng::Without<characters::Character>>;
// The transform of a leg, the tail or the lead; none once it is gone.
eng::Transform* get_limb_transform(DogLimbs& limbs, eng::Entity part);
struct DogWalkState {
    bool spawned = false;
};
void walk_dogs(eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
               eng::Res<player::PlayerState> player,
               std::optional<eng::Res<characters::CharacterAssets>> characters_assets,
               std::optional<eng::Res<props::PropAssets>> prop_assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
               eng::Query<const eng::GlobalTransform&> places,
               eng::Query<eng::Entity, DogWalker&, characters::Character&, eng::LinearVelocity*,
                          const eng::GlobalTransform&, const characters::Ragdoll*>
                   walkers,
               eng::Query<Dog&, eng::Transform&> dogs,
               DogLimbs limbs, eng::MessageWriter<npc::Say> says, eng::Local<DogWalkState> state);

}  // namespace park
