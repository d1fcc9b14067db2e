#pragma once
// Pedestrians' hats blown off by a passing car: the draught of the player's fast car lifts
// each off as a loose body, and its owner runs after it, puts it back on once it lies still,
// or gives up. (Cones on the car's roof are conehat's; the player's own hats are wardrobe's.)
#include <cstdint>

#include "engine/app.h"
#include "engine/transform.h"

namespace hats {

// On a blown-off hat; `since` is the game clock's seconds when it blew off.
struct LooseHat {
    float since = 0.0f;
};

// On a pedestrian running after their hat. It comes and goes by the crowd, so it lives
// apart from the pedestrian's row rather than moving it twice.
struct ChasingHat {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    eng::Transform home;  // where the hat sat on the head
    eng::Entity hat;
    float chase_time = 0.0f;
};

// Whether the draught takes this person's hat in this half second (about 7 in 10 do).
bool loses_hat(eng::Entity person, double elapsed_secs);

struct HatsPlugin {
    void build(eng::App& app) const;
};

}  // namespace hats
