#pragma once
// The six hit-and-run systems, apart from the plugin so that tests and benchmarks can run
// each one on a world of their own.
#include <utility>
#include <vector>

#include "chase_state/chase_state.h"
#include "common/common.h"
#include "crime_state/crime_state.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "races/races.h"
#include "hitrun/hitrun.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace hitrun {

// What the detector keeps between frames: the player's speed a frame ago, and this frame's
// velocities near the player by entity (cleared, not freed).
struct DetectMemory {
    float previous_speed = 0.0f;
    std::vector<std::pair<eng::Entity, glm::vec3>> velocities;
};

using NearVehicles = eng::Query<eng::Entity, const eng::GlobalTransform&, const eng::LinearVelocity&,
                                eng::With<vehicles::Vehicle>>;
using CandidateCulprits = eng::Query<eng::Entity, const vehicles::Vehicle&, npc::TrafficAi&, const eng::GlobalTransform&,
                                     eng::Without<chase::Chaser>, eng::Without<HitAndRun>>;
using Walkers = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>>;
using FreePoliceCars = eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&,
                                  eng::With<npc::TrafficAi>, eng::Without<chase::Chaser>, eng::Without<PursueNpc>>;

void start_hit_and_run(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<HitRunState> state,
                       eng::MessageReader<common::Hit> hits, eng::Query<const eng::GlobalTransform&> transforms,
                       NearVehicles near, CandidateCulprits culprits,
                       Walkers walkers, FreePoliceCars police, eng::Commands commands,
                       eng::MessageWriter<npc::Say> says, eng::MessageWriter<feed::Post> posts,
                       eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                       eng::MessageWriter<economy::Earn> earnings, eng::Local<DetectMemory> memory);

using Culprits = eng::Query<eng::Entity, HitAndRun&, npc::TrafficAi&, const vehicles::Vehicle&,
                            const eng::GlobalTransform&, const eng::LinearVelocity&>;

void stop_getaway_car(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms,
                      eng::Query<const eng::LinearVelocity&> velocities, eng::MessageReader<common::Hit> hits,
                      Culprits culprits, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                      eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings,
                      eng::MessageWriter<feed::Post> posts, eng::MessageWriter<common::PlaySfx> sounds,
                      eng::MessageWriter<common::Notify> notices);

using Pursuers = eng::Query<eng::Entity, PursueNpc&, vehicles::Vehicle&, vehicles::VehicleInput&, npc::TrafficAi&,
                            const eng::GlobalTransform&, const eng::LinearVelocity&, const chase::Chaser*,
                            eng::Without<HitAndRun>>;
using PursuedCulprits = eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&, npc::TrafficAi&,
                                   const vehicles::Vehicle&, eng::With<HitAndRun>>;

void police_catch_runner(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                         eng::Res<worldgen::IslandLayout> layout, eng::Query<const eng::GlobalTransform&> transforms,
                         Pursuers pursuers, PursuedCulprits culprits, eng::Commands commands,
                         eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings);

using MarkedCars = eng::Query<eng::Entity, Distracted&, const vehicles::Vehicle&>;
using PhoneCandidates = eng::Query<eng::Entity, const vehicles::Vehicle&, const npc::TrafficAi&,
                                   const eng::GlobalTransform&, const eng::LinearVelocity&,
                                   eng::Without<chase::Chaser>, eng::Without<HitAndRun>>;

void distract_driver(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<HitRunState> state,
                     eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> player_cars,
                     MarkedCars marked, PhoneCandidates candidates, eng::Commands commands,
                     eng::MessageWriter<npc::Say> says, std::optional<eng::Res<races::Races>> trials);

void build_runner_dot(eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps, eng::Commands commands);

// The culprits' positions, in the world's order, kept between frames.
struct DotScratch {
    std::vector<glm::vec3> culprits;
};

void move_runner_dot(eng::Res<eng::Time> time, eng::Query<const eng::GlobalTransform&, eng::With<HitAndRun>> culprits,
                     eng::Query<const RunnerDot&, eng::Mut<eng::ui::Node>, eng::Mut<eng::ui::UiTransform>> dots,
                     eng::Local<DotScratch> scratch);

}  // namespace hitrun
