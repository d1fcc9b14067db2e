#pragma once
// The mark on a vehicle that a delivery driver is still bringing to the player. It stands
// apart from module `delivery` so that the wardrobe, which the delivery's helpers reach through
// the people and their chatter, can dress a car on its way.
#include <cstdint>

namespace delivery {

struct Delivering {
    bool on_road = true;     // follows `road` toward the player; false: heads straight for them
    std::uint64_t road = 0;  // into the layout's roads, while on the road
    float age = 0.0f;        // s since the vehicle was put down
    float stuck = 0.0f;      // s slower than 1 m/s
    bool replaced = false;   // moved once to a fresh spot already
};

}  // namespace delivery
