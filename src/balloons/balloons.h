#pragma once
// Balloons: placed on something movable they tie to it, or to the player when nothing is there;
// they float on strings, lift what they hold (three beat gravity) and pop.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/app.h"
#include "engine/ecs.h"
#include "meshgen/meshgen.h"

namespace balloons {

struct Balloon {
    eng::Entity anchor{};
    eng::Entity string{};
    glm::vec3 attach{0.0f};  // in the anchor's frame
    glm::vec3 offset{0.0f};  // of the balloon from the attach point, in the world
    float age = 0.0f;
    glm::vec3 velocity{0.0f};
};

inline constexpr std::size_t kMostBalloons = 30;
inline constexpr std::uint8_t kBalloonItem = 8;

// The palette entry of the `count`-th balloon tied (from 1): yellow first.
std::size_t colour_of(std::uint32_t count);
// Where the `n`-th balloon on one thing (from 0) floats over its attach point.
glm::vec3 balloon_offset(std::uint32_t n);
// The inflate: 0 at tying, a small overshoot, 1 from 1/3 s.
float inflate_scale(float age);
// The upward speed `n` balloons add in `dt` to a body rising at `vy`.
float lift_step(std::uint32_t n, float gravity_scale, float vy, float dt);
// Whether a balloon this old, this high over the ground, pops.
bool pops(float age, float height_over_ground);
std::string_view remark_line(std::uint32_t counter);

meshgen::MeshBuilder build_balloon_mesh(std::size_t colour);
meshgen::MeshBuilder build_string_mesh();

struct BalloonsPlugin {
    void build(eng::App& app) const;
};

}  // namespace balloons
