// Town street markings: zebras and stop lines (or give-way teeth) at every crossing,
// lane arrows and a painted "STOP" in some towns, centre dashes and manhole covers.
// The town's culture picks the style.
#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "terrain/road_marks.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace terrain {
namespace {

struct Style {
    bool yellow_centre = false;
    bool stop_word = false;
    bool arrows = false;
    bool teeth = false;
    bool blue_covers = false;
};

Style style_of(std::uint8_t culture) {
    Style s;
    s.yellow_centre = culture == 0 || culture == 5 || culture == 6;
    s.stop_word = culture == 0 || culture == 2 || culture == 5 || culture == 6;
    s.arrows = culture == 4 || culture == 5;
    s.teeth = culture == 3;
    s.blue_covers = culture == 1;
    return s;
}

using Range = std::pair<float, float>;

bool within(float s, float length) { return 1.0f <= s && s <= length - 1.0f; }

// The zone between two distances (either order) keeps 1 m off every crossing.
bool clear_of_crossings(float z0, float z1, const std::vector<CrossingStretch>& crossings) {
    const float lo = std::min(z0, z1);
    const float hi = std::max(z0, z1);
    for (const auto& [a, b] : crossings)
        if (!(hi < a - 1.0f || lo > b + 1.0f)) return false;
    return true;
}

bool overlaps(float lo, float hi, const std::vector<Range>& excluded) {
    for (const auto& [a, b] : excluded)
        if (!(hi < a || lo > b)) return true;
    return false;
}

// A triangle at road points, turned to face up.
void add_flat_triangle(meshgen::MeshBuilder& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 colour) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    meshgen::add_triangle(m, a, b, c, colour);
    face_up(m, base);
}

