#pragma once
// Reading removals: which entities lost a component (removed, replaced or despawned with it).
// A component opts in from its remove hook,
//     static void on_remove(eng::World& w, eng::Entity e) { eng::record_removal<T>(w, e); }
// the app registers `add_message<eng::Removal<T>>()`, and a system reads `eng::Removed<T>`:
// each removal once, in order, like any message.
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

template <typename T>
using Removed = MessageReader<Removal<T>>;

}  // namespace eng
