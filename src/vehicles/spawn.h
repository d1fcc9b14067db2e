#pragma once
// Every vehicle comes from `spawn_vehicle`: a kind of the catalogue turned into an entity tree
// from the model cache, with only the body, the parts and the paint of its own.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// The paint a vehicle gets: the given colour, else the kind's fixed colour, else one of the
// palette chosen by the seed. Linear RGBA.
glm::vec4 choose_paint(VehicleKind kind, std::optional<glm::vec4> paint, std::uint64_t seed);

// The level boxes of a kind's compound shape: the main body box at the origin, the cabin
// when the kind has one, and the wings of the two fixed-wing kinds.
std::vector<eng::ColliderPart> collision_boxes(VehicleKind kind);

// The one box around all of them, in the vehicle's own frame.
struct CollisionBounds {
    glm::vec3 centre{0.0f};
    glm::vec3 half_extents{0.0f};
};
CollisionBounds collision_bounds(VehicleKind kind);

// The vehicle's own body material in its paint.
eng::StandardMaterial paint_material(glm::vec4 paint);

// Hit points of a part when whole, by its id; repair restores them.
float part_max_hp(vehicle_models::PartId id);

// Spawns a vehicle of `kind` at `position`, turned by `yaw` about +Y, through deferred
// commands; the returned root may be given more components at once. `controller` is who
// drives it (`kNobody` or `kNonPlayer`; the player boards later).
eng::Entity spawn_vehicle(eng::Commands& commands, const VehicleModelCache& cache, eng::Assets<eng::Mesh>& meshes,
                          eng::Assets<eng::StandardMaterial>& materials, VehicleKind kind, glm::vec3 position,
                          float yaw, std::optional<glm::vec4> paint, std::uint8_t controller, std::uint64_t seed);

}  // namespace vehicles
