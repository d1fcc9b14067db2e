#pragma once
// The time trials: tracks laid along the longest roads, a start gate each, one checkpoint ring
// moved from checkpoint to checkpoint, medals and the best times.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ecs/entity.h"

namespace races {

// What the map shows of a track: its name and its start.
struct TimeTrial {
    std::string name;
    glm::vec3 position{0.0f};
};

struct RaceRun {
    std::uint64_t track = 0;  // index into `Races::tracks`
    std::uint64_t next = 0;   // checkpoints passed, and so the one to pass next
    float elapsed = 0.0f;
};

struct RaceTrack {
    std::string name;
    std::vector<std::pair<glm::vec3, glm::vec3>> checkpoints;  // road point and direction, in driving order
    std::uint64_t slot = 0;  // which of the ten best times is this track's
    glm::vec3 start{0.0f};
    glm::vec3 start_dir{0.0f, 0.0f, -1.0f};  // level and unit
    float gold = 0.0f, silver = 0.0f, bronze = 0.0f;
};

struct Races {
    std::vector<TimeTrial> trials;  // one per track, for the map
    std::optional<RaceRun> run;
    std::optional<std::uint64_t> near;  // the track whose start is close, while no race runs
    std::vector<RaceTrack> tracks;
    std::optional<eng::Entity> ring;
    bool spawned = false;
};

struct CheckpointRing {};
struct RaceChip {};
struct RaceText {};

}  // namespace races
