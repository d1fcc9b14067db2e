#include "vehicles/repair.h"

#include "vehicles/spawn.h"

namespace vehicles {
namespace {

using vehicle_models::MaterialSlot;
using vehicle_models::PartId;

void shape_back(Deformable& d) {
    d.current = d.rest;
    d.dirty = true;
}

void show(eng::Mut<eng::Visibility>& shown) {
    if (shown->mode != eng::Visibility::Inherited) shown.write().mode = eng::Visibility::Inherited;
}

// A burnt mesh gets back what it was spawned with; any other material was given on purpose.
void unburn(const VehicleModelCache* cache, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>& material,
            const eng::Handle<eng::StandardMaterial>& spawned) {
    if (cache && material->material == cache->charred) material.write().material = spawned;
}

}  // namespace

eng::Handle<eng::StandardMaterial> spawn_material(const VehicleModelCache& cache, const Vehicle& vehicle, PartId id) {
    for (const vehicle_models::ModelPart& part : cache.model(vehicle.kind).parts)
        if (part.id == id) return part.slot == MaterialSlot::Paint ? vehicle.paint_material : cache.material(part.slot);
    return vehicle.paint_material;
}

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
    eng::Query<const WheelVisual&, eng::Mut<eng::Visibility>> wheel_visuals) {
    const VehicleModelCache* models = cache ? &**cache : nullptr;
    for (const RepairVehicle& request : requests.read()) {
        Vehicle* found = vehicles.get(request.vehicle);
        if (!found) continue;  // gone since it was asked for
        Vehicle& vehicle = *found;
        const eng::Entity e = request.vehicle;
        vehicle.health = 100.0f;
        vehicle.engine_health = 100.0f;
        vehicle.fire_time = 0.0f;
        vehicle.wrecked = false;
        vehicle.glass_broken = false;
        for (WheelState& w : vehicle.wheels) {
            w.tyre_burst = false;
            w.detached = false;
        }

        bodies.each([&](const eng::ChildOf& link, Deformable& d,
                        eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>> material) {
            if (link.parent != e) return;
            shape_back(d);
            unburn(models, material, vehicle.paint_material);
        });
        std::uint8_t wings = 0;
        parts.each([&](VehiclePart& part, Deformable& d, eng::Mut<eng::Transform> transform,
                       eng::Mut<eng::Visibility> shown, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>> material) {
            if (part.vehicle != e) return;
            shape_back(d);
            part.detached = false;
            part.hp = part_max_hp(part.id);
            transform.write() = eng::Transform{};
            show(shown);
            if (part.id == PartId::LeftWing || part.id == PartId::RightWing) ++wings;
            if (models) unburn(models, material, spawn_material(*models, vehicle, part.id));
        });
        if (vehicle.kind == VehicleKind::WashingMachine || vehicle.kind == VehicleKind::PrivateJet) vehicle.wings = wings;

        glass.each([&](const GlassPart& g, eng::Mut<eng::Visibility> shown) {
            if (g.vehicle == e) show(shown);
        });
        // Tracks and skids are drawn by the body: those kinds' wheels stay hidden, as spawned.
        const bool hidden_wheels = vehicle_spec(vehicle.kind).hide_wheels;
        wheel_visuals.each([&](const WheelVisual& w, eng::Mut<eng::Visibility> shown) {
            if (w.vehicle == e && !hidden_wheels) show(shown);
        });
    }
}

}  // namespace vehicles
