#pragma once
// A vehicle for the studio's turntable: the kind's model as a plain tree of drawn entities,
// with no body, collider or behaviour, in one paint and on one set of render layers so that
// only the studio's camera sees it. The light bars stay off: nothing would ever flash them.
#include <glm/glm.hpp>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"

namespace vehicles {

// A display wheel hangs this share of its suspension travel below its mount.
inline constexpr float kShowroomWheelDrop = 0.6f;

// Queues the tree with its origin at `position`, unturned, and returns the root (named
// "Showroom model"); despawning the root takes the whole tree. Only the body and the parts
// get meshes of their own; the rest is the cache's. Wheels hang unturned, unless the kind
// hides its wheels.
eng::Entity spawn_showroom_model(eng::Commands& commands, const VehicleModelCache& cache,
                                 eng::Assets<eng::Mesh>& meshes,
                                 VehicleKind kind, const eng::Handle<eng::StandardMaterial>& paint,
                                 eng::RenderLayers layers, glm::vec3 position);

}  // namespace vehicles
