#pragma once
// A count of the changes to the world's static bodies: what a cast that sees them alone answers
// holds while the count holds, so a caller may keep its answers from step to step. Kinematic
// and dynamic bodies move without counting: a kept answer must stay clear of them itself.
#include <cstdint>

#include "engine/physics.h"

namespace eng {

// Grows whenever a static body in the world is added, removed, disabled or enabled, moved or
// turned, or given another collider, kind, layers or sensor flag, and once more a few substeps
// later as the change settles; never otherwise. No two worlds ever show the same count.
std::uint64_t fixed_epoch(const PhysicsWorld& world);

}  // namespace eng
