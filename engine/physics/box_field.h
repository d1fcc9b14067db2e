#pragma once
// A collision routine of our own for boxes on heightfields, registered with a world's dispatcher.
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
