#pragma once
// The accessory meshes, in the order a look numbers them (entry n is look number n + 1).
// They carry all their colour in their vertices and are drawn with the white accessory
// material. Glasses and face pieces are in the head's frame, back pieces in the standing
// body's (y up from the soles).
#include <vector>

#include "engine/render.h"

namespace characters {

// Sunglasses, nerd, 3D, monocle, star.
std::vector<eng::Mesh> build_glasses_meshes();
// Moustache, big beard, handlebar moustache, clown nose.
std::vector<eng::Mesh> build_face_piece_meshes();
// Backpack, cape, jetpack, guitar, angel wings, three feather fans.
std::vector<eng::Mesh> build_back_piece_meshes();

}  // namespace characters
