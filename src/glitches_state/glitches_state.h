#pragma once
// What the modules below the glitch layer may say to it or put on their things: the vehicles
// mark a loose wheel, the world events ask for a hotfix, the walkers leave a flying person alone.
#include <glm/glm.hpp>

#include <cstdint>

namespace glitches {

// A staged glitch was seen: its number in the known-issue list.
struct FeatureSeen {
    std::uint8_t id = 0;
};

// Asks for a hotfix of `kind`; kAnyHotfix lets the layer pick.
inline constexpr std::uint8_t kAnyHotfix = 255;
struct StartHotfix {
    std::uint8_t kind = kAnyHotfix;
};

// Asks for a trip below the island from `from`; 255 goes anywhere.
struct EnterDevRoom {
    glm::vec3 from{0.0f};
    std::uint8_t destination = 255;
};

// On every wheel that came off (or never had) a car.
struct RunawayWheel {
    float radius = 0.42f;
};

// A person flying on whirling arms. Its velocity is the glitch layer's to set.
struct Helicopter {
    float age = 0.0f;
    float spin = 0.0f;       // rotor speed, grows to 26
    float altitude = 0.0f;   // hover height over the ground, or over the sea
    float heading = 0.0f;    // a pedestrian's wandering direction, radians
    float countdown = 0.0f;  // s until the rotor fails
    bool engaged = false;
    bool player_controlled = false;
};

}  // namespace glitches
