#pragma once
// Street crime's people. Only the thief is declared yet: hitting a crook is no offence. The
// snatching and the chase after the bag come later.
#include <glm/vec3.hpp>

#include "engine/ecs.h"

namespace crime {

struct Thief {
    eng::Entity victim;      // who gets the bag back
    float time_left = 45.0f;  // gets away at 0
    float caught_for = 0.0f;  // the player within reach on foot, without a break
    glm::vec3 flee_dir{0.0f};
    float taunt_in = 2.5f;
};

}  // namespace crime
