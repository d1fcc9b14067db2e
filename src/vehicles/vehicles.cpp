#include "vehicles/vehicles.h"

#include "common/common.h"
#include "vehicles/dents.h"
#include "vehicles/drive_system.h"
#include "vehicles/fire.h"
#include "vehicles/impacts.h"
#include "vehicles/lights.h"
#include "vehicles/repair.h"
#include "vehicles/reset.h"
#include "vehicles/wheels_visual.h"

namespace vehicles {

void VehiclePlugin::build(eng::App& app) const {
    app.add_message<VehicleImpact>()
        .add_message<RepairVehicle>()
        .add_message<ResetVehicle>()
        .add_systems(eng::Startup, eng::systems<build_model_cache>())
        .configure_sets(eng::FixedUpdate, eng::SetConfig(VehicleSet::Physics).after(VehicleSet::Impacts))
        .add_systems(eng::FixedUpdate, eng::systems<detect_impacts>().in_set(VehicleSet::Impacts).run_if(
                                           eng::in_state(common::AppState::Playing)))
        .add_systems(eng::FixedUpdate, eng::systems<drive_vehicles>().in_set(VehicleSet::Physics).run_if(
                                           eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<apply_impacts, pose_wheel_visuals, turn_spinners, burn_vehicles,
                                               repair_vehicles, reset_vehicles, update_headlights, update_tail_lights,
                                               flash_blinkers, upload_crumpled_meshes>()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace vehicles
