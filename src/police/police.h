#pragma once
// The police on foot: officers who left their car run the player down, tackle, hold and
// cuff, walk up to the door of a stopped car, take civilian cars and drive off again. They
// fill the arrest meter of `chase::Wanted`; the pursuit director decides the bust.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "mending/mending.h"
#include "npc/npc.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace police {

// A vehicle as the search for a car to take sees it.
struct CarCandidate {
    eng::Entity entity;
    glm::vec3 position{0.0f};
    const vehicles::Vehicle* vehicle = nullptr;
    bool has_traffic_driver = false;
    bool parked = false;
    bool chaser = false;
};

struct NearestCar {
    eng::Entity entity;
    float distance = 0.0f;
};

// A car an officer may take: someone else's, driven by traffic, whole, not in the police's
// hands, and neither a cruiser nor one of the winged things.
bool is_free_car(const player::PlayerState& player, const CarCandidate& candidate);

// The candidate when it is a free car within 40 m of `reference` and strictly nearer than
// `best`; otherwise `best`.
std::optional<NearestCar> pick_nearer_free_car(const player::PlayerState& player, glm::vec3 reference,
                                               std::optional<NearestCar> best, const CarCandidate& candidate);

// How fast an officer runs: 8.2, 8.9 or 9.6 m/s by the difficulty byte (anything but 0 and
// 2 counts as the middle setting).
float officer_run_speed(std::uint8_t difficulty);

using Officers = eng::Query<eng::Entity, Officer&, npc::Pedestrian&, characters::Character&, eng::LinearVelocity&,
                            const eng::GlobalTransform&, const characters::Ragdoll*, eng::Without<player::Player>>;
using OfficerTargets = eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&, const characters::Ragdoll*,
                                  eng::With<player::Player>, eng::Without<Officer>>;
using OfficerVehicles =
    eng::Query<eng::Entity, vehicles::Vehicle&, npc::TrafficAi*, vehicles::VehicleInput&, const eng::GlobalTransform&,
               const eng::LinearVelocity&, const Parked*, const chase::Chaser*, eng::Without<Officer>,
               eng::Without<player::Player>, eng::Without<mending::TowTruck>>;

// Everything the officers on foot do in a frame; nothing until the chase keeps a wanted level.
void run_officers_on_foot(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                          std::optional<eng::ResMut<chase::Wanted>> level, Officers officers, OfficerTargets bodies,
                          OfficerVehicles vehicles, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          std::optional<eng::Res<characters::CharacterAssets>> assets, eng::MessageWriter<npc::Say> says,
                          eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<common::PlaySfx> sounds,
                          eng::MessageWriter<common::Notify> notices, eng::Commands commands);

struct PolicePlugin {
    void build(eng::App& app) const;
};

}  // namespace police
