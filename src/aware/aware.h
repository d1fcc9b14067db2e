#pragma once
// People notice what goes on round them: heads turn to crashes and blasts, some hold up a
// phone to film, the horn makes the nearest two flinch and answer, and people in front of the
// player's car jump aside. One system keeps it all; the plugin registers nothing else.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feed/feed.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "say/say.h"
#include "vehicles/vehicle.h"

namespace aware {

inline constexpr std::size_t kMaxIncidents = 6;
inline constexpr float kIncidentSeconds = 9.0f;
inline constexpr float kScanEvery = 0.2f;
inline constexpr float kFilmCooldown = 12.0f;
inline constexpr float kHonkCooldown = 1.6f;

struct Incident {
    glm::vec3 at{0.0f};
    float left = kIncidentSeconds;  // s it is still remembered
};

// What the bystanders remember between frames; all empty at the start.
struct Bystanders {
    std::vector<Incident> incidents;  // at most six, oldest first
    float scan_timer = 0.0f;
    float film_cooldown = 0.0f;
    float honk_cooldown = 0.0f;
    std::vector<std::pair<float, eng::Entity>> honked;  // kept to spare the horn frame an allocation
};

// The game clock's whole seconds as the hash takes them: saturated, NaN 0.
std::uint32_t clock_seconds(double elapsed);
// Whether this character ever looks at the player, at talkers or at the car; fixed per person.
bool attentive(eng::Entity person);
// The entry of `incidents` nearest to `at` and under 70 m, the earliest of equal ones.
std::optional<std::size_t> nearest_incident(const std::vector<Incident>& incidents, glm::vec3 at);
// Where a pedestrian at `at` runs to, out of the path of a car at `car` moving along `velocity`
// with the ground heading `heading` (unit or zero).
glm::vec2 dodge_target(glm::vec3 at, glm::vec3 car, glm::vec3 velocity, glm::vec2 heading);

using Bystander = eng::Query<eng::Entity, characters::Character&, const eng::GlobalTransform&, npc::Pedestrian*,
                             npc::PedNav*, const police::Officer*, eng::Without<player::Player>,
                             eng::Without<characters::Ragdoll>>;
using PlayerCar = eng::Query<const vehicles::Vehicle&, const eng::LinearVelocity&, const eng::GlobalTransform&>;

void update_bystanders(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                       eng::MessageReader<common::GameEvent> events,
                       std::optional<eng::Res<chatter::ChatterState>> chatter, Bystander people,
                       eng::Query<const eng::GlobalTransform&> places, PlayerCar cars,
                       eng::MessageWriter<npc::Say> says, eng::MessageWriter<feed::Post> posts,
                       eng::Local<Bystanders> memory);

struct AwarePlugin {
    void build(eng::App& app) const;
};

}  // namespace aware
