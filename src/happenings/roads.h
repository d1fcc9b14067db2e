#pragma once
// The road happenings' own rules, free of the world: where a column of cars or a pack of
// runners starts, when the lead honks, whether a honk or a crash answers the wedding, and how a
// runner follows its road.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "happenings_state/happenings_state.h"
#include "worldgen/layout.h"

namespace happenings {

inline constexpr float kRoadEnd = 3.0f;  // m kept from either end of a road

// Where a column starts: the lead's distance and the direction it drives, and every vehicle's
// distance, lead first. `ahead` is how far before the player the lead starts (170 or 120 m),
// `gap` the spacing (14 or 9 m). The lead's start leaves room behind it for the whole column, so
// on a short road nobody piles into the car in front.
struct Column {
    float direction = 1.0f;
    std::vector<float> along;
};
Column column_starts(float s, float length, float ahead, float gap, std::size_t count);
Column wedding_column(float s, float length);
Column tractor_column(float s, float length);

// A vehicle's place on its road: 2.3 m right of the centre line seen in its direction, 1.3 m up,
// facing that way; `along` clamped to the road's ends.
struct RoadPose {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    float along = 0.0f;
};
RoadPose road_pose(const worldgen::Road& road, float along, float direction);

// One frame of a convoy vehicle's horn: counts down, and true when the lead honks now (the
// timer wound up again: 2.2 s for the wedding, 4 s for tractors). A wreck keeps quiet.
bool horn_due(Convoy& c, float dt, bool wedding, bool wrecked);

// Whether a player's honk (of `honks`) answers the wedding lead at `lead`: less than 40 m away
// and the convoy not answered yet.
bool honk_answers(bool wished, glm::vec3 lead, std::span<const glm::vec3> honks);

// Whether the limo's last impact is the player's crash: harder than 6, the player nearer than
// the limo's half length + 8 m, once.
bool crash_counts(const Convoy& c, float impact, std::optional<glm::vec3> player, glm::vec3 lead, float half_length);

// ---- the marathon ----

inline constexpr std::size_t kRunners = 14;
inline constexpr float kRunnerGap = 5.5f;

// The pack runs away from the nearer end as seen from the player: +1 in the first half.
float marathon_direction(float s, float length);
// Each runner's start distance: 60 m behind the player against the running direction, 5.5 m
// apart; a pack that would run off the road's end is moved back onto it whole, still spread.
std::vector<float> marathon_starts(float s, float length, float direction);

// What a runner does this frame: its new state, the velocity change of its body (x, z) and,
// when it moves fast enough, the facing it turns to.
struct Stride {
    Runner runner;
    glm::vec2 dv{0.0f};
    std::optional<float> facing;
};
Stride runner_stride(const worldgen::Road& road, Runner r, glm::vec2 at, glm::vec2 velocity, float dt);

// The shout a runner gives this frame, if any: once every 9 s of game time, staggered by id.
std::optional<std::size_t> runner_shout(double elapsed, std::uint64_t id, float dt);

inline constexpr const char* kRunnerShouts[6] = {
    "MILE 23! OR 3!",         "PACE YOURSELF, GARY!",   "WATER! WATER!",
    "I CAN'T FEEL MY LEGS!",  "WHO PUT A HILL HERE?",   "IS THIS THE WAY TO THE FINISH?",
};

}  // namespace happenings
