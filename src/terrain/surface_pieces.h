#pragma once
// Small pieces the road-side builders share: sRGB colours, plan-view vectors, quads
// and triangles turned to face a wanted way, and the vertex and index lists of a collider.
#include "engine/physics.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace terrain {

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

inline glm::vec2 plan(glm::vec3 p) { return {p.x, p.z}; }
inline glm::vec3 at_height(glm::vec3 p, float y) { return {p.x, y, p.z}; }
inline glm::vec3 at_height(glm::vec2 p, float y) { return {p.x, y, p.y}; }

// Zero when v has no usable length.
inline glm::vec2 unit2(glm::vec2 v) {
    const float len = glm::length(v);
    const glm::vec2 u = v / len;
    return len > 0.0f && std::isfinite(u.x) && std::isfinite(u.y) ? u : glm::vec2{0.0f};
}

// (-z, 0, x) of a direction, normalised; zero when it has no usable length.
inline glm::vec3 right_of(glm::vec3 d) {
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    const glm::vec3 s{-d.z / len, 0.0f, d.x / len};
    if (!(len > 0.0f) || !std::isfinite(s.x) || !std::isfinite(s.z)) return glm::vec3{0.0f};
    return s;
}

// right_of, or (-1, 0, 0) when the direction has no usable length.
inline glm::vec3 perp(glm::vec3 d) {
    const glm::vec3 s = right_of(d);
    return s == glm::vec3{0.0f} ? glm::vec3{-1.0f, 0.0f, 0.0f} : s;
}

// Whole-quad normal (both triangles), so a quad whose first triangle has no
// area still knows which way it faces.
inline glm::vec3 quad_normal(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    return glm::cross(b - a, c - a) + glm::cross(c - a, d - a);
}

// Adds the quad in the given order, or reversed when that faces away from `want`;
// hands back its corners as added.
inline std::array<glm::vec3, 4> add_quad_facing(meshgen::MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c,
                                                glm::vec3 d, glm::vec4 colour, glm::vec3 want) {
    std::array<glm::vec3, 4> q{a, b, c, d};
    if (glm::dot(quad_normal(a, b, c, d), want) < 0.0f) q = {d, c, b, a};
    meshgen::add_quad(mesh, q[0], q[1], q[2], q[3], colour);
    return q;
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
        eng::Expected<eng::Collider> made = eng::Collider::trimesh(vertices, indices);
        if (!made) return std::nullopt;
        return made.value();
    }
};

}  // namespace terrain
