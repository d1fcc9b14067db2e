#pragma once
// The human cannon ride: stepping onto the mat loads the player into the breech, a count of
// three smokes the fuse, and the shot throws the player out of the muzzle as a ragdoll. The
// landmark fills each cannon's points from its site; this module counts its cooldown.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <span>

#include "engine/app.h"
#include "engine/ecs.h"
#include "cannon_state/cannon_state.h"
#include "engine/physics.h"

namespace cannon {

inline constexpr float kMatReach = 1.7f;
inline constexpr float kFuseTime = 3.2f;   // seconds from loading to the shot
inline constexpr float kShotSpeed = 34.0f;
inline constexpr float kReload = 4.0f;     // cooldown after a shot


// The one cannon holding the player, if any.
struct Loaded {
    std::optional<eng::Entity> loaded_cannon;
    eng::Entity body{};  // the player's character inside it
    float timer = 0.0f;  // seconds since loading
    eng::CollisionLayers saved_layers{0u, 0u};
    std::uint32_t shown = 0;  // the last countdown step announced, 0 to 3
};

// A cannon as one frame's step sees it, in query order.
struct Slot {
    eng::Entity entity;
    Cannon* cannon = nullptr;
};

// The player's character on foot. `at` is none when the body lacks a world position, its
// character or its collision layers: such a body is never loaded.
struct Passenger {
    eng::Entity body;
    std::optional<glm::vec3> at;
    eng::CollisionLayers layers{};
    bool knocked_over = false;
};

enum class Outcome : std::uint8_t { Nothing, Boarded, Holding, Launched, Abandoned };

// What one frame did, for the system to carry out.
struct Step {
    Outcome outcome = Outcome::Nothing;
    Cannon cannon{};                 // the cannon concerned, as it is after the step
    eng::Entity body{};              // the passenger concerned
    eng::CollisionLayers layers{};   // layers to give back (abandon, launch)
    std::optional<std::uint32_t> say;  // the number of the countdown said this frame
    float pitch = 1.0f;                // of its tick
};

// One frame: cooldowns, the loaded cannon's count and shot, or loading. `on_foot` is none when
// the player has no body or sits in a vehicle.
Step step_cannons(Loaded& loaded, std::span<const Slot> cannons, std::optional<Passenger> on_foot, float dt);

struct CannonPlugin {
    void build(eng::App& app) const;
};

}  // namespace cannon
