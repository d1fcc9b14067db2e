#pragma once
// The hat meshes, one per style, each in the hat's own frame: its seat at the origin, the
// front toward -Z. Plain hats are white and take the hat material's colour; costume hats
// carry their own colours.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/render.h"
#include "meshgen/meshgen.h"

namespace characters {

// Every style but 3 (no hat), keyed by style.
std::map<std::uint8_t, eng::Mesh> build_hat_meshes();

// The builder's triangles (as index triples, in their order) whose centroid lies on or above
// the equator and within the quarter turn that starts `sector_start` radians from +X toward +Z.
std::vector<std::uint32_t> keep_upper_sector(const meshgen::MeshBuilder& builder, float sector_start);

}  // namespace characters
