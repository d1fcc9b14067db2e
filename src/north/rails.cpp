// Guard rails over the drops beside the north's and the woods' roads: a post and a rail per
// 4 m section, one collider box each.
#include <algorithm>
#include <cmath>

#include "north/north.h"
#include "north/shared.h"
#include "noise/noise.h"
#include "worldgen/bridges.h"
#include "worldgen/queries.h"

namespace north {
namespace {

constexpr float kSection = 4.0f;
constexpr float kFirstRailX = 3472.0f;  // the first 400 m of the north stay open

bool near_a_town(const worldgen::IslandLayout& layout, glm::vec3 p, float margin) {
    return std::any_of(layout.towns.begin(), layout.towns.end(), [&](const worldgen::Town& t) {
        return glm::length(glm::vec2{p.x, p.z} - t.centre) < t.radius + margin;
    });
}

std::optional<std::size_t> index_of(const worldgen::IslandLayout& layout, const worldgen::Road& road) {
    if (layout.roads.empty()) return std::nullopt;
    const worldgen::Road* first = layout.roads.data();
    if (&road < first || &road >= first + layout.roads.size()) return std::nullopt;
    return static_cast<std::size_t>(&road - first);
}

}  // namespace

glm::quat turn_z_onto(glm::vec3 n) {
    const float c = n.z;
    if (c > 0.99999976f) return kNoTurn;
    if (c < -0.99999976f) return about_y(3.14159265f);
    return glm::normalize(glm::quat(1.0f + c, glm::cross(glm::vec3{0.0f, 0.0f, 1.0f}, n)));
}

glm::quat turn_x_onto(glm::vec3 n) {
    const float c = n.x;
    if (c > 0.99999976f) return kNoTurn;
    if (c < -0.99999976f) return about_y(3.14159265f);
    return glm::normalize(glm::quat(1.0f + c, glm::cross(glm::vec3{1.0f, 0.0f, 0.0f}, n)));
}

std::uint32_t region_of_x(float x) {
    if (x > 5120.0f) return 3;
    if (x > 3072.0f) return 2;
    if (x > 1024.0f) return 1;
    return 0;
}

void add_roadside_rails(meshgen::MeshBuilder& builder, std::vector<solids::SolidPiece>& solids,
                        const worldgen::IslandLayout& layout, const worldgen::Road& road, std::uint32_t region) {
    const float length = worldgen::total_length(road);
    const float end = length - 4.0f;
    if (!(end > 4.0f)) return;
    const std::optional<std::size_t> index = index_of(layout, road);
    const float d = road.half_width + 0.8f;
    const glm::vec4 post = srgb(0.4f, 0.42f, 0.45f);
    const glm::vec4 rail = srgb(0.62f, 0.64f, 0.68f);
    const glm::vec4 strip = scaled(rail, 0.8f);

    for (const float side : {-1.0f, 1.0f}) {
        std::uint32_t run = 0;
        for (float s0 = kSection;; s0 += kSection) {
            const float s1 = s0 + kSection;
            const bool last = !(s1 < end);
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s0);
            const glm::vec3 p0 = at.point, dir = at.direction;
            const glm::vec3 p1 = worldgen::road_point_at(road, s1).point;
            const auto skip = [&] { run = 0; };
            [&] {
                if (p0.x < kFirstRailX || region_of_x(p0.x) != region) return skip();
                if (worldgen::tunnel_at(layout, p0 + glm::vec3{0.0f, 1.0f, 0.0f})) return skip();
                if (near_a_town(layout, p0, 10.0f)) return skip();
                if (index && (islets::is_on_bridge(layout, *index, s0) ||
                              islets::is_on_bridge(layout, *index, std::min(s1, length))))
                    return skip();
                glm::vec2 across{-dir.z, dir.x};
                const float flat = glm::length(across);
                across = flat > 0.0f ? side * across / flat : glm::vec2{0.0f, side};
                const glm::vec3 out{across.x, 0.0f, across.y};
                const glm::vec3 probe = p0 + out * (d + 6.0f);
                const float drop = p0.y - worldgen::height_at(layout, probe.x, probe.z);
                if (drop < 1.2f || (drop < 2.2f && run == 0)) return skip();
                const glm::vec3 a{p0.x + out.x * d, p0.y, p0.z + out.z * d};
                const glm::vec3 b{p1.x + out.x * d, p1.y, p1.z + out.z * d};
                if (worldgen::other_road_at(layout, a, road, 1.0f) || worldgen::other_road_at(layout, b, road, 1.0f))
                    return skip();

                meshgen::add_box(builder, {a.x, p0.y + 0.4f, a.z}, {0.06f, 0.45f, 0.06f}, kNoTurn, post, 1.0f);
                const float len = glm::distance(a, b);
                const glm::vec3 c = (a + b) * 0.5f + glm::vec3{0.0f, 0.7f, 0.0f};
                const glm::vec3 level{dir.x, 0.0f, dir.z};
                const glm::vec3 along = len > 0.0f ? (b - a) / len : level;
                const glm::quat turn = look_rotation(along);
                meshgen::add_box(builder, c, {0.04f, 0.17f, len * 0.5f + 0.05f}, turn, rail, 1.0f);
                meshgen::add_box(builder, c + glm::vec3{0.0f, 0.02f, 0.0f} - out * 0.03f,
                                 {0.02f, 0.05f, len * 0.5f + 0.05f}, turn, strip, 1.0f);
                solids.push_back({c, turn, false, {0.06f, 0.45f, (len + 0.1f) * 0.5f}});
                ++run;
            }();
            if (last) break;
        }
    }
}

}  // namespace north
