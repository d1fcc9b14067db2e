#include "vehicles/showroom_model.h"

#include <string>

#include "engine/transform.h"
#include "meshgen/meshgen.h"

namespace vehicles {
namespace {

using vehicle_models::MaterialSlot;

bool is_light_bar(MaterialSlot slot) { return slot == MaterialSlot::SirenRed || slot == MaterialSlot::SirenBlue; }

}  // namespace

eng::Entity spawn_showroom_model(eng::Commands& commands, const VehicleModelCache& cache,
                                 eng::Assets<eng::Mesh>& meshes,
                                 VehicleKind kind, const eng::Handle<eng::StandardMaterial>& paint,
                                 eng::RenderLayers layers, glm::vec3 position) {
    const VehicleSpec spec = vehicle_spec(kind);
    const vehicle_models::VehicleModel& model = cache.model(kind);
    const eng::Entity root = commands
                                 .spawn(eng::Name{"Showroom model"}, eng::Transform::from_translation(position),
                                        eng::Visibility{}, layers)
                                 .id();
    const auto child = [&](eng::Entity parent, const eng::Handle<eng::Mesh>& mesh,
                           const eng::Handle<eng::StandardMaterial>& material, eng::Transform at) {
        return commands
            .spawn(eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material}, at, eng::Visibility{},
                   layers, eng::ChildOf{parent})
            .id();
    };
    const auto material_of = [&](MaterialSlot slot) -> const eng::Handle<eng::StandardMaterial>& {
        return slot == MaterialSlot::Paint ? paint : cache.material(slot);
    };

    if (!spec.hide_wheels) {
        const WheelPair& wheels = cache.wheels_of(kind);
        const glm::vec3 drop(0.0f, kShowroomWheelDrop * spec.handling.suspension_length, 0.0f);
        for (const WheelSpec& w : spec.wheels) {
            const eng::Entity tyre = child(root, wheels.tyre, cache.material(MaterialSlot::Rubber),
                                           eng::Transform::from_translation(w.mount - drop));
            child(tyre, wheels.rim, cache.material(MaterialSlot::WheelMetal), eng::Transform{});
        }
    }
    child(root, meshes.add(meshgen::finish_mesh(model.body)), paint, eng::Transform{});
    for (const SlotMeshHandle& s : cache.slot_meshes_of(kind))
        if (!is_light_bar(s.slot)) child(root, s.mesh, material_of(s.slot), eng::Transform{});
    if (const std::optional<eng::Handle<eng::Mesh>>& glass = cache.glass_of(kind))
        child(root, *glass, cache.material(MaterialSlot::Water), eng::Transform{});
    for (const vehicle_models::ModelPart& part : model.parts)
        child(root, meshes.add(meshgen::finish_mesh(part.mesh)), material_of(part.slot), eng::Transform{});
    for (const SpinnerMesh& s : cache.spinners_of(kind))
        child(root, s.mesh, cache.material(s.slot), eng::Transform::from_translation(s.pivot));
    return root;
}

}  // namespace vehicles
