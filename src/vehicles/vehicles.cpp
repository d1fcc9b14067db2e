#include "vehicles/vehicles.h"

#include "vehicles/cache.h"

namespace vehicles {

void VehiclePlugin::build(eng::App& app) const {
    app.add_message<VehicleImpact>()
        .add_message<RepairVehicle>()
        .add_message<ResetVehicle>()
        .add_systems(eng::Startup, eng::systems<build_model_cache>());
}

}  // namespace vehicles
