#pragma once
// The helicopter's airframe and main rotor, shared by the police and news helicopters and
// the player's own.
#include "meshgen/meshgen.h"

#include <glm/gtc/quaternion.hpp>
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

// A rotation taken apart as yaw about Y, then pitch about X, then roll about Z, and put
// back together in the same order: how the helicopters steer their attitude.
struct Attitude {
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
};
Attitude attitude_of(glm::quat rotation);
glm::quat rotation_of(Attitude attitude);

}  // namespace police
