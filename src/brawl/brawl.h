#pragma once
// Fist fights: a person made a brawler walks up with fists raised, circles, hops before each
// swing and taunts. Two knock-downs win the fight, six punches landed lose it, walking away or
// the clock call it a draw. Now and then somebody in town picks a fight, and some of those the
// player punches or bumps fight back. `Brawler` itself lives in `brawl_state`.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "say/say.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace brawl {

// Turns `person` into a brawler with fresh values, deferred. `down` holds the fight until the
// person first stands (a pedestrian knocked over that fights back); `line` is said then.
void start_brawl(eng::Commands& commands, eng::Entity person, std::string line, bool down);

// Who may not be picked for a fight yet, and when the next challenge is tried.
struct BrawlDirector {
    std::unordered_map<eng::Entity, float> cooldowns;  // seconds left
    float challenge_timer = 300.0f;
};

// How long a person keeps out of fights: picked here, passed over, or after a fight ended.
inline constexpr float kPickedCooldown = 120.0f;
inline constexpr float kPassedCooldown = 6.0f;
inline constexpr float kFoughtCooldown = 150.0f;

// The point of the box (a vehicle's transform and half extents) nearest to `point`.
glm::vec3 nearest_on_box(const eng::GlobalTransform& box, glm::vec3 half_extents, glm::vec3 point);

// What a fight costs the loser: all the player has up to $15, nothing when broke.
std::int64_t loser_fee(std::int64_t money);

// One frame's random stream of a system: the elapsed seconds times its factor, truncated,
// mixed with its salt.
SplitMix64 frame_dice(double elapsed, double factor, std::uint64_t salt);

using Brawlers = eng::Query<eng::Entity, Brawler&, npc::Pedestrian&, characters::Character&,
                            const eng::GlobalTransform&, eng::LinearVelocity&, const characters::Ragdoll*,
                            eng::Without<player::Player>>;
using PlayerBodies = eng::Query<const eng::GlobalTransform&, eng::LinearVelocity*, const characters::Ragdoll*,
                                eng::With<player::Player>, eng::Without<Brawler>>;
using PlayerCars = eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle&>;
using Walkers = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>,
                           eng::Without<police::Officer>, eng::Without<player::Player>>;

// What a punch or a bump does to a brawler: a knock-back, or down it goes.
void punch_brawlers(eng::Res<eng::Time> time, eng::MessageReader<common::Punch> punches,
                    eng::MessageReader<common::Hit> hits, Brawlers brawlers, eng::Commands commands,
                    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::PlaySfx> sounds);

// The brawler's footwork, swings and taunts, and the end of the fight.
void fight_player(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<BrawlDirector> director,
                  eng::ResMut<economy::Stats> stats, Brawlers brawlers, PlayerBodies bodies, PlayerCars cars,
                  eng::Commands commands, eng::MessageWriter<npc::Say> says,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Shake> shakes,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::GameEvent> events, eng::Local<bool> help_shown);

// The player's fists come up while a brawler is close.
void raise_guard(eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&, characters::Character&, eng::With<player::Player>,
                            eng::Without<Brawler>>
                     bodies,
                 eng::Query<const eng::GlobalTransform&, eng::With<Brawler>, eng::Without<player::Player>> brawlers);

// Some of the people the player punches or bumps with the car fight back.
void retaliate(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<BrawlDirector> director,
               eng::MessageReader<common::Punch> punches, eng::MessageReader<common::Hit> hits,
               eng::Query<eng::Entity, eng::With<Brawler>> fighting,
               eng::Query<eng::Entity, eng::With<npc::Pedestrian>, eng::Without<Brawler>> people,
               eng::Commands commands);

// Every few minutes of walking in town, somebody picks a fight.
void challenge_player(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::ResMut<BrawlDirector> director, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      eng::Query<const eng::GlobalTransform&, eng::With<player::Player>> bodies, Walkers walkers,
                      eng::Query<eng::Entity, eng::With<Brawler>> fighting, eng::Commands commands,
                      eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<common::PlaySfx> sounds);

struct BrawlPlugin {
    void build(eng::App& app) const;
};

}  // namespace brawl
