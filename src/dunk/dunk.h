#pragma once
// The dunk tank's state as the rest of the fairground reads it; the tank itself comes later and
// fills these in when it stands.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>

#include "engine/ecs.h"

namespace dunk {

struct Dunk {
    std::optional<glm::vec3> pos;  // the footprint's centre on the ground; none until it stands
    std::optional<std::uint32_t> balls;
    std::optional<float> splash;
    std::optional<eng::Entity> target;
    std::optional<eng::Entity> mayor;
    float timer = 0.0f;
    glm::vec3 facing{0.0f};
    glm::vec3 target_pos{0.0f};
    glm::vec3 line{0.0f};
    std::uint32_t hits = 0;
    bool spawned = false;
};

}  // namespace dunk
