#pragma once
// The street party's rules, free of the world: the dark that lights the floor, the beat, the
// circling lights, the dancers' moves and the one credit for dancing.
#include <cstdint>
#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <functional>
#include <string>

#include "noise/noise.h"
#include "worldgen/layout.h"

namespace happenings {

inline constexpr float kDanceFloorReach = 14.0f;  // m from the floor's centre
inline constexpr float kFloorAhead = 4.7f;        // m in front of the stage

// Whether it is dark enough for the lights at a time of day (0 midnight, 0.5 noon).
bool party_night(float day);

// The disco lights' brightness: at night it peaks on each beat and halves before the next.
float disco_level(bool night, float beat_timer);
// Light i circles 3.4 m round and 3.4 m above the floor's centre; 1 and 3 the other way.
glm::vec3 disco_light_position(int i, double t, glm::vec3 floor);

// The party's drum: four beats a second. A beat gives true on even counts (the high tick), false
// on odd (the low thud); none between beats.
struct Beat {
    float timer = 0.0f;
    std::uint32_t count = 0;
};
std::optional<bool> beat_step(Beat& b, float dt);

// A dancer's frame: its facing, the arm it raises (0, 1, or none), whether it hops when its feet
// are still, and the line it says, if due: true for the cheer, false for the party line.
struct DanceMove {
    float facing = 0.0f;
    std::optional<int> arm;
    bool hop = false;
    std::optional<bool> cheer;
};
DanceMove dance_move(float phase, double t, float dt);

// Whether the player earns the dance: at night, nearer than 14 m to the floor, once a party.
bool dance_counts(bool partied, bool night, std::optional<glm::vec3> player, glm::vec3 floor);

// ---- the stage's place ----

inline constexpr int kStageTries = 80;
inline constexpr std::size_t kDancers = 12;

// The town a party goes to: the first whose edge is within 30 m of the player, else the nearest.
std::optional<std::size_t> party_town(const worldgen::IslandLayout& layout, glm::vec3 player);

// The first of 80 drawn spots in the town that is no road, level enough and whose box is clear;
// (x, ground height, z). `blocked` answers the box test (full size, centre).
std::optional<glm::vec3> stage_spot(const worldgen::IslandLayout& layout, const worldgen::Town& town, SplitMix64& rng,
                                    const std::function<bool(glm::vec3 size, glm::vec3 centre)>& blocked);

// The stage stands on whatever a ray down from 30 m above the ground meets within 60 m.
float stage_height(float ground, std::optional<float> hit_distance);

// The mirror ball hangs above the floor's edge, turned with the stage.
glm::vec3 mirror_ball_offset(glm::quat stage);

// The floor's centre: 4.7 m in front of the stage (along its -z).
glm::vec3 dance_floor(glm::vec3 stage, glm::quat rotation);

std::string party_headline(const std::string& town);

}  // namespace happenings