// "STOP" lying flat in the lane, tops toward the crossing, stretched along the road.
void add_stop_word(meshgen::MeshBuilder& m, const RoadBuild& r, float s, float d, float lo, float hi,
                   float marking_lift, glm::vec4 colour) {
    const float mid = (lo + hi) * 0.5f;
    const worldgen::RoadPoint q = worldgen::road_point_at(r.road, std::clamp(s, 0.0f, r.length));
    const glm::vec2 f2 = -d * glm::vec2{q.direction.x, q.direction.z};
    const float fl = glm::length(f2);
    const glm::vec2 fu = fl > 0.0f && std::isfinite(fl) ? f2 / fl : glm::vec2{0.0f};
    const glm::vec3 forward{fu.x, 0.0f, fu.y};
    const glm::vec3 right{-forward.z, 0.0f, forward.x};
    const float dl = glm::length(q.direction);
    const glm::vec3 across = dl > 0.0f ? glm::vec3{-q.direction.z, 0.0f, q.direction.x} / dl : glm::vec3{0.0f};
    const glm::vec3 centre = q.point + mid * across;

    const std::vector<landmarks::SignLine> lines =
        landmarks::layout_sign_lines({"STOP"}, (hi - lo) - 0.7f, 1.0f, 0.11f);
    meshgen::MeshBuilder word;
    landmarks::add_block_text(word, lines, glm::vec3{0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 0.004f,
                              {colour});
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (std::size_t v = 0; v < word.positions.size(); ++v) {
        const glm::vec3 p = word.positions[v];
        m.positions.push_back(centre + p.x * right + (-2.8f * p.z) * forward +
                              glm::vec3{0.0f, p.y + marking_lift, 0.0f});
        const glm::vec3 nv = word.normals[v];
        glm::vec3 normal = nv.x * right + glm::vec3{0.0f, nv.y, 0.0f} - nv.z * forward;
        const float nl = glm::length(normal);
        normal = nl > 0.0f && std::isfinite(nl) ? normal / nl : glm::vec3{0.0f, 1.0f, 0.0f};
        m.normals.push_back(normal);
        m.colours.push_back(word.colours[v]);
    }
    for (const std::uint32_t i : word.indices) m.indices.push_back(base + i);
}

// One approach to a crossing: d = -1 for the side before it, +1 for the side after.
void add_approach(meshgen::MeshBuilder& m, const RoadBuild& r, const RoadRectContext& rect,
                  const std::vector<CrossingStretch>& crossings, const Style& style, float s, float d,
                  glm::vec4 white) {
    const float hw = r.half_width;
    const float length = r.length;
    if (!within(s + 5.2f * d, length)) return;
    for (float x = 0.45f - hw; x + 0.5f <= hw - 0.4f; x += 1.05f)
        paint_road_rect(rect, m, s + 0.7f * d, s + 3.7f * d, x, x + 0.5f, white);
    // The lane of the traffic driving toward the crossing.
    const float lo = d < 0.0f ? 0.12f : -(hw - 0.3f);
    const float hi = d < 0.0f ? hw - 0.3f : -0.12f;
    const float mid = (lo + hi) * 0.5f;
    const float stop = s + 4.7f * d;

    if (within(stop + 9.0f * d, length) && clear_of_crossings(stop + 4.8f * d, stop + 9.0f * d, crossings) &&
        style.arrows) {
        paint_road_rect(rect, m, stop + 6.1f * d, stop + 8.8f * d, mid - 0.08f, mid + 0.08f, white);
        const worldgen::RoadPoint p1 = worldgen::road_point_at(r.road, std::clamp(stop + 6.1f * d, 0.0f, length));
        const worldgen::RoadPoint p2 = worldgen::road_point_at(r.road, std::clamp(stop + 5.0f * d, 0.0f, length));
        const glm::vec3 v = right_of(p1.direction);
        const glm::vec3 y{0.0f, rect.lift, 0.0f};
        add_flat_triangle(m, p1.point + (mid - 0.36f) * v + y, p1.point + (mid + 0.36f) * v + y,
                          p2.point + mid * v + y, white);
    }
    if (style.teeth) {
        const worldgen::RoadPoint pa = worldgen::road_point_at(r.road, std::clamp(stop, 0.0f, length));
        const worldgen::RoadPoint pb = worldgen::road_point_at(r.road, std::clamp(stop + 0.6f * d, 0.0f, length));
        const glm::vec3 v = right_of(pa.direction);
        const glm::vec3 y{0.0f, rect.lift, 0.0f};
        for (float t = lo + 0.25f; t + 0.22f <= hi; t += 0.62f)
            add_flat_triangle(m, pa.point + (t - 0.22f) * v + y, pa.point + (t + 0.22f) * v + y,
                              pb.point + t * v + y, white);
        return;
    }
    paint_road_rect(rect, m, stop, stop + 0.45f * d, lo, hi, white);
    if (style.stop_word && within(stop + 4.2f * d, length) &&
        clear_of_crossings(stop + d, stop + 4.2f * d, crossings))
        add_stop_word(m, r, stop + 2.6f * d, d, lo, hi, rect.lift, white);
}

// A round cover with its rim and inner ring, each piece turned face up.
void add_cover(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec4 cover, glm::vec4 rim, glm::vec4 ring) {
    constexpr int kSides = 14;
    const auto at = [&](int k, float radius, float lift) {
        const float a = static_cast<float>(k) / static_cast<float>(kSides) * 2.0f * std::numbers::pi_v<float>;
        return c + glm::vec3{radius * std::cos(a), lift, radius * std::sin(a)};
    };
    auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int k = 0; k < kSides; ++k) meshgen::add_triangle(m, c, at(k, 0.3f, 0.0f), at(k + 1, 0.3f, 0.0f), cover);
    face_up(m, base);
    base = static_cast<std::uint32_t>(m.positions.size());
    for (int k = 0; k < kSides; ++k)
        meshgen::add_quad(m, at(k, 0.3f, 0.0f), at(k, 0.36f, 0.0f), at(k + 1, 0.36f, 0.0f), at(k + 1, 0.3f, 0.0f),
                          rim);
    face_up(m, base);
    base = static_cast<std::uint32_t>(m.positions.size());
    for (int k = 0; k < kSides; ++k)
        meshgen::add_quad(m, at(k, 0.17f, 0.001f), at(k, 0.2f, 0.001f), at(k + 1, 0.2f, 0.001f),
                          at(k + 1, 0.17f, 0.001f), ring);
    face_up(m, base);
}

}  // namespace

