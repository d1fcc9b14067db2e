#pragma once
// A capsule against one triangle in closed form: the closest points of its segment and the
// triangle, then its radius and the triangle's margin. Capsules on fields and meshes meet their
// triangles this way instead of by GJK; the Bullet answer stays here for comparing the two.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <optional>

namespace eng::physics_detail {

struct CapsuleTriangleContact {
    glm::vec3 normal;       // from the triangle toward the capsule
    glm::vec3 on_triangle;  // on the triangle's margin
    float distance;         // negative when they overlap
};

struct CapsuleTriangleAnswer {
    // False when the segment touches or nearly crosses the triangle: how deep they overlap is
    // then a penetration question, left to Bullet.
    bool exact = false;
    std::optional<CapsuleTriangleContact> contact;  // when exact and no farther apart than `reach`
};

// A capsule of segment `a`-`b` and `radius` against `triangle` with `margin`.
CapsuleTriangleAnswer capsule_triangle(glm::vec3 a, glm::vec3 b, float radius, const std::array<glm::vec3, 3>& triangle,
                                       float margin, float reach);

// What Bullet's GJK answers for the same pair (a capsule along y, placed at `center` turned by
// `rotation`), reporting no farther than `reach`.
std::optional<CapsuleTriangleContact> gjk_capsule_triangle(glm::vec3 center, glm::quat rotation, float radius,
                                                           float half_height, const std::array<glm::vec3, 3>& triangle,
                                                           float margin, float reach);

}  // namespace eng::physics_detail
