#pragma once
// A moving body's pose and velocities read at once: the copy into its components after every
// step reads them for each of the world's moving bodies.
#include <cstdint>
#include <span>
#include <utility>

#include "engine/physics.h"

namespace eng {

struct BodyState {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 linear_velocity{0.0f};
    glm::vec3 angular_velocity{0.0f};
};

// What `position`, `rotation`, `linear_velocity` and `angular_velocity` answer, bit for bit, with
// the body looked up and its pose worked out once. An unknown body reads as they read it.
BodyState body_state(const PhysicsWorld& world, BodyId id);

// The owners of the bodies whose pose, velocities or sleep may have changed lately: every body
// awake in a step, and every one a setter reached (made, removed, moved, woken, put to sleep),
// `before` through the last step and `now` since it ended. A town's resting props are in neither.
// A reader that last read the same `world` after the step before the last one (`steps` one more
// than it saw then) or after the last one (the same) finds among them every body that changed
// since; one that missed a step must look at every body. An owner may be listed twice.
struct StirredBodies {
    std::span<const Entity> before, now;
    std::uint64_t world = 0, steps = 0;
};
StirredBodies stirred_bodies(const PhysicsWorld& world);

// The world's serial and its count of changes to which bodies sleep, and to whatever can make a
// body's sleep marker disagree with it (a body made, rebuilt, taken away, put to sleep or woken):
// while both stand, the markers stand as they were.
std::pair<std::uint64_t, std::uint64_t> sleep_changes(const PhysicsWorld& world);

}  // namespace eng
