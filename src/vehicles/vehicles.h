#pragma once
// The game's vehicles: the entity and its components (vehicle.h), the model cache built at
// start-up (cache.h), spawning (spawn.h), and the plugin that wires their systems.
#include "engine/app.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// The fixed-step sets: every step detects the last step's impacts before it drives.
struct VehicleSet {
    static constexpr eng::SystemSet Impacts{"VehicleImpacts"};
    static constexpr eng::SystemSet Physics{"VehiclePhysics"};
};

struct VehiclePlugin {
    void build(eng::App& app) const;
};

}  // namespace vehicles
