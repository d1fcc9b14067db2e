#pragma once
// The floats' dressing: the decoration of each, its bulbs and the shared bulb, in the vehicle's
// own frame (+Y up, lengths along Z), colours already linear.
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "meshgen/meshgen.h"

namespace carnaval {

// Float 0's speakers and feather fan, float 1's King Momo, float 2's tumba drums and flag.
meshgen::MeshBuilder decoration_mesh(std::size_t float_index);
// The bulbs along the float's sides: 16 on the pickups, 28 on the van.
std::vector<glm::vec3> bulb_places(std::size_t float_index);
meshgen::MeshBuilder bulb_mesh();

}  // namespace carnaval
