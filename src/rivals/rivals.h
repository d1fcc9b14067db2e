#pragma once
// Street-race rivals: now and then on an open road a loud car comes up from behind, dares the
// player to race it to the town at the road's end, and waits for a honk.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/app.h"
#include "engine/transform.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace rivals {

struct RivalDirector {
    std::uint64_t challenges = 0;  // rivals spawned
    float next_attempt = 260.0f;   // s of suitable driving until the next try
};

enum class RivalState : std::uint8_t { Approaching, Challenged, Countdown, Racing };

struct Rival {
    std::optional<std::uint32_t> task;  // the race's task, once it started
    RivalState state = RivalState::Approaching;
    float timer = 0.0f;  // s left to answer, or of the countdown
    std::uint64_t town = 0;
    std::uint64_t road = 0;
    std::uint64_t stakes = 0;
    glm::vec3 finish{0.0f};
    float age = 0.0f;  // s since it appeared; never reset
};

// The dare, by the rival car's entity bits.
std::string challenge_line(std::uint64_t entity_bits, std::string_view town, std::uint64_t stakes);

// The seed of attempt `c` (the count before it) on a world.
std::uint64_t attempt_seed(std::uint64_t c, std::uint64_t world_seed);

// Whether a car of this kind, burnt out or not, at this speed, gets challenged.
bool challenge_allowed(vehicles::VehicleKind kind, bool wrecked, float speed);

// Whether a car with this world transform lies on its side or roof.
bool toppled(const eng::GlobalTransform& at);

// Where the countdown's stamps fall: "2" on crossing 2, "1" on reaching 1 or less.
std::optional<const char*> countdown_stamp(float before, float after);

struct RivalsPlugin {
    void build(eng::App& app) const;
};

}  // namespace rivals
