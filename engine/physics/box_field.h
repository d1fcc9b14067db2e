#pragma once
// Collision routines of our own, registered with a world's dispatcher: boxes on heightfields, and
// convex bodies that skip walking a mesh's tree where it has no triangle near them.
#include <memory>

#include "internal.h"

namespace eng::physics_detail {

// What a convex body's pass with a mesh hands the dispatch that called it, when the pass found
// the mesh clear round the body and the pair without points: a box in the world (for a mesh
// placed unturned) that the body's broadphase box may not leave while the pair's next passes
// would find the same and do nothing.
struct ClearPass {
    const void* algorithm = nullptr;  // the pair's: only its own pass answers
    const btCollisionObject* convex = nullptr;
    bool clear = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};
// The pass the dispatch has under way on this thread, or none.
ClearPass*& clear_pass();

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
