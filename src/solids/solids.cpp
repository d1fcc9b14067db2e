#include "solids/solids.h"

#include <cmath>
#include <numbers>

#include "engine/render.h"
#include "landmarks/landmarks.h"

namespace solids {

eng::Collider collider_of(const SolidPiece& piece) {
    const glm::vec3 full = piece.half_extents * 2.0f;
    return piece.cylinder ? eng::Collider::cylinder(piece.half_extents.x, full.y)
                          : eng::Collider::cuboid(full.x, full.y, full.z);
}

std::optional<eng::Collider> compound_of(const std::vector<SolidPiece>& pieces) {
    if (pieces.empty()) return std::nullopt;
    std::vector<eng::ColliderPart> parts;
    parts.reserve(pieces.size());
    for (const SolidPiece& p : pieces) parts.push_back({p.position, p.rotation, collider_of(p)});
    return eng::Collider::compound(std::move(parts));
}

}  // namespace solids

namespace woods {
namespace {

constexpr float kPostHalf = 0.07f;
constexpr float kBoardHalfDepth = 0.05f;
constexpr float kLetterDepth = 0.015f;
constexpr float kLargestLetter = 0.06f;
constexpr float kBoardLift = 1.5f;  // the board's lower edge above the ground
constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

// The shortest turn of -Z onto the level unit vector n.
glm::quat face_minus_z_onto(glm::vec3 n) {
    const glm::vec3 from{0.0f, 0.0f, -1.0f};
    const float c = glm::dot(from, n);
    if (c < -0.99999976f) return glm::angleAxis(std::numbers::pi_v<float>, glm::vec3{0.0f, 1.0f, 0.0f});
    if (c > 0.99999976f) return kNoTurn;
    return glm::normalize(glm::quat(1.0f + c, glm::cross(from, n)));
}

}  // namespace

void add_post_sign(meshgen::MeshBuilder& builder, std::vector<solids::SolidPiece>& solids, glm::vec3 ground,
                   glm::vec3 facing, const std::vector<std::string>& lines, float width, float height,
                   glm::vec4 board_colour, glm::vec4 text_colour) {
    glm::vec3 n{1.0f, 0.0f, 0.0f};
    const float len = std::sqrt(facing.x * facing.x + facing.z * facing.z);
    if (std::isfinite(len) && len > 0.0f) n = glm::vec3{facing.x / len, 0.0f, facing.z / len};
    const glm::vec3 right{-n.z, 0.0f, n.x};
    const float t = width * 0.5f - 0.2f;
    const float u = height * 0.5f + 0.9f;
    const glm::vec4 post_colour = eng::srgb_to_linear(glm::vec4{0.3f, 0.2f, 0.12f, 1.0f});
    const glm::vec3 post_half{kPostHalf, u, kPostHalf};
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 centre = ground + side * t * right + glm::vec3{0.0f, u, 0.0f};
        meshgen::add_box(builder, centre, post_half, kNoTurn, post_colour, 1.0f);
        solids.push_back({centre, kNoTurn, false, post_half});
    }
    const glm::vec3 board = ground + glm::vec3{0.0f, height * 0.5f + kBoardLift, 0.0f};
    meshgen::add_box(builder, board, {width * 0.5f, height * 0.5f, kBoardHalfDepth}, face_minus_z_onto(n),
                     board_colour, 1.0f);
    const std::vector<landmarks::SignLine> sized =
        landmarks::layout_sign_lines(lines, width - 0.4f, height - 0.3f, kLargestLetter);
    landmarks::add_block_text(builder, sized, board - 0.07f * n, right, {0.0f, 1.0f, 0.0f}, kLetterDepth,
                              {text_colour});
}

}  // namespace woods