void add_town_street_markings(meshgen::MeshBuilder& m, const RoadBuild& r) {
    const worldgen::Town* town = town_of(r.layout.towns, r.road.from);
    const Style style = style_of(town ? town->culture : 0);
    const float hw = r.half_width;
    const float length = r.length;
    const RoadRectContext rect{&r.road, length, r.lift + 0.0125f};
    const glm::vec4 white = eng::srgb_to_linear(glm::vec4{0.88f, 0.88f, 0.85f, 1.0f});

    bool start_joined = false;
    bool end_joined = false;
    for (const worldgen::RoundPlace& rp : r.layout.round_places) {
        if (rp.road != r.index) continue;
        if (rp.at_end == 0) start_joined = true;
        if (rp.at_end == 1) end_joined = true;
    }
    const std::vector<CrossingStretch> crossings = road_crossings(r.road, r.index, r.layout.roads, r.segments);
    std::vector<Range> excluded;
    constexpr float kFar = std::numeric_limits<float>::max();
    if (start_joined) excluded.push_back({-kFar, hw + 3.0f});
    if (end_joined) excluded.push_back({length - hw - 3.0f, kFar});
    for (const auto& [a, b] : crossings) excluded.push_back({a - 6.2f, b + 6.2f});

    for (const auto& [a, b] : crossings) {
        add_approach(m, r, rect, crossings, style, a, -1.0f, white);
        add_approach(m, r, rect, crossings, style, b, 1.0f, white);
    }

    const float period = style.yellow_centre ? 9.0f : 12.0f;
    for (float x = 2.5f; x + 3.0f < length - 2.5f; x += period)
        if (!overlaps(x, x + 3.0f, excluded))
            paint_road_rect(rect, m, x, x + 3.0f, -0.07f, 0.07f, style.yellow_centre ? r.yellow : white);

    const glm::vec4 cover = eng::srgb_to_linear(style.blue_covers ? glm::vec4{0.1f, 0.3f, 0.42f, 1.0f}
                                                                  : glm::vec4{0.11f, 0.11f, 0.115f, 1.0f});
    const glm::vec4 rim = eng::srgb_to_linear(glm::vec4{0.33f, 0.33f, 0.32f, 1.0f});
    const glm::vec4 ring = eng::srgb_to_linear(style.blue_covers ? glm::vec4{0.85f, 0.42f, 0.55f, 1.0f}
                                                                 : glm::vec4{0.2f, 0.2f, 0.2f, 1.0f});
    const float gap = style.arrows ? 14.2f : (style.stop_word ? 9.2f : 5.7f);
    std::vector<Range> free;
    float from = 6.0f;
    for (const auto& [a, b] : crossings) {
        free.push_back({from, a - gap});
        from = b + gap;
    }
    free.push_back({from, length - 6.0f});
    std::uint32_t q = 0;
    for (const auto& [u0, u1] : free) {
        const float l = u1 - u0;
        if (!(l >= 3.0f)) continue;
        const auto slots = static_cast<std::uint32_t>(std::clamp(std::floor(l / 35.0f), 1.0f, 1e6f));
        for (std::uint32_t k = 0; k < slots; ++k, ++q) {
            const float x = u0 + (static_cast<float>(k) + 0.3f + 0.4f * road_hash(q, 0xA02E9F3Eu, r.index)) * l /
                                     static_cast<float>(slots);
            if (overlaps(x - 0.5f, x + 0.5f, excluded)) continue;
            const worldgen::RoadPoint p = worldgen::road_point_at(r.road, x);
            const float e = q % 2 == 0 ? -0.45f : 0.45f;
            glm::vec3 c = p.point + e * hw * right_of(p.direction);
            c.y = p.point.y + rect.lift + 0.0003f * static_cast<float>(r.index % 7);
            add_cover(m, c, cover, rim, ring);
        }
    }
}

}  // namespace terrain
