#pragma once
// Every kind's model, built once at start-up: the meshes that all vehicles of a kind share,
// the 21 materials that all vehicles share, and each kind's whole model, whose body and
// detachable parts every spawned vehicle finishes into meshes of its own.
#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicle_models/model.h"
#include "vehicle_models/wheels.h"

namespace vehicles {

inline constexpr std::size_t kSlotCount = 18;

struct SlotMeshHandle {
    eng::Handle<eng::Mesh> mesh;
    vehicle_models::MaterialSlot slot = vehicle_models::MaterialSlot::Trim;
};

struct WheelPair {
    eng::Handle<eng::Mesh> tyre;  // drawn with the rubber
    eng::Handle<eng::Mesh> rim;   // drawn with the wheel metal
};

// A spinning part's mesh, built about its own origin, which sits at `pivot` in model space.
struct SpinnerMesh {
    eng::Handle<eng::Mesh> mesh;
    glm::vec3 pivot{0.0f};
    vehicle_models::MaterialSlot slot = vehicle_models::MaterialSlot::Trim;
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
};

// Past this a vehicle is drawn with its kind's far model: well inside the distance at
// which traffic takes its body back, so a car driving without one is always a far one.
inline constexpr float kFarModelFrom = 45.0f;
inline constexpr float kFarModelMargin = 5.0f;

// A kind's model cut coarse for the far view, every mesh shared by all its vehicles: one per
// mesh of the near model (body, each part, each slot mesh with triangles, the glass, the
// wheel pair, each spinner), in the near model's order. Empty until the kind is cached.
struct FarModel {
    eng::Handle<eng::Mesh> body;
    std::vector<eng::Handle<eng::Mesh>> parts;
    std::vector<eng::Handle<eng::Mesh>> slot_meshes;
    eng::Handle<eng::Mesh> glass;
    WheelPair wheels;
    std::vector<eng::Handle<eng::Mesh>> spinners;
};

// Indexed by kind and by slot; nothing is written after start-up.
struct VehicleModelCache {
    eng::Handle<eng::StandardMaterial> charred;        // a burnt-out vehicle
    eng::Handle<eng::StandardMaterial> brake_lit;      // a tail lamp while braking
    eng::Handle<eng::StandardMaterial> reverse_lit;    // a tail lamp while reversing
    eng::Handle<eng::StandardMaterial> indicator_lit;  // an indicator in the lit half of its blink
    std::array<vehicle_models::VehicleModel, kKindCount> models;
    // Only slot meshes with triangles, in the model's order.
    std::array<std::vector<SlotMeshHandle>, kKindCount> slot_meshes;
    // Only kinds with windows.
    std::array<std::optional<eng::Handle<eng::Mesh>>, kKindCount> glass;
    std::array<WheelPair, kKindCount> wheels;
    std::array<std::vector<SpinnerMesh>, kKindCount> spinners;
    std::array<FarModel, kKindCount> far;
    // Slots 16 and 17 (the two indicators) hold one material.
    std::array<eng::Handle<eng::StandardMaterial>, kSlotCount> materials;

    const vehicle_models::VehicleModel& model(VehicleKind kind) const { return models[index(kind)]; }
    const std::vector<SlotMeshHandle>& slot_meshes_of(VehicleKind kind) const { return slot_meshes[index(kind)]; }
    const std::optional<eng::Handle<eng::Mesh>>& glass_of(VehicleKind kind) const { return glass[index(kind)]; }
    const WheelPair& wheels_of(VehicleKind kind) const { return wheels[index(kind)]; }
    const std::vector<SpinnerMesh>& spinners_of(VehicleKind kind) const { return spinners[index(kind)]; }
    const FarModel& far_of(VehicleKind kind) const { return far[index(kind)]; }
    const eng::Handle<eng::StandardMaterial>& material(vehicle_models::MaterialSlot slot) const {
        return materials[static_cast<std::size_t>(slot)];
    }

    static std::size_t index(VehicleKind kind) { return static_cast<std::size_t>(kind); }
};

// Adds a kind's shared meshes to the store: the slot meshes with triangles, the glass when
// there is any, the tyre and rim, every spinner; then keeps the model.
void cache_kind(VehicleModelCache& cache, VehicleKind kind, vehicle_models::VehicleModel model,
                const vehicle_models::WheelMeshes& wheels, eng::Assets<eng::Mesh>& meshes);

// Adds a kind's far meshes to the store, built from the far model and wheels.
void cache_far_kind(VehicleModelCache& cache, VehicleKind kind, const vehicle_models::VehicleModel& far,
                    const vehicle_models::WheelMeshes& wheels, eng::Assets<eng::Mesh>& meshes);

// The shared material of a slot (16 and 17 give the same one).
eng::StandardMaterial slot_material(vehicle_models::MaterialSlot slot);

// Builds the 29 models on worker threads, then adds their shared meshes in kind order, so
// the handles come out the same on every run; the cache is there from the first update on.
void build_model_cache(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

}  // namespace vehicles
