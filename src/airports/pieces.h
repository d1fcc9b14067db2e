#pragma once
// Small helpers the airport builders share.
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <numbers>

#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"

namespace airports::pieces {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

inline glm::quat about_x(float a) { return glm::angleAxis(a, glm::vec3{1.0f, 0.0f, 0.0f}); }
inline glm::quat about_y(float a) { return glm::angleAxis(a, glm::vec3{0.0f, 1.0f, 0.0f}); }
inline glm::quat about_z(float a) { return glm::angleAxis(a, glm::vec3{0.0f, 0.0f, 1.0f}); }

inline glm::vec4 scaled(glm::vec4 c, float k) { return {glm::vec3{c} * k, c.a}; }

inline void box(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 h, glm::vec4 colour, glm::quat r = kNoTurn) {
    meshgen::add_box(m, c, h, r, colour, 1.0f);
}

inline void cylinder(meshgen::MeshBuilder& m, glm::vec3 c, float bottom, float top, float half, std::uint32_t segments,
                     glm::vec4 colour_bottom, glm::vec4 colour_top, bool caps, glm::quat r = kNoTurn) {
    meshgen::add_cylinder(m, c, r, bottom, top, half, segments, colour_bottom, colour_top, caps);
}

inline eng::Handle<eng::Mesh> store(eng::Assets<eng::Mesh>& meshes, const meshgen::MeshBuilder& m) {
    return meshes.add(meshgen::finish_mesh(m));
}

inline eng::ColliderPart part(glm::vec3 at, glm::vec3 size) {
    return {at, kNoTurn, eng::Collider::cuboid(size.x, size.y, size.z)};
}

}  // namespace airports::pieces
