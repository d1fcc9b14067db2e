#pragma once
#include <cstdint>

// The world-event director's requests that other modules send; `EventsPlugin` registers both.
namespace events {

// A mystery crate is to come down at the ground point (x, z).
struct DropCrate {
    float x = 0.0f;
    float z = 0.0f;
};

// A world event is to start now: its number (0 to 17), or any one at random.
struct TriggerEvent {
    static constexpr std::uint8_t kRandom = 255;
    std::uint8_t kind = kRandom;
};

}  // namespace events
