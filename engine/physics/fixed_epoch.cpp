#include "fixed_epoch.h"

#include "world_internal.h"

namespace eng {

std::uint64_t fixed_epoch(const PhysicsWorld& world) {
    return impl_of(world).fixed_epoch;
}

}  // namespace eng
