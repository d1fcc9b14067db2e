// The north's country roads dressed: the gantry past the tunnel, ploughed snow banks along
// the verges, rails over the drops and a moose sign near each end of every road.
#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "mainland/mainland.h"
#include "north/north.h"
#include "north/shared.h"
#include "worldgen/queries.h"
#include "worldgen/roadside.h"

namespace north {
namespace {

constexpr float kFirstBankX = 3462.0f;
constexpr float kFirstMooseX = 3492.0f;
constexpr float kMooseFromEnd = 140.0f;
constexpr float kMooseRoom = 60.0f;

bool in_north_band(float x) { return 3072.0f < x && x <= 5120.0f; }

// The across-road unit vector at point j, in the ground plane.
glm::vec3 normal_at(const worldgen::Road& road, std::size_t j) {
    const std::size_t last = road.points.size() - 1;
    const glm::vec3 D = road.points[std::min(j + 1, last)] - road.points[j == 0 ? 0 : j - 1];
    const float len = std::sqrt(D.x * D.x + D.z * D.z);
    if (!(len > 0.0f) || !std::isfinite(1.0f / len)) return {0.0f, 0.0f, 1.0f};
    return {-D.z / len, 0.0f, D.x / len};
}

bool inside_a_town(const worldgen::IslandLayout& layout, glm::vec3 p, float margin) {
    return std::any_of(layout.towns.begin(), layout.towns.end(), [&](const worldgen::Town& t) {
        return glm::length(glm::vec2{p.x, p.z} - t.centre) < t.radius + margin;
    });
}

// A road of the layout other than `road` (by identity) within its half width + 2 m of p: its
// nearest point is that near just when one of its segments is.
bool near_other_road(const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells,
                     const worldgen::Road& road, glm::vec3 p) {
    return cells.any_segment(p.x, p.z, [&](std::size_t r, std::size_t j) {
        const worldgen::Road& other = layout.roads[r];
        return &other != &road && worldgen::segment_distance(other, j, p.x, p.z) < other.half_width + 2.0f;
    });
}

void add_quad_up(meshgen::MeshBuilder& builder, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 colour) {
    if (glm::cross(b - a, c - a).y < 0.0f)
        meshgen::add_quad(builder, a, d, c, b, colour);
    else
        meshgen::add_quad(builder, a, b, c, d, colour);
}

void add_moose_sign(Scenery& scenery, const worldgen::IslandLayout& layout, const worldgen::Road& road, float s,
                    float facing_sign) {
    const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
    glm::vec3 f{at.direction.x * facing_sign, 0.0f, at.direction.z * facing_sign};
    const float len = glm::length(f);
    f = len > 0.0f && std::isfinite(1.0f / len) ? f / len : glm::vec3{1.0f, 0.0f, 0.0f};
    const glm::vec3 rt{-f.z, 0.0f, f.x};
    const glm::vec3 P = at.point + rt * (road.half_width + 2.6f);
    const float g = worldgen::height_at(layout, P.x, P.z);
    const glm::vec4 post = srgb(0.55f, 0.56f, 0.58f), border = srgb(0.8f, 0.08f, 0.06f),
                    field = srgb(1.0f, 0.78f, 0.08f), ink = srgb(0.05f, 0.05f, 0.05f);

    const glm::vec3 foot{P.x, g + 1.2f, P.z};
    meshgen::add_cylinder(scenery.main, foot, kNoTurn, 0.05f, 0.05f, 1.2f, 6, post, post, true);
    scenery.solids.push_back({foot, kNoTurn, true, {0.08f, 1.2f, 0.08f}});

    const glm::vec3 C{P.x, g + 2.7f, P.z};
    const glm::vec3 face = -f;
    add_sign_triangle(scenery.main, C, face, rt, 0.8f, 0.05f, border, face);
    add_sign_triangle(scenery.main, C, face, rt, 0.6f, 0.06f, field, face);
    add_sign_triangle(scenery.main, C, face, rt, 0.8f, 0.04f, post, -face);

    const glm::quat q = glm::quat_cast(glm::mat3{rt, glm::vec3{0.0f, 1.0f, 0.0f}, face});
    struct Piece {
        float a, b;
        glm::vec3 half;
        float turn;
    };
    static constexpr Piece kMoose[] = {
        {-0.02f, -0.06f, {0.2f, 0.075f, 0.005f}, 0.0f},   {-0.17f, -0.22f, {0.018f, 0.09f, 0.005f}, 0.0f},
        {-0.10f, -0.22f, {0.018f, 0.09f, 0.005f}, 0.0f},  {0.08f, -0.22f, {0.018f, 0.09f, 0.005f}, 0.0f},
        {0.14f, -0.22f, {0.018f, 0.09f, 0.005f}, 0.0f},   {0.2f, 0.02f, {0.05f, 0.08f, 0.005f}, -0.5f},
        {0.27f, 0.08f, {0.07f, 0.035f, 0.005f}, 0.0f},    {0.24f, 0.17f, {0.06f, 0.012f, 0.005f}, 0.4f},
        {0.19f, 0.16f, {0.012f, 0.04f, 0.005f}, 0.0f},
    };
    for (const Piece& p : kMoose) {
        const glm::quat turn = p.turn == 0.0f ? q : q * glm::angleAxis(p.turn, glm::vec3{0.0f, 0.0f, 1.0f});
        meshgen::add_box(scenery.main, C + 0.07f * face + p.a * rt + glm::vec3{0.0f, p.b, 0.0f}, p.half, turn, ink,
                         1.0f);
    }
}

}  // namespace

std::vector<std::size_t> north_roads(const worldgen::IslandLayout& layout) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& r = layout.roads[i];
        if (r.has_pavement) continue;
        if (std::any_of(r.points.begin(), r.points.end(), [](glm::vec3 p) { return 3472.0f < p.x && p.x <= 5120.0f; }))
            out.push_back(i);
    }
    return out;
}

