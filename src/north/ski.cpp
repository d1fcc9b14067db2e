// The ski jump's start gate with its banner, the distance boards down the landing slope, and
// where Lagom's very big horse stands.
#include <cmath>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "landmarks/landmarks.h"
#include "north/north.h"
#include "north/shared.h"

namespace north {

std::int32_t hill_size(float jump_length) {
    return eng::saturating_cast<std::int32_t>(10.0f * std::round(jump_length / 10.0f) + 20.0f);
}

std::string banner_line(std::int32_t k) { return fmt::format("K-{}  START", k); }

std::vector<float> board_distances(float jump_length) {
    std::vector<float> out;
    for (int s = 20; static_cast<float>(s) < jump_length + 10.0f; s += 20) out.push_back(static_cast<float>(s));
    return out;
}

void add_ski_jump(Scenery& scenery, const worldgen::IslandLayout& layout, const SkiSlope& slope) {
    const glm::vec3 T = slope.top, M = slope.middle, B = slope.bottom;
    glm::vec2 d{B.x - T.x, B.z - T.z};
    const float dl = glm::length(d);
    d = dl > 0.0f && std::isfinite(1.0f / dl) ? d / dl : glm::vec2{1.0f, 0.0f};
    const glm::vec3 across{-d.y, 0.0f, d.x};
    const float jump = glm::length(glm::vec2{B.x - M.x, B.z - M.z});
    const std::int32_t k = hill_size(jump);
    const glm::quat q = turn_x_onto(across);
    const glm::vec4 wood = srgb(0.42f, 0.28f, 0.16f), banner = srgb(0.85f, 0.15f, 0.12f),
                    boards = srgb(0.1f, 0.35f, 0.8f), letters = srgb(0.97f, 0.97f, 0.95f);
    const glm::vec3 up{0.0f, 1.0f, 0.0f};

    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 P = T + 6.0f * side * across;
        const glm::vec3 centre{P.x, worldgen::height_at(layout, P.x, P.z) + 2.5f, P.z};
        meshgen::add_box(scenery.main, centre, {0.18f, 2.5f, 0.18f}, kNoTurn, wood, 1.0f);
        scenery.solids.push_back({centre, kNoTurn, false, {0.18f, 2.5f, 0.18f}});
    }
    meshgen::add_box(scenery.main, {T.x, T.y + 5.3f, T.z}, {6.4f, 0.9f, 0.08f}, q, banner, 1.0f);
    landmarks::add_block_text(scenery.main,
                              landmarks::layout_sign_lines({"THE DORVEL HILL", banner_line(k)}, 12.0f, 1.5f, 0.12f),
                              {T.x - 0.1f * d.x, T.y + 5.3f, T.z - 0.1f * d.y}, across, up, 0.04f, {letters});
    for (const float s : board_distances(jump)) {
        const glm::vec3 X = M + s * glm::vec3{d.x, 0.0f, d.y} + 9.0f * across;
        const float g = worldgen::height_at(layout, X.x, X.z);
        meshgen::add_box(scenery.main, {X.x, g + 0.7f, X.z}, {0.06f, 0.7f, 0.06f}, kNoTurn, wood, 1.0f);
        meshgen::add_box(scenery.main, {X.x, g + 1.5f, X.z}, {0.7f, 0.35f, 0.05f}, q, boards, 1.0f);
        landmarks::add_block_text(scenery.main,
                                  landmarks::layout_sign_lines({fmt::format("{}", static_cast<int>(s))}, 1.2f, 0.5f,
                                                               0.05f),
                                  {X.x - 0.07f * d.x, g + 1.5f, X.z - 0.07f * d.y}, across, up, 0.015f, {letters});
    }
}

const worldgen::Town* first_town_named(const worldgen::IslandLayout& layout, std::string_view name) {
    for (const worldgen::Town& t : layout.towns)
        if (t.name == name) return &t;
    return nullptr;
}

HutPlace horse_place(const worldgen::IslandLayout& layout, const worldgen::Town& town) {
    const float a = town.angle;
    const float x = town.centre.x + 26.0f * (std::cos(a) - std::sin(a));
    const float z = town.centre.y + 26.0f * (std::sin(a) + std::cos(a));
    return {{x, worldgen::height_at(layout, x, z), z}, a + 0.6f};
}

}  // namespace north
