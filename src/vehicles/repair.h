#pragma once
// Mending a vehicle to what spawning made it, as far as damage goes: health, engine and fire,
// glass, tyres and wheels, every part back on without its hinge pose, every dent out, and each
// burnt mesh back in the material it was spawned with. Where it stands and how it moves stay.
#include <optional>

#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// The material a part was spawned with: the vehicle's paint for painted parts, else its slot's.
eng::Handle<eng::StandardMaterial> spawn_material(const VehicleModelCache& cache, const Vehicle& vehicle,
                                                  vehicle_models::PartId id);

void repair_vehicles(
    eng::MessageReader<RepairVehicle> requests, std::optional<eng::Res<VehicleModelCache>> cache,
    eng::Query<Vehicle&> vehicles,
    eng::Query<const eng::ChildOf&, Deformable&, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>,
               eng::Without<VehiclePart>>
        bodies,
    eng::Query<VehiclePart&, Deformable&, eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>,
               eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>, eng::Without<GlassPart>, eng::Without<WheelVisual>>
        parts,
    eng::Query<const GlassPart&, eng::Mut<eng::Visibility>, eng::Without<WheelVisual>> glass,
    eng::Query<const WheelVisual&, eng::Mut<eng::Visibility>> wheel_visuals);

}  // namespace vehicles
