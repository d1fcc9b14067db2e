#pragma once
// The collider pieces the regions' static scenery is gathered into (one compound per region or
// site), and the free-standing post sign that several regions put up.
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics.h"
#include "meshgen/meshgen.h"

namespace solids {

// One solid part, sized by halves: a box, or an upright cylinder whose radius is
// `half_extents.x` and half height `half_extents.y`.
struct SolidPiece {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool cylinder = false;
    glm::vec3 half_extents{0.0f};
};

// The piece's own shape, unplaced.
eng::Collider collider_of(const SolidPiece& piece);
// One compound of every piece at its place; none for an empty list, which would give the physics
// an empty shape to bound.
std::optional<eng::Collider> compound_of(const std::vector<SolidPiece>& pieces);

}  // namespace solids

namespace woods {

// A sign on two wooden posts standing at `ground` (the middle of its foot), read by someone
// looking along `facing` (its x and z; none gives +X): the posts' colliders are pushed onto
// `solids`, in post order, the board gets none. Colours are linear.
void add_post_sign(meshgen::MeshBuilder& builder, std::vector<solids::SolidPiece>& solids, glm::vec3 ground,
                   glm::vec3 facing, const std::vector<std::string>& lines, float width, float height,
                   glm::vec4 board_colour, glm::vec4 text_colour);

}  // namespace woods
