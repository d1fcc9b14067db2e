#pragma once
// The helicopter's airframe and main rotor, shared by the police and news helicopters and
// the player's own.
#include "meshgen/meshgen.h"

#include <glm/vec4.hpp>

#include <string_view>

namespace police {

// Built with the nose towards −z and y up. The rotor is a separate mesh about its own hub
// (blades in the XZ plane) so that the caller can spin it on a child entity.
struct HelicopterMeshes {
    meshgen::MeshBuilder body;
    meshgen::MeshBuilder rotor;
};

// Colours are linear RGBA. The livery is lettered on both flanks, readable from outside:
// towards the tail on the left, towards the nose on the right.
HelicopterMeshes build_helicopter_mesh(glm::vec4 body_colour, glm::vec4 accent_colour, glm::vec4 text_colour,
                                       std::string_view livery);

}  // namespace police
