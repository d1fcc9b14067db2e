#pragma once
// The world-event director's requests that other modules send. The director itself comes
// later; until it does, whoever sends a request registers it.
namespace events {

// A mystery crate is to come down at the ground point (x, z).
struct DropCrate {
    float x = 0.0f;
    float z = 0.0f;
};

}  // namespace events
