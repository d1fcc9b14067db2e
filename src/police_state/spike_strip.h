#pragma once
// The spike strip the roadblocks lay across a road, and its mesh.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"

namespace police {

struct SpikeStrip {
    glm::vec3 axis{1.0f, 0.0f, 0.0f};   // horizontal unit vector along the strip, across the road
    glm::vec3 along{0.0f, 0.0f, 1.0f};  // horizontal unit road direction
    float half_length = 0.0f;
    float life = 40.0f;  // s before it is taken away
    bool hit = false;    // it has punctured a tyre and said so
};

// The unit road direction on the ground (x, z); (0, 1) when none can be formed.
glm::vec2 strip_road_direction(glm::vec3 road_direction);

// Plate, two rows of spikes leaning apart and yellow end caps, along the local x axis.
meshgen::MeshBuilder build_spike_strip_mesh(float half_length);

// Lays a strip across the road at `position`; its mesh goes into `meshes`.
eng::Entity spawn_spike_strip(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                              const eng::Handle<eng::StandardMaterial>& material, glm::vec3 position,
                              glm::vec3 road_direction, float half_length);

}  // namespace police
