// The start-up build of every kind's model and the shared vehicle materials.
#include "vehicles/cache.h"

#include <algorithm>
#include <utility>

#include "engine/jobs.h"
#include "meshgen/meshgen.h"

namespace vehicles {
namespace {

using vehicle_models::MaterialSlot;

struct MaterialRow {
    glm::vec3 base;  // sRGB
    glm::vec3 emissive{0.0f};  // linear
    float roughness = 0.5f;
    float metallic = 0.0f;
    float reflectance = 0.5f;
};

// By slot; the last row serves both indicators in the dark half of their blink.
constexpr std::array<MaterialRow, 17> kSlotMaterials{{
    {{1.0f, 1.0f, 1.0f}, {}, 0.4f, 0.1f},                           // paint, tinted per vehicle
    {{0.07f, 0.07f, 0.075f}, {}, 0.65f},                            // trim
    {{0.86f, 0.87f, 0.9f}, {}, 0.16f, 1.0f},                        // chrome
    {{0.06f, 0.09f, 0.12f}, {}, 0.04f, 0.2f, 1.0f},                 // water, and every window
    {{1.0f, 1.0f, 1.0f}, {6.0f, 5.8f, 4.8f}},                       // headlamp
    {{0.8f, 0.05f, 0.05f}, {4.0f, 0.15f, 0.1f}},                    // tail lamp
    {{0.045f, 0.045f, 0.05f}, {}, 0.92f},                           // rubber, and every tyre
    {{0.62f, 0.63f, 0.66f}, {}, 0.28f, 0.85f},                      // wheel metal, and every rim
    {{0.42f, 0.27f, 0.5f}, {}, 1.0f},                               // upholstery
    {{1.0f, 0.6f, 0.1f}, {7.0f, 3.2f, 0.4f}},                       // amber
    {{0.45f, 0.3f, 0.18f}, {}, 0.8f},                               // timber
    {{0.95f, 0.7f, 0.36f}, {}, 0.95f},                              // bread
    {{1.0f, 0.1f, 0.1f}, {30.0f, 1.2f, 1.0f}},                      // siren red
    {{0.1f, 0.3f, 1.0f}, {1.0f, 5.0f, 32.0f}},                      // siren blue
    {{0.98f, 0.95f, 0.88f}, {}, 0.7f},                              // cream
    {{0.85f, 0.05f, 0.08f}, {}, 0.25f},                             // cherry
    {{0.95f, 0.5f, 0.08f}, {0.25f, 0.1f, 0.0f}, 0.2f},              // indicators
}};

eng::StandardMaterial from_row(const MaterialRow& row) {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4(row.base, 1.0f));
    m.emissive = glm::vec4(row.emissive, 1.0f);
    m.perceptual_roughness = row.roughness;
    m.metallic = row.metallic;
    m.reflectance = row.reflectance;
    return m;
}

// What a kind needs that can be built away from the asset stores.
struct BuiltKind {
    vehicle_models::VehicleModel model;
    vehicle_models::WheelMeshes wheels;
    vehicle_models::VehicleModel far;
    vehicle_models::WheelMeshes far_wheels;
};

BuiltKind build_kind(VehicleKind kind) {
    const VehicleSpec spec = vehicle_spec(kind);
    constexpr meshgen::Detail kFar = meshgen::Detail::Far;
    return {vehicle_models::build_vehicle_model(kind),
            vehicle_models::build_wheel_meshes(spec.wheel_radius, spec.wheel_width, kind),
            vehicle_models::build_vehicle_model(kind, kFar),
            vehicle_models::build_wheel_meshes(spec.wheel_radius, spec.wheel_width, kind, kFar)};
}

bool has_triangles(const meshgen::MeshBuilder& mesh) { return !mesh.indices.empty(); }

}  // namespace

