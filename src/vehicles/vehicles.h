#pragma once
// The game's vehicles. For now the plugin builds every kind's model into the cache at start-up;
// nothing spawns or drives a vehicle yet.
#include "engine/app.h"

namespace vehicles {

struct VehiclePlugin {
    void build(eng::App& app) const;
};

}  // namespace vehicles
