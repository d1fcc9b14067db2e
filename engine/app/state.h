#pragma once
// States: a current value, a requested next value, and entities tied to a value.
#include <optional>

#include "engine/ecs/entity.h"

namespace eng {

template <typename S>
struct State {
    S current;
    const S& get() const { return current; }
};

template <typename S>
struct NextState {
    std::optional<S> pending;
    void set(S s) { pending = s; }
    void reset() { pending.reset(); }
};

// Sent on every transition.
template <typename S>
struct StateTransitionEvent {
    std::optional<S> exited;
    std::optional<S> entered;
};

// The entity is despawned (with its children) when the state leaves `state`.
template <typename S>
struct DespawnOnExit {
    S state;
};

// The entity is despawned (with its children) when the state enters `state`.
template <typename S>
struct DespawnOnEnter {
    S state;
};

}  // namespace eng
