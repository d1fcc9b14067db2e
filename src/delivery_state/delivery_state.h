#pragma once
// The mark on a vehicle that a delivery driver is still bringing to the player, and the
// delivery on its way. They stand apart from module `delivery` so that the wardrobe and the HUD,
// which the delivery builds on, can dress a car on its way and point at it.
#include <glm/glm.hpp>

#include <cstdint>
#include <string>

namespace delivery {

struct Delivering {
    bool on_road = true;     // follows `road` toward the player; false: heads straight for them
    std::uint64_t road = 0;  // into the layout's roads, while on the road
    float age = 0.0f;        // s since the vehicle was put down
    float stuck = 0.0f;      // s slower than 1 m/s
    bool replaced = false;   // moved once to a fresh spot already
};

// The delivery on its way, for the HUD.
struct Inbound {
    std::string name;  // the catalogue name in capitals; empty when nothing comes
    bool active = false;
    glm::vec3 position{0.0f};  // of the vehicle, while active
};

}  // namespace delivery
