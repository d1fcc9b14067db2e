#include "fixed_epoch.h"

#include <memory>
#include <type_traits>

#include "world_internal.h"

namespace eng {

std::uint64_t fixed_epoch(const PhysicsWorld& world) {
    // The world holds its parts alone, so it stands where they do: read without a member of its own.
    static_assert(std::is_standard_layout_v<PhysicsWorld>);
    return reinterpret_cast<const std::unique_ptr<PhysicsWorld::Impl>&>(world)->fixed_epoch;
}

}  // namespace eng
