#pragma once
// Dents: an impact pushes the vertices near it into the body and its parts, never further than
// a deformable's `max_dent` from where they were built; once a frame the dented meshes are sent
// to the renderer with fresh shading.
#include <glm/glm.hpp>

#include <span>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// How deep (m, along the impact) and how wide (m) an impact of `strength` dents; a depth that
// is not above 0 dents nothing.
struct DentSize {
    float depth = 0.0f;
    float radius = 0.0f;
};
DentSize dent_size(float strength);

// The factor in [0.75, 1.25) by which a vertex at `p` follows a dent, so dents are not smooth
// bowls; it changes once the vertex has moved.
float dent_jitter(glm::vec3 p);

// Pushes the vertices of `mesh` within `radius` of `point` by up to `push`, fading to nothing
// at the radius, and marks it dirty.
void dent_mesh(Deformable& mesh, glm::vec3 point, glm::vec3 push, float radius);

// Dents the deformables among a vehicle's `children`, all but its detached parts, by an impact
// at vehicle-local `point` along `direction` (into the vehicle) of `strength`.
void dent_deformables(std::span<const eng::Entity> children,
                      eng::Query<eng::Mut<Deformable>, VehiclePart*>& deformables, glm::vec3 point,
                      glm::vec3 direction, float strength);

// Also sets a dented mesh's far twin aside (SetAsideFar) and gives it back once it is whole.
void upload_crumpled_meshes(eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::Query<eng::Entity, eng::Mut<Deformable>, const eng::FarMesh*, const SetAsideFar*>
                                deformables,
                            eng::Commands commands);

}  // namespace vehicles
