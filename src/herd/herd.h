#pragma once
// Cows take fright at blasts, meteors, the player's horn, sirens, speeders and fires and run
// from them; four frights close together within three seconds make a stampede.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "props/props.h"
#include "vehicles/vehicle.h"

namespace herd {

inline constexpr float kSpookMemory = 3.0f;       // s a fright counts towards a stampede
inline constexpr float kStampedeCooldown = 25.0f;  // s
inline constexpr float kScanEvery = 0.4f;          // s between looks at vehicles and fires
inline constexpr float kFrightSeconds = 0.6f;      // how long one fright keeps a cow running
inline constexpr std::uint32_t kStampedeCows = 4;
inline constexpr float kHerdReach = 70.0f;  // m from the frights' middle

struct Spook {
    float time = 0.0f;  // the game clock's seconds
    glm::vec3 at{0.0f};
};

struct Herd {
    std::vector<Spook> spooks;  // oldest first
    float cooldown = 0.0f;
    float scan = 0.0f;
};

// Something a cow runs from, this frame.
struct Fright {
    glm::vec3 at{0.0f};
    float radius = 0.0f;
    float strength = 0.0f;
};

// A vehicle as a fright: a siren on a car that is no wreck, else speed above 14 m/s.
std::optional<Fright> vehicle_fright(const vehicles::Vehicle& vehicle, glm::vec3 at, glm::vec3 velocity);
// The nearest fright that reaches `cow` (the first of equal ones), if any.
const Fright* nearest_fright(const std::vector<Fright>& frights, glm::vec3 cow);
// Which way a cow at `cow` runs from `from`: along the ground, +x when they stand on one spot.
glm::vec3 flee_direction(glm::vec3 from, glm::vec3 cow);

// The cows that take fright; those flying after a launch run from nothing.
using Cows = eng::Query<eng::Entity, const eng::GlobalTransform&, const props::Spooked*, eng::With<props::Cow>,
                        eng::Without<props::Launched>>;

void spook_cows(eng::Res<eng::Time> time, eng::ResMut<Herd> herd, eng::MessageReader<common::Explosion> blasts,
                eng::MessageReader<common::GameEvent> events,
                eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                eng::Query<const eng::GlobalTransform&, eng::With<fires::Burning>> burning, Cows cows,
                eng::Commands commands, eng::Local<std::vector<Fright>> frights);

void detect_stampede(eng::Res<eng::Time> time, eng::ResMut<Herd> herd, eng::ResMut<economy::Stats> stats,
                     eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                     eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::MessageWriter<common::Shake> shakes);

struct HerdPlugin {
    void build(eng::App& app) const;
};

}  // namespace herd
