// The overhead direction sign: posts either side of the carriageway, a beam, and a bordered
// board above it lettered on the face that looks at the oncoming drivers.
#include <algorithm>
#include <cmath>

#include "desert/shared.h"
#include "landmarks/landmarks.h"
#include "mainland/mainland.h"

namespace mainland {
namespace {

constexpr float kPostHalf = 0.22f;
constexpr float kPostOut = 1.8f;   // beyond the carriageway's edge
constexpr float kPostTop = 7.8f;   // above the road
constexpr float kPostFoot = 0.3f;  // below the lower of road and ground
constexpr float kBeamLift = 7.6f;
constexpr float kBoardLift = 9.2f;
constexpr float kBoardBack = 0.2f;   // against the way of travel
constexpr float kLetterOut = 0.09f;  // the board's face, from the board's centre
constexpr float kLargestLetter = 0.09f;

}  // namespace

float gantry_board_width(float half_width) { return std::min(1.2f * half_width, 9.0f); }

void add_sign_gantry(meshgen::MeshBuilder& builder, std::vector<solids::SolidPiece>& solids,
                     const worldgen::IslandLayout& layout, glm::vec3 at, glm::vec3 direction, float half_width,
                     const std::vector<std::string>& lines, glm::vec4 board_colour, glm::vec4 text_colour) {
    glm::vec3 n{0.0f, 0.0f, -1.0f};
    const float len = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    if (std::isfinite(len) && len > 0.0f) n = glm::vec3{direction.x / len, 0.0f, direction.z / len};
    const glm::vec3 right{-n.z, 0.0f, n.x};
    const glm::quat post_turn = desert::about_y(std::atan2(-n.x, -n.z));
    const glm::quat board_turn = desert::shortest_arc({1.0f, 0.0f, 0.0f}, right, desert::kUp);
    const glm::vec4 post_colour = desert::linear(0.55f, 0.57f, 0.6f);
    const glm::vec4 border_colour = desert::linear(0.92f, 0.92f, 0.92f);

    const float t = half_width + kPostOut;
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 foot = at + side * t * right;
        const float bottom = std::min(worldgen::height_at(layout, foot.x, foot.z), at.y) - kPostFoot;
        const float top = at.y + kPostTop;
        const glm::vec3 centre{foot.x, 0.5f * (top + bottom), foot.z};
        const glm::vec3 half{kPostHalf, 0.5f * (top - bottom), kPostHalf};
        meshgen::add_box(builder, centre, half, post_turn, post_colour, 1.0f);
        solids.push_back({centre, post_turn, false, half});
    }
    meshgen::add_box(builder, at + glm::vec3{0.0f, kBeamLift, 0.0f}, {t, 0.16f, 0.16f}, board_turn, post_colour, 1.0f);

    const float b = gantry_board_width(half_width);
    const glm::vec3 board{at.x - kBoardBack * n.x, at.y + kBoardLift, at.z - kBoardBack * n.z};
    meshgen::add_box(builder, board, {0.5f * b, 1.3f, 0.08f}, board_turn, board_colour, 1.0f);
    meshgen::add_box(builder, board, {0.5f * b + 0.12f, 1.42f, 0.06f}, board_turn, border_colour, 1.0f);
    const std::vector<landmarks::SignLine> sized = landmarks::layout_sign_lines(lines, b - 0.6f, 2.2f, kLargestLetter);
    landmarks::add_block_text(builder, sized,
                              {board.x - kLetterOut * n.x, at.y + kBoardLift, board.z - kLetterOut * n.z}, right,
                              desert::kUp, 0.03f, {text_colour});
}

}  // namespace mainland
