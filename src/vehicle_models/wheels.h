#pragma once
// One road wheel as two meshes, so that the tyre and the rim take different materials.
// The wheel's own frame: metres, the axle along X, the centre at the origin, the spokes and
// hub cap on the +X face.
#include "meshgen/meshgen.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace vehicle_models {

struct WheelMeshes {
    meshgen::MeshBuilder tyre;
    meshgen::MeshBuilder rim;
};

// Every wheel of a kind shares one pair; only the monster truck's tyres get tread blocks.
// A far pair is cut coarse and leaves out the spokes, which no far pixel shows.
WheelMeshes build_wheel_meshes(float radius, float width, vehicles::VehicleKind kind,
                               meshgen::Detail detail = meshgen::Detail::Near);

}  // namespace vehicle_models
