#pragma once
// Small pieces the road-side builders share: sRGB colours, quads and triangles
// turned to face a wanted way, and the vertex and index lists of a collider.
#include "engine/physics.h"
#include "engine/render.h"
#include "meshgen.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace terrain {

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

// Whole-quad normal (both triangles), so a quad whose first triangle has no
// area still knows which way it faces.
inline glm::vec3 quad_normal(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    return glm::cross(b - a, c - a) + glm::cross(c - a, d - a);
}

// Adds the quad in the given order, or reversed when that faces away from `want`.
inline void add_quad_facing(meshgen::MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
                            glm::vec4 colour, glm::vec3 want) {
    if (glm::dot(quad_normal(a, b, c, d), want) < 0.0f)
        meshgen::add_quad(mesh, d, c, b, a, colour);
    else
        meshgen::add_quad(mesh, a, b, c, d, colour);
}

inline void add_triangle_facing(meshgen::MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 colour,
                                glm::vec3 want) {
    if (glm::dot(glm::cross(b - a, c - a), want) < 0.0f)
        meshgen::add_triangle(mesh, a, c, b, colour);
    else
        meshgen::add_triangle(mesh, a, b, c, colour);
}

// Triangles gathered for one triangle-mesh collider.
struct ColliderLists {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;

    bool empty() const { return indices.empty(); }
    void add_triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        const auto n = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c});
        indices.insert(indices.end(), {n, n + 1, n + 2});
    }
    // Four corners and the triangles (0, 1, 2), (0, 2, 3).
    void add_quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        const auto n = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        indices.insert(indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
    }
    // A plain mesh collider (no fix-ups); nothing when the lists are empty or refused.
    std::optional<eng::Collider> build() const {
        if (empty()) return std::nullopt;
        eng::ColliderResult made = eng::Collider::trimesh(vertices, indices);
        if (!made) return std::nullopt;
        return made.value();
    }
};

}  // namespace terrain
