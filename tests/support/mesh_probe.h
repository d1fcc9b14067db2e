#pragma once
// Reading shapes back out of a mesh builder: where a box added with meshgen::add_box sits,
// how it is turned, and the bounds of a whole mesh.
#include <glm/glm.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "meshgen/meshgen.h"

namespace test {

// A box of 24 vertices as meshgen::add_box lays it out: faces +X, -X, +Y, -Y, +Z, -Z.
struct BoxProbe {
    glm::vec3 centre{0.0f};
    glm::vec3 half_extents{0.0f};  // along the box's own axes
    glm::vec3 axis_x{0.0f}, axis_y{0.0f}, axis_z{0.0f};
};

inline BoxProbe box_at(const meshgen::MeshBuilder& mesh, std::size_t first_vertex) {
    constexpr std::size_t kVertices = 24;
    BoxProbe box;
    for (std::size_t i = 0; i < kVertices; ++i) box.centre += mesh.positions[first_vertex + i];
    box.centre /= static_cast<float>(kVertices);
    box.axis_x = mesh.normals[first_vertex];
    box.axis_y = mesh.normals[first_vertex + 8];
    box.axis_z = mesh.normals[first_vertex + 16];
    for (std::size_t i = 0; i < kVertices; ++i) {
        const glm::vec3 d = mesh.positions[first_vertex + i] - box.centre;
        box.half_extents = glm::max(box.half_extents, glm::abs(glm::vec3(glm::dot(d, box.axis_x), glm::dot(d, box.axis_y),
                                                                          glm::dot(d, box.axis_z))));
    }
    return box;
}

struct Bounds {
    glm::vec3 min{0.0f}, max{0.0f};
    glm::vec3 centre() const { return 0.5f * (min + max); }
    glm::vec3 half_extents() const { return 0.5f * (max - min); }
};

// Over the vertices from `first` up to `end` (all of them by default); there must be some.
inline Bounds bounds_of(const meshgen::MeshBuilder& mesh, std::size_t first = 0,
                        std::size_t end = std::numeric_limits<std::size_t>::max()) {
    Bounds b{mesh.positions[first], mesh.positions[first]};
    for (std::size_t i = first; i < std::min(end, mesh.positions.size()); ++i) {
        b.min = glm::min(b.min, mesh.positions[i]);
        b.max = glm::max(b.max, mesh.positions[i]);
    }
    return b;
}

inline std::size_t triangles(const meshgen::MeshBuilder& mesh) { return mesh.indices.size() / 3; }

// The unnormalised face direction of triangle t, by its winding.
inline glm::vec3 triangle_facing(const meshgen::MeshBuilder& mesh, std::size_t t) {
    const glm::vec3 a = mesh.positions[mesh.indices[3 * t]];
    const glm::vec3 b = mesh.positions[mesh.indices[3 * t + 1]];
    const glm::vec3 c = mesh.positions[mesh.indices[3 * t + 2]];
    return glm::cross(b - a, c - a);
}

}  // namespace test
