#pragma once
// Rooftops: the flat roofs of the town's voxel buildings get air-conditioners, vents,
// antennas, dishes, solar panels, planters, water towers and helipads, children of the
// building's body; a building that loses more than 7 % of its cells loses them in a puff.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"

namespace roofs {

// Looked at by the dresser, props or not: never dressed again.
struct RoofDone {};

struct RoofProps {
    std::vector<eng::Entity> props;  // in spawn order
    std::uint64_t voxels = 0;        // solid cells when dressed
    bool recount = true;             // the grid changed since its cells were last counted
};

// One mesh per prop kind, 0 to 7 in order.
struct RoofPropMeshes {
    std::vector<std::pair<std::uint8_t, eng::Handle<eng::Mesh>>> meshes;
};

inline constexpr std::uint8_t kPropKinds = 8;

// The prop of `kind` (0..7) in its own frame, foot on the roof at the origin.
meshgen::MeshBuilder roof_prop_mesh(std::uint8_t kind);

// Column tops: the highest solid layer per column (x + sx·z), −1 for an empty column.
bool is_interior_roof_cell(const std::vector<std::int32_t>& tops, std::int32_t sx, std::int32_t sz,
                           std::int32_t level, std::int32_t x, std::int32_t z);

struct RoofsPlugin {
    void build(eng::App& app) const;
};

}  // namespace roofs
