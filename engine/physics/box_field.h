#pragma once
// Collision routines of our own, registered with a world's dispatcher: boxes on heightfields, and
// convex bodies that skip walking a mesh's tree where it has no triangle near them.
#include <memory>

#include "internal.h"

namespace eng::physics_detail {

// Lives as long as the dispatcher it is installed in; fields that are not ours keep Bullet's path.
class BoxFieldCollisions {
public:
    BoxFieldCollisions();
    ~BoxFieldCollisions();
    void install(btCollisionConfiguration& config, btCollisionDispatcher& dispatcher);

private:
    struct Funcs;
    std::unique_ptr<Funcs> funcs_;
};

}  // namespace eng::physics_detail
