#pragma once
// Reading removals: which entities lost a component (removed, replaced or despawned with it).
// A component opts in from its remove hook,
//     static void on_remove(eng::World& w, eng::Entity e) { eng::record_removal<T>(w, e); }
// and the app registers `add_message<eng::Removal<T>>()`; or, for any type (another module's,
// an enum), `eng::track_removals<T>(world)` does both from the world's side. A system reads
// `eng::Removed<T>`: each removal once, in order, like any message.
#include "engine/ecs/entity.h"
#include "engine/ecs/message.h"
#include "engine/ecs/system.h"
#include "engine/ecs/world.h"

namespace eng {

template <typename T>
struct Removal {
    Entity entity;
};

// Does nothing until the removals of `T` are registered, so worlds that never read them pay nothing.
template <typename T>
void record_removal(World& w, Entity e) {
    if (Messages<Removal<T>>* log = w.resource_mut<Messages<Removal<T>>>()) log->write(Removal<T>{e});
}

// Not for a type whose own hook records its removals already: each would come twice.
template <typename T>
void track_removals(World& w) {
    w.add_message<Removal<T>>();
    w.set_remove_hook(type_id<T>(), [](World& world, Entity e) { record_removal<T>(world, e); });
}

template <typename T>
using Removed = MessageReader<Removal<T>>;

}  // namespace eng
