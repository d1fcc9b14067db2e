#pragma once
// Riding the big wheel: walking onto the Wheel of Mild Fun's boarding point seats the player in
// the lowest gondola for one turn with the view; Space after the first second hops off. The
// wheel, its gondolas and their motion belong to the landmark.
#include <glm/glm.hpp>

#include <optional>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"

namespace rides {

inline constexpr float kBoardReach = 1.4f;
inline constexpr float kOneTurn = 62.831856f;  // the wheel at 0.1 rad/s
inline constexpr float kHopOffAfter = 1.0f;
inline constexpr float kCooldown = 3.0f;
inline constexpr float kSeatBelow = 1.6f;  // from a gondola's hanging point to its seat

struct BigWheelRide {
    eng::Entity gondola;
    eng::Entity rider;
    eng::CollisionLayers saved_layers{0u, 0u};
    glm::vec3 getting_off{0.0f};
    glm::vec3 view{0.0f};  // unit, where the ride camera looks
    float ride_time = 0.0f;
};

struct Aboard {
    std::optional<BigWheelRide> ride;
    float cooldown = 0.0f;  // seconds before a new boarding is accepted
};

// Whether a ride `t` seconds old ends this frame: Space after the first second, one full turn,
// or the rider gone.
bool ride_over(float t, bool space, bool rider_gone);

using Gondolas = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<landmarks::Gondola>>;
// The gondola hanging lowest, heights in total order, the first met on ties; none without one.
std::optional<eng::Entity> lowest_gondola(Gondolas& gondolas);
// Hides the model that the rider's character names; nothing when either is missing.
void hide_rider_model(eng::Commands& commands, eng::Query<const characters::Character&>& characters,
                      eng::Entity rider);

struct RidesPlugin {
    void build(eng::App& app) const;
};

}  // namespace rides
