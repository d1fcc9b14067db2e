#pragma once
// Hit and run: a traffic car that runs into the player and drives off, the witnesses who saw
// it, the police car that takes up the chase, the distracted drivers who cause it and the red
// dots that show the culprits on the map. The searches and measures here read and change nothing.
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "crime_state/crime_state.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"

namespace hitrun {

// What the hit-and-run systems keep between frames.
struct HitRunState {
    // Vehicles whose crash with the player has been counted, with the seconds it stays counted.
    std::unordered_map<eng::Entity, float> recent_hits;
    float countdown = 150.0f;  // s until a traffic driver next gets on the phone
    bool hint_shown = false;
};

// Of `entities` (items: entity, global transform), the one nearest `reference` among those
// closer than 30 m to `centre`; ties keep the earlier.
template <typename Entities>
std::optional<std::tuple<eng::Entity, eng::GlobalTransform>> nearest_witness(Entities& entities, glm::vec3 centre,
                                                                             glm::vec3 reference) {
    std::optional<std::tuple<eng::Entity, eng::GlobalTransform>> best;
    float best_distance = 0.0f;
    entities.each([&](eng::Entity e, const eng::GlobalTransform& at) {
        const glm::vec3 p = at.translation();
        if (!(glm::distance(p, centre) < 30.0f)) return;
        const float d = glm::distance(p, reference);
        if (best && !eng::less_nan_last(d, best_distance)) return;
        best.emplace(e, at);
        best_distance = d;
    });
    return best;
}

// Of `vehicles` (items: entity, vehicle, global transform), the traffic-driven police
// cruiser that is not wrecked, closer than 110 m to `centre` and nearest `reference`, other
// than `leave_out`: a cruiser that runs is never its own pursuer.
template <typename Vehicles>
std::optional<std::tuple<eng::Entity, const vehicles::Vehicle*, eng::GlobalTransform>> nearest_police_car(
    Vehicles& vehicles, glm::vec3 centre, glm::vec3 reference, std::optional<eng::Entity> leave_out = std::nullopt) {
    std::optional<std::tuple<eng::Entity, const vehicles::Vehicle*, eng::GlobalTransform>> best;
    float best_distance = 0.0f;
    vehicles.each([&](eng::Entity e, const vehicles::Vehicle& v, const eng::GlobalTransform& at) {
        if (leave_out && e == *leave_out) return;
        if (v.kind != vehicles::VehicleKind::PoliceCruiser || v.controller != vehicles::kNonPlayer || v.wrecked) return;
        const glm::vec3 p = at.translation();
        if (!(glm::distance(p, centre) < 110.0f)) return;
        const float d = glm::distance(p, reference);
        if (best && !eng::less_nan_last(d, best_distance)) return;
        best.emplace(e, &v, at);
        best_distance = d;
    });
    return best;
}

// The part of `v` along the transform's local z axis laid flat; 0 when that axis is vertical.
float flat_z_axis_dot(glm::vec3 v, const eng::GlobalTransform& transform);

// Minus the ground-plane part of the player's vehicle velocity along `v`: `velocities` (by
// entity, a frame old) first, then `live` (items: linear velocity); 0 on foot.
template <typename Live>
float player_velocity_against(const player::PlayerState& player,
                              const std::unordered_map<eng::Entity, glm::vec3>& velocities, Live& live, glm::vec3 v) {
    if (!player.vehicle) return 0.0f;
    glm::vec3 velocity{0.0f};
    if (const auto kept = velocities.find(*player.vehicle); kept != velocities.end()) {
        velocity = kept->second;
    } else if (const auto found = live.get(*player.vehicle)) {
        velocity = found->value;
    }
    return -(velocity.x * v.x + velocity.z * v.z);
}

// One slot of a map panel's three culprit dots.
struct RunnerDot {
    std::uint64_t slot = 0;
};

// What a driver at fault pays the player: on foot a flat $25, in a car 1.5 × the hit's
// strength within $8..$30, in whole dollars.
std::int64_t sorry_amount(bool on_foot, float strength);

// What stopping a culprit of a kind pays, and what it is called and posted as.
struct CulpritReward {
    std::int64_t amount;
    const char* reason;
    const char* post;
    std::uint8_t speaker;  // chatter speaker kind of its shouts
};
CulpritReward culprit_reward(std::uint8_t kind);

// Where a pursuing police car at `p` facing `forward` (unit, ground plane) heads for a culprit
// at `q` moving at `v`: the lead time, the speed to drive and the steering.
struct PursuitAim {
    float lead = 0.0f;
    float speed = 0.0f;
    float steer = 0.0f;
};
PursuitAim pursuit_aim(glm::vec3 p, glm::vec3 forward, glm::vec3 q, glm::vec3 v);

// The pulse of the culprit dots at `elapsed` seconds: 1 to 1.35.
float runner_dot_scale(float elapsed);

struct HitRunPlugin {
    void build(eng::App& app) const;
};

}  // namespace hitrun
