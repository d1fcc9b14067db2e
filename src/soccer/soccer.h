#pragma once
// Car soccer on the airport's apron: the pitch frame, the ball and the match clock, as the map,
// the mentor and the match read them.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>

#include "engine/ecs/entity.h"

namespace soccer {

struct Soccer {
    glm::vec3 arena{0.0f};  // the centre spot, for the map; (0, 0, 0) until the pitch is built
    std::optional<eng::Entity> ball;
    std::optional<float> time_left;  // only while a match is on
    std::uint32_t goals = 0;         // this match's
    glm::vec3 centre{0.0f};          // y is the pitch's base level
    glm::vec3 axis{0.0f};            // along the pitch, level and unit
    glm::vec3 side{0.0f};            // across it
    float reset_delay = 0.0f;        // until the ball goes back on the spot after a goal
    bool spawned = false;
    bool near = false;  // the player is within reach of the centre spot
};

struct SoccerChip {};
struct SoccerText {};

}  // namespace soccer