float bank_jitter(std::uint32_t road, std::uint32_t k) {
    std::uint32_t a = k + 0x3db844c3u;
    a ^= a >> 16;
    a *= 0x7feb352du;
    a ^= a >> 15;
    a *= 0x846ca68bu;
    std::uint32_t b = (road * 0x27d4eb2du) ^ a ^ (a >> 16);
    b ^= b >> 16;
    b *= 0x7feb352du;
    b ^= b >> 15;
    b *= 0x846ca68bu;
    return static_cast<float>((b >> 8) ^ (b >> 24)) / 16777216.0f;
}

std::vector<bool> snow_bank_mask(const worldgen::Road& road, float side, const worldgen::IslandLayout& layout,
                                 const worldgen::RoadCells& cells, float offset) {
    std::vector<bool> mask;
    if (road.points.size() < 2) return mask;
    mask.resize(road.points.size() - 1, false);
    const auto level_verge = [&](std::size_t j) {
        const glm::vec3 p = road.points[j];
        const glm::vec3 v = side * normal_at(road, j);
        for (const float out : {offset + 0.9f, offset + 2.2f}) {
            const glm::vec3 q = p + v * out;
            if (!(std::abs(worldgen::height_at(layout, q.x, q.z) - p.y) <= 1.2f)) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i + 1 < road.points.size(); ++i) {
        const glm::vec3 p = road.points[i];
        if (!in_north_band(p.x) || !(p.x >= kFirstBankX)) continue;
        if (worldgen::tunnel_at(layout, p + glm::vec3{0.0f, 1.0f, 0.0f})) continue;
        const glm::vec3 verge = p + side * normal_at(road, i) * (offset + 1.2f);
        if (near_other_road(layout, cells, road, verge) || inside_a_town(layout, verge, 0.0f)) continue;
        mask[i] = level_verge(i) && level_verge(i + 1);
    }
    return mask;
}

std::array<glm::vec3, 3> snow_bank_profile(const worldgen::Road& road, std::size_t j, float side, float offset,
                                           const worldgen::IslandLayout& layout, const std::vector<bool>& mask,
                                           std::uint32_t road_index) {
    const glm::vec3 p = road.points[j];
    const glm::vec3 v = side * normal_at(road, j);
    const bool inside_run = j >= 1 && j + 1 < road.points.size() && j < mask.size() && mask[j - 1] && mask[j];
    const std::uint32_t k = 2u * static_cast<std::uint32_t>(j) + (side > 0.0f ? 1u : 0u);
    const float rise = inside_run ? 0.45f + 0.35f * bank_jitter(road_index, k) : 0.06f;
    const glm::vec3 inner = p + v * offset;
    const glm::vec3 crest = p + v * (offset + 0.9f);
    const glm::vec3 foot = p + v * (offset + 2.2f);
    const float floor = p.y - 0.3f;
    return {glm::vec3{inner.x, p.y + 0.02f, inner.z},
            glm::vec3{crest.x, std::max(worldgen::height_at(layout, crest.x, crest.z), floor) + rise, crest.z},
            glm::vec3{foot.x, std::max(worldgen::height_at(layout, foot.x, foot.z), floor) - 0.1f, foot.z}};
}

void add_sign_triangle(meshgen::MeshBuilder& builder, glm::vec3 centre, glm::vec3 facing, glm::vec3 right, float size,
                       float offset, glm::vec4 colour, glm::vec3 reference) {
    const glm::vec3 c = centre + offset * facing;
    const glm::vec3 apex = c + glm::vec3{0.0f, size, 0.0f};
    const glm::vec3 low = c - glm::vec3{0.0f, 0.5f * size, 0.0f};
    const glm::vec3 left = low - 0.866f * size * right, rightmost = low + 0.866f * size * right;
    if (glm::dot(glm::cross(left - apex, rightmost - apex), reference) < 0.0f)
        meshgen::add_triangle(builder, apex, rightmost, left, colour);
    else
        meshgen::add_triangle(builder, apex, left, rightmost, colour);
}

std::vector<std::pair<float, float>> moose_sign_spots(const worldgen::IslandLayout& layout, const worldgen::Road& road) {
    std::vector<std::pair<float, float>> out;
    const float L = worldgen::total_length(road);
    for (const auto& [s, facing] : {std::pair{kMooseFromEnd, 1.0f}, std::pair{L - kMooseFromEnd, -1.0f}}) {
        if (!(kMooseRoom <= s && s <= L - kMooseRoom)) continue;
        const glm::vec3 p = worldgen::road_point_at(road, s).point;
        if (!in_north_band(p.x) || !(kFirstMooseX <= p.x)) continue;
        if (worldgen::tunnel_at(layout, p + glm::vec3{0.0f, 1.0f, 0.0f})) continue;
        if (inside_a_town(layout, p, 30.0f)) continue;
        out.emplace_back(s, facing);
    }
    return out;
}

std::optional<worldgen::RoadPoint> gantry_spot(const worldgen::IslandLayout& layout) {
    if (layout.tunnels.empty()) return std::nullopt;
    for (const std::size_t i : north_roads(layout)) {
        const worldgen::Road& road = layout.roads[i];
        if (!(road.half_width > 6.0f)) continue;
        const glm::vec3 exit = layout.tunnels.front().end;
        const float s = worldgen::road_nearest(road, exit.x, exit.z).s + 70.0f;
        const float at = mainland::find_roadside_spot(layout, road, s, true).value_or(s);
        return worldgen::road_point_at(road, at);
    }
    return std::nullopt;
}

void dress_north_roads(Scenery& scenery, const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells) {
    const std::vector<std::size_t> roads = north_roads(layout);
    if (const std::optional<worldgen::RoadPoint> spot = gantry_spot(layout)) {
        const worldgen::Road* main_road = nullptr;
        for (const std::size_t i : roads)
            if (layout.roads[i].half_width > 6.0f) {
                main_road = &layout.roads[i];
                break;
            }
        mainland::add_sign_gantry(scenery.main, scenery.solids, layout, spot->point, spot->direction,
                                  main_road->half_width, {"THE NORTH", "IT'S COLDER"}, srgb(0.1f, 0.25f, 0.6f),
                                  srgb(0.96f, 0.96f, 0.94f));
    }
    const glm::vec4 road_side = srgb(0.74f, 0.79f, 0.89f), outer = srgb(0.86f, 0.89f, 0.95f);
    for (const std::size_t i : roads) {
        const worldgen::Road& road = layout.roads[i];
        if (road.points.size() > 1) {
            const float offset = road.half_width + 0.15f;
            for (const float side : {-1.0f, 1.0f}) {
                const std::vector<bool> mask = snow_bank_mask(road, side, layout, cells, offset);
                const std::uint32_t index = static_cast<std::uint32_t>(i);
                for (std::size_t s = 0; s < mask.size(); ++s) {
                    if (!mask[s]) continue;
                    const auto p = snow_bank_profile(road, s, side, offset, layout, mask, index);
                    const auto q = snow_bank_profile(road, s + 1, side, offset, layout, mask, index);
                    add_quad_up(scenery.main, p[0], q[0], q[1], p[1], road_side);
                    add_quad_up(scenery.main, p[1], q[1], q[2], p[2], outer);
                }
            }
        }
        add_roadside_rails(scenery.main, scenery.solids, layout, road, 2);
    }
    for (const std::size_t i : roads)
        for (const auto& [s, facing] : moose_sign_spots(layout, layout.roads[i]))
            add_moose_sign(scenery, layout, layout.roads[i], s, facing);
}

}  // namespace north
