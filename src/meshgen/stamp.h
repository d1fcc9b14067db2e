#pragma once
// One shape built once about the origin and copied to each place it stands, for a mesh of many
// of the same (a fair's bulbs): no trigonometry per copy.
#include <glm/glm.hpp>

#include "meshgen/meshgen.h"

namespace meshgen {

// Where a shape's copies are built from: its adder's centre argument. A centre of -0 leaves
// every offset as the adder computes it, sign and all, so a copy at `at` is, bit for bit, what
// the adder writes for a centre of `at` (for shapes whose points are centre + offset).
inline constexpr glm::vec3 kStampOrigin{-0.0f, -0.0f, -0.0f};

// Appends `unit` (built about kStampOrigin) moved to `at`: its vertices' positions plus `at`,
// its normals and colours as they are, its triangles after what `into` holds.
void stamp(MeshBuilder& into, const MeshBuilder& unit, glm::vec3 at);

// Room in `into` for `copies` more stamps of `unit`.
void make_room_for_stamps(MeshBuilder& into, const MeshBuilder& unit, std::size_t copies);

}  // namespace meshgen
