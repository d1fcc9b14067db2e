#pragma once
// The paint shops: "Gas & Paint" stations where a wanted driver out of police sight gets a
// new coat and loses the chase.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/transform.h"

namespace spray {

// The nearest standing station's front while the player is wanted and driving; the HUD points at it.
struct Escape {
    std::optional<glm::vec3> front;
};

struct Station {
    eng::Transform transform;  // plot centre on the ground, turned by the plot's yaw; −z is the front
    std::optional<eng::Entity> body;       // the "Gas Station" building, when one stands there
    std::optional<eng::Entity> attendant;  // there exactly when the body is
    std::int32_t width = 16;               // m across the frame's x axis
    std::int32_t depth = 12;               // m along its z axis
    glm::vec3 front{0.0f};                 // 3 m in front of the centre
    std::uint8_t culture = 0;              // of the plot's town
};

struct Stations {
    std::vector<Station> list;  // in the order of the layout's plots
    bool built = false;
};

struct SprayPlugin {
    void build(eng::App& app) const;
};

}  // namespace spray