void cache_kind(VehicleModelCache& cache, VehicleKind kind, vehicle_models::VehicleModel model,
                const vehicle_models::WheelMeshes& wheels, eng::Assets<eng::Mesh>& meshes) {
    const std::size_t k = VehicleModelCache::index(kind);
    for (const vehicle_models::SlotMesh& s : model.slot_meshes)
        if (has_triangles(s.mesh)) cache.slot_meshes[k].push_back({meshes.add(meshgen::finish_mesh(s.mesh)), s.slot});
    if (has_triangles(model.glass)) cache.glass[k] = meshes.add(meshgen::finish_mesh(model.glass));
    eng::Handle<eng::Mesh> tyre = meshes.add(meshgen::finish_mesh(wheels.tyre));
    eng::Handle<eng::Mesh> rim = meshes.add(meshgen::finish_mesh(wheels.rim));
    cache.wheels[k] = {std::move(tyre), std::move(rim)};
    // A spinner is kept even when empty: consumers count on one entry per spinning part.
    for (const vehicle_models::SpinnerPart& s : model.spinners)
        cache.spinners[k].push_back({meshes.add(meshgen::finish_mesh(s.mesh)), s.pivot, s.slot, s.axis});
    cache.models[k] = std::move(model);
}

void cache_far_kind(VehicleModelCache& cache, VehicleKind kind, const vehicle_models::VehicleModel& far,
                    const vehicle_models::WheelMeshes& wheels, eng::Assets<eng::Mesh>& meshes) {
    FarModel& f = cache.far[VehicleModelCache::index(kind)];
    f.body = meshes.add(meshgen::finish_mesh(far.body));
    for (const vehicle_models::ModelPart& p : far.parts) f.parts.push_back(meshes.add(meshgen::finish_mesh(p.mesh)));
    for (const vehicle_models::SlotMesh& s : far.slot_meshes)
        if (has_triangles(s.mesh)) f.slot_meshes.push_back(meshes.add(meshgen::finish_mesh(s.mesh)));
    if (has_triangles(far.glass)) f.glass = meshes.add(meshgen::finish_mesh(far.glass));
    f.wheels = {meshes.add(meshgen::finish_mesh(wheels.tyre)), meshes.add(meshgen::finish_mesh(wheels.rim))};
    for (const vehicle_models::SpinnerPart& s : far.spinners)
        f.spinners.push_back(meshes.add(meshgen::finish_mesh(s.mesh)));
}

eng::StandardMaterial slot_material(MaterialSlot slot) {
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(slot), kSlotMaterials.size() - 1);
    return from_row(kSlotMaterials[i]);
}

void build_model_cache(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    // The models are pure: build them all at once, then add the meshes in kind order.
    std::array<BuiltKind, kKindCount> built;
    eng::for_each_index("vehicle models", kKindCount, eng::machine_worker_count(8),
                        [&](std::size_t k) { built[k] = build_kind(all_kinds[k]); });

    VehicleModelCache cache;
    for (std::size_t slot = 0; slot < 16; ++slot)
        cache.materials[slot] = materials->add(slot_material(static_cast<MaterialSlot>(slot)));
    cache.charred = materials->add(from_row({{0.06f, 0.055f, 0.05f}, {}, 1.0f}));
    cache.brake_lit = materials->add(from_row({{1.0f, 0.1f, 0.08f}, {22.0f, 0.9f, 0.5f}}));
    cache.reverse_lit = materials->add(from_row({{1.0f, 1.0f, 1.0f}, {9.0f, 9.0f, 8.5f}}));
    cache.materials[16] = materials->add(slot_material(MaterialSlot::IndicatorLeft));
    cache.materials[17] = cache.materials[16];
    cache.indicator_lit = materials->add(from_row({{1.0f, 0.62f, 0.1f}, {26.0f, 10.0f, 0.6f}}));

    for (std::size_t k = 0; k < kKindCount; ++k) {
        cache_kind(cache, all_kinds[k], std::move(built[k].model), built[k].wheels, *meshes);
        cache_far_kind(cache, all_kinds[k], built[k].far, built[k].far_wheels, *meshes);
    }
    commands.insert_resource(std::move(cache));
}

}  // namespace vehicles
