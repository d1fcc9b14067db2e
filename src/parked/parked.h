#pragma once
// Cars parked along the town streets around the player, free to take: once a second the ones
// left far behind go and, while fewer than ten usable ones are near, one more is parked at a
// kerb out of the camera's sight, facing the way that side's traffic goes.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>

#include "engine/app.h"
#include "noise/noise.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"

namespace parked {

// On every vehicle this module parks; a car the player takes keeps it.
struct Parked {};

struct ParkedCars {
    std::uint64_t spawned = 0;  // parking cycles so far; seeds each cycle's choices
    std::uint64_t max_nearby = 10;
    float timer = 2.0f;  // s to the next cycle
};

// One of the parked-car palette, linear RGBA.
glm::vec4 random_paint(SplitMix64& rng);
// An everyday town car by the towns' shares.
vehicles::VehicleKind random_kind(SplitMix64& rng);

// A car to park and its paint (none: the kind's own colour).
struct CarChoice {
    vehicles::VehicleKind kind = vehicles::VehicleKind::BeigeSedan;
    std::optional<glm::vec4> paint;
};
// The car for a street point at `x`: caravans and snow bricks in the woods (x > 5120),
// snowmobiles and snow bricks in the north (x > 3072), and otherwise town cars.
CarChoice choose_car(SplitMix64& rng, float x);

// Streets long enough to park on: with a pavement and more than 30 m long.
bool parkable(const worldgen::Road& road);

// Whether a spot lies in the camera's sight: near (under 220 m from the reference point,
// `reach`) and within the cone ahead of the camera at `eye` looking along `forward`.
bool in_view(glm::vec3 eye, glm::vec3 forward, glm::vec3 spot, float reach);

// Where a car stands at the kerb beside the street point `at` running along `dir`: its
// ground-plane position (x, z) and yaw. `side` +1 is the right-hand kerb, facing along the
// street; -1 the left-hand one, facing against it. None when `dir` has no ground-plane length.
struct KerbSpot {
    glm::vec2 xz{0.0f};
    float yaw = 0.0f;
};
std::optional<KerbSpot> kerb_spot(glm::vec3 at, glm::vec3 dir, float half_width, float side);

struct ParkedPlugin {
    void build(eng::App& app) const;
};

}  // namespace parked
