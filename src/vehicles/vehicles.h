#pragma once
// The game's vehicles: the entity and its components (vehicle.h), the model cache built at
// start-up (cache.h), and the plugin that wires their systems.
#include "engine/app.h"
#include "vehicles/vehicle.h"

namespace vehicles {

struct VehiclePlugin {
    void build(eng::App& app) const;
};

}  // namespace vehicles
