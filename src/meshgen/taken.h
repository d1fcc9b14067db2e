#pragma once
// Finishing a builder that is done with: its lists become the mesh's instead of being copied.
#include <source_location>

#include "meshgen/meshgen.h"

namespace meshgen {

// What finish_mesh makes, taking the builder's lists where they hold little spare room (a
// list with more is copied to its size, so the kept mesh holds no more memory than a copy):
// a sign's or a track's hundred thousand vertices are not written twice. The builder is
// left empty or as it was.
eng::Mesh finish_mesh_moved(MeshBuilder&& mesh, std::source_location where = std::source_location::current());

}  // namespace meshgen
