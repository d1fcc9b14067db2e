// The three islets' sights, each one mesh and one list of solid parts in world space.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "islets/islets.h"
#include "noise/noise.h"
#include "worldgen/queries.h"

namespace islets {
namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }
glm::quat about_y(float yaw) { return glm::angleAxis(yaw, kUp); }

// The shortest turn of +Y onto unit d.
glm::quat up_onto(glm::vec3 d) {
    const float c = glm::dot(kUp, d);
    if (c > 0.99999976f) return kNoTurn;
    if (c < -0.99999976f) return glm::angleAxis(std::numbers::pi_v<float>, glm::vec3{1.0f, 0.0f, 0.0f});
    return glm::normalize(glm::quat(1.0f + c, glm::cross(kUp, d)));
}
// The shortest turn of +Z onto the level unit d.
glm::quat z_onto(glm::vec3 d) {
    const glm::vec3 z{0.0f, 0.0f, 1.0f};
    const float c = glm::dot(z, d);
    if (c > 0.99999976f) return kNoTurn;
    if (c < -0.99999976f) return glm::angleAxis(std::numbers::pi_v<float>, kUp);
    return glm::normalize(glm::quat(1.0f + c, glm::cross(z, d)));
}

glm::vec2 unit_or(glm::vec2 v, glm::vec2 fallback) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : fallback;
}

eng::ColliderPart box_part(glm::vec3 at, glm::quat turn, glm::vec3 half) {
    return {at, turn, eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z)};
}
eng::ColliderPart cylinder_part(glm::vec3 at, float half_height, float radius) {
    return {at, kNoTurn, eng::Collider::cylinder(radius, 2.0f * half_height)};
}

void solid_box(Sight& sight, glm::vec3 at, glm::vec3 half, glm::quat turn, glm::vec4 colour) {
    meshgen::add_box(sight.mesh, at, half, turn, colour, 1.0f);
    sight.parts.push_back(box_part(at, turn, half));
}

// A spot's random point within `reach` of the centre: angle first, then the square root of the
// radius draw so that the spots spread evenly over the disc.
glm::vec2 disc_point(SplitMix64& stream, glm::vec2 centre, float reach) {
    const float a = stream.next_unit();
    const float r = stream.next_unit();
    return centre + std::sqrt(r) * reach * glm::vec2{std::cos(kTau * a), std::sin(kTau * a)};
}

bool road_kind_at(const worldgen::IslandLayout& layout, glm::vec2 q) {
    return worldgen::ground_kind_at(layout, q.x, q.y) == worldgen::GroundKind::Road;
}

bool near_any(const std::vector<glm::vec2>& spots, glm::vec2 q, float reach) {
    for (const glm::vec2& s : spots)
        if (glm::distance(s, q) < reach) return true;
    return false;
}

// Within half width + margin of any road without pavement; far roads are passed over by their
// bounds, which gives the same answers as measuring them.
struct PlainRoads {
    struct Box {
        std::size_t road;
        glm::vec2 lo, hi;
    };
    std::vector<Box> boxes;
    explicit PlainRoads(const worldgen::IslandLayout& layout) {
        for (std::size_t i = 0; i < layout.roads.size(); ++i) {
            const worldgen::Road& r = layout.roads[i];
            if (r.has_pavement || r.points.size() < 2) continue;
            Box b{i, glm::vec2{std::numeric_limits<float>::max()}, glm::vec2{std::numeric_limits<float>::lowest()}};
            for (const glm::vec3& p : r.points) {
                b.lo = glm::min(b.lo, glm::vec2{p.x, p.z});
                b.hi = glm::max(b.hi, glm::vec2{p.x, p.z});
            }
            boxes.push_back(b);
        }
    }
    bool near(const worldgen::IslandLayout& layout, glm::vec2 q, float margin) const {
        for (const Box& b : boxes) {
            const worldgen::Road& r = layout.roads[b.road];
            const float reach = r.half_width + margin;
            if (q.x < b.lo.x - reach || q.x > b.hi.x + reach || q.y < b.lo.y - reach || q.y > b.hi.y + reach) continue;
            if (worldgen::road_nearest(r, q.x, q.y).d < reach) return true;
        }
        return false;
    }
};

void add_snowman(Sight& sight, glm::vec3 foot, float yaw) {
    const glm::quat turn = about_y(yaw);
    auto at = [&](glm::vec3 local) { return foot + turn * local; };
    const glm::vec4 snow = linear(0.95f, 0.97f, 1.0f);
    const glm::vec4 coal = linear(0.05f, 0.05f, 0.06f);
    const glm::vec4 wood = linear(0.3f, 0.2f, 0.12f);
    for (const auto& [height, radius] : {std::pair{0.9f, 1.0f}, {2.35f, 0.72f}, {3.45f, 0.5f}})
        meshgen::add_ellipsoid(sight.mesh, at({0.0f, height, 0.0f}), glm::vec3{radius}, 8, 14, snow, snow, 0.0f, 0);
    const glm::vec4 carrot = linear(1.0f, 0.45f, 0.05f);
    meshgen::add_cone(sight.mesh, at({0.0f, 3.45f, -0.45f}),
                      turn * glm::angleAxis(-0.5f * std::numbers::pi_v<float>, glm::vec3{1.0f, 0.0f, 0.0f}), 0.09f,
                      0.55f, 8, carrot, carrot);
    for (const float side : {-0.17f, 0.17f})
        meshgen::add_ellipsoid(sight.mesh, at({side, 3.6f, -0.44f}), glm::vec3{0.06f}, 4, 6, coal, coal, 0.0f, 0);
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 arm = glm::normalize(glm::vec3{side, 0.35f, 0.0f});
        meshgen::add_cylinder(sight.mesh, at(glm::vec3{0.0f, 2.5f, 0.0f} + 1.25f * arm), turn * up_onto(arm), 0.04f,
                              0.04f, 0.6f, 5, wood, wood, true);
    }
    meshgen::add_cylinder(sight.mesh, foot + glm::vec3{0.0f, 4.05f, 0.0f}, turn, 0.36f, 0.36f, 0.3f, 12, coal, coal,
                          true);
    sight.parts.push_back({foot + glm::vec3{0.0f, 1.5f, 0.0f}, kNoTurn, eng::Collider::sphere(1.0f)});
}

void add_pine(Sight& sight, glm::vec3 base, float s) {
    const glm::vec4 wood = linear(0.3f, 0.2f, 0.12f);
    const glm::vec4 snow = linear(0.95f, 0.97f, 1.0f);
    meshgen::add_cylinder(sight.mesh, base + glm::vec3{0.0f, 0.8f * s, 0.0f}, kNoTurn, 0.22f * s, 0.22f * s, 0.8f * s,
                          6, wood, wood, false);
    const glm::vec4 dark = linear(0.1f, 0.32f, 0.18f);
    const glm::vec4 light = linear(0.06f, 0.22f, 0.12f);
    const std::array<std::pair<float, float>, 3> tiers{{{1.4f, 2.0f}, {2.9f, 1.55f}, {4.2f, 1.05f}}};
    for (std::size_t t = 0; t < tiers.size(); ++t) {
        const auto [h, radius] = tiers[t];
        const glm::vec4 green = t == 1 ? light : dark;
        meshgen::add_cone(sight.mesh, base + glm::vec3{0.0f, h * s, 0.0f}, kNoTurn, radius * s, 2.1f * s, 9, green,
                          green);
        meshgen::add_cone(sight.mesh, base + glm::vec3{0.0f, (h + 1.45f) * s, 0.0f}, kNoTurn, 0.42f * radius * s,
                          0.85f * s, 9, snow, snow);
    }
    sight.parts.push_back(cylinder_part(base + glm::vec3{0.0f, 2.0f * s, 0.0f}, 2.0f * s, 0.3f * s));
}

void add_dunes_cactus(Sight& sight, SplitMix64& stream, glm::vec2 q, float b) {
    const glm::vec4 green = linear(0.22f, 0.55f, 0.25f);
    const glm::vec4 dark = linear(0.15f, 0.4f, 0.18f);
    const float H = 2.2f + 2.3f * stream.next_unit();
    const glm::vec3 foot{q.x, b, q.y};
    meshgen::add_cylinder(sight.mesh, foot + glm::vec3{0.0f, 0.5f * H, 0.0f}, kNoTurn, 0.32f, 0.32f, 0.5f * H, 10,
                          green, green, true);
    meshgen::add_ellipsoid(sight.mesh, foot + glm::vec3{0.0f, H, 0.0f}, glm::vec3{0.32f}, 5, 10, green, green, 0.0f, 0);
    for (const float side : {-1.0f, 1.0f}) {
        if (side > 0.0f && stream.next_unit() < 0.4f) continue;
        const float f = 0.4f + 0.25f * stream.next_unit();
        const float theta = kTau * stream.next_unit();
        const glm::vec3 a = side * glm::vec3{std::cos(theta), 0.0f, -std::sin(theta)};
        const float y = b + f * H;
        meshgen::add_cylinder(sight.mesh, glm::vec3{q.x, y, q.y} + 0.6f * a, up_onto(a), 0.2f, 0.2f, 0.35f, 8, dark,
                              dark, true);
        meshgen::add_cylinder(sight.mesh, glm::vec3{q.x, y + 0.55f, q.y} + 0.95f * a, kNoTurn, 0.2f, 0.2f, 0.55f, 8,
                              dark, dark, true);
    }
    sight.parts.push_back(cylinder_part(foot + glm::vec3{0.0f, 0.5f * H, 0.0f}, 0.5f * H, 0.35f));
}

// The point of the track furthest along `way` (the later one on ties).
glm::vec3 furthest_along(const worldgen::Road& track, glm::vec2 centre, glm::vec2 way) {
    glm::vec3 best = track.points.front();
    float most = std::numeric_limits<float>::lowest();
    for (const glm::vec3& p : track.points) {
        const float along = glm::dot(glm::vec2{p.x, p.z} - centre, way);
        if (along >= most) {
            most = along;
            best = p;
        }
    }
    return best;
}

}  // namespace

std::string_view islet_name(worldgen::IsletKind kind) {
    switch (kind) {
        case worldgen::IsletKind::Speedway: return "Dorvel Speedway";
        case worldgen::IsletKind::Dunes: return "Suspiciously Dorvel Dunes";
        case worldgen::IsletKind::Chilly: return "Mildly Chilly Isle";
    }
    return "";
}

meshgen::MeshBuilder build_pond_mesh() {
    meshgen::MeshBuilder mesh;
    meshgen::add_cylinder(mesh, glm::vec3{0.0f}, kNoTurn, 33.0f, 33.0f, 0.025f, 32, glm::vec4{1.0f}, glm::vec4{1.0f},
                          true);
    return mesh;
}

ChillyIsle build_chilly_isle(const worldgen::IslandLayout& layout, const worldgen::Islet& islet) {
    ChillyIsle isle;
    const glm::vec2 C = islet.centre;
    const glm::vec2 u = unit_or(islet.bridge_start - C, {1.0f, 0.0f});
    const float r = islet.radius;
    const glm::vec2 P = C - 0.38f * r * u;
    isle.pond = {P.x, worldgen::height_at(layout, P.x, P.y), P.y};
    const glm::vec2 S = P + 40.0f * u + 12.0f * glm::vec2{-u.y, u.x};
    isle.snowman = {S.x, worldgen::height_at(layout, S.x, S.y), S.y};
    const glm::vec2 v = unit_or(P - S, {0.0f, -1.0f});
    add_snowman(isle.sight, isle.snowman, std::atan2(-v.x, -v.y));

    const PlainRoads roads(layout);
    SplitMix64 stream{layout.seed ^ 0x9e3779b97f4a8e10ull};
    for (int attempt = 0; attempt < 500 && isle.pines.size() < 34; ++attempt) {
        const glm::vec2 q = disc_point(stream, C, 0.84f * r);
        if (glm::distance(q, P) < 40.0f || glm::distance(q, S) < 6.0f) continue;
        if (road_kind_at(layout, q)) continue;
        const float g = worldgen::height_at(layout, q.x, q.y);
        if (!(g >= 1.6f)) continue;
        if (near_any(isle.spots, q, 6.0f)) continue;
        // Recorded before the road test, so that a spot by a road still keeps pines off it.
        isle.spots.push_back(q);
        if (roads.near(layout, q, 4.0f)) continue;
        const float s = 0.8f + 0.7f * stream.next_unit();
        const glm::vec3 base{q.x, g - 0.2f, q.y};
        add_pine(isle.sight, base, s);
        isle.pines.push_back(base);
        isle.pine_scales.push_back(s);
    }
    return isle;
}

Dunes build_dunes(const worldgen::IslandLayout& layout, const worldgen::Islet& islet) {
    Dunes dunes;
    const glm::vec2 C = islet.centre;
    const float g = worldgen::height_at(layout, C.x, C.y) - 0.3f;
    dunes.base = g;
    const glm::quat turn{0.9800666f, 0.0f, 0.19866933f, 0.0f};
    const glm::vec4 light = linear(0.86f, 0.74f, 0.5f);
    const glm::vec4 dark = linear(0.74f, 0.62f, 0.4f);
    for (int i = 0; i < 7; ++i) {
        const float half = 15.0f - 2.1f * static_cast<float>(i);
        solid_box(dunes.sight, {C.x, g + 1.1f + 2.2f * static_cast<float>(i), C.y}, {half, 1.1f, half}, turn,
                  i % 2 == 0 ? light : dark);
    }
    meshgen::add_box(dunes.sight.mesh, {C.x, g + 16.5f, C.y}, glm::vec3{0.9f},
                     glm::quat{0.9362934f, 0.2896295f, 0.18979606f, -0.0587108f}, linear(1.0f, 0.8f, 0.2f), 1.0f);
    meshgen::add_box(dunes.sight.mesh, {C.x - 5.8490634f, g + 1.4f, C.y - 13.834337f}, {1.3f, 1.4f, 0.05f}, turn,
                     linear(0.08f, 0.06f, 0.05f), 1.0f);

    SplitMix64 stream{layout.seed ^ 0x9e3779b97f4ab6d2ull};
    for (int attempt = 0; attempt < 400 && dunes.cacti.size() < 26; ++attempt) {
        const glm::vec2 q = disc_point(stream, C, 0.82f * islet.radius);
        if (glm::distance(q, C) < 24.0f || road_kind_at(layout, q)) continue;
        const float h = worldgen::height_at(layout, q.x, q.y);
        if (!(h >= 1.5f) || near_any(dunes.cacti, q, 5.0f)) continue;
        dunes.cacti.push_back(q);
        add_dunes_cactus(dunes.sight, stream, q, h - 0.1f);
    }
    return dunes;
}

std::optional<Sight> build_speedway(const worldgen::IslandLayout& layout, const worldgen::Islet& islet) {
    if (!islet.ring_road || *islet.ring_road >= layout.roads.size()) return std::nullopt;
    const worldgen::Road& track = layout.roads[*islet.ring_road];
    if (track.points.size() < 2) return std::nullopt;
    Sight sight;
    const float h = track.half_width;
    const glm::vec2 C = islet.centre;
    const glm::vec2 u = unit_or(C - islet.bridge_start, {1.0f, 0.0f});
    const glm::vec4 red = linear(0.9f, 0.08f, 0.06f);
    const glm::vec4 white = linear(0.96f, 0.96f, 0.96f);
    const glm::vec4 black = linear(0.04f, 0.04f, 0.05f);
    const glm::vec4 grey = linear(0.55f, 0.55f, 0.58f);

    // Kerbs keep the colour of their own segment's index, skipped segments included.
    for (std::size_t i = 0; i + 1 < track.points.size(); ++i) {
        const glm::vec3 a = track.points[i];
        const glm::vec3 b = track.points[i + 1];
        const float L = glm::length(b - a);
        if (!(L >= 0.1f)) continue;
        const glm::vec3 d = (b - a) / L;
        const glm::vec2 dh = unit_or({d.x, d.z}, {0.0f, 1.0f});
        const glm::vec2 n{-dh.y, dh.x};
        const glm::vec3 M = 0.5f * (a + b);
        const glm::quat turn = z_onto({dh.x, 0.0f, dh.y}) *
                               glm::angleAxis(-std::asin(std::clamp(d.y, -1.0f, 1.0f)), glm::vec3{1.0f, 0.0f, 0.0f});
        const bool even = i % 2 == 0;
        for (const float side : {-1.0f, 1.0f}) {
            const glm::vec2 at = glm::vec2{M.x, M.z} + n * side * (h + 0.55f);
            meshgen::add_box(sight.mesh, {at.x, M.y + (even ? 0.045f : 0.05f), at.y}, {0.6f, 0.03f, 0.5f * L}, turn,
                             even ? red : white, 1.0f);
        }
    }

    // The start line under its gantry.
    const worldgen::RoadPoint start = worldgen::road_point_at(track, 0.0f);
    const glm::vec3 P0 = start.point;
    const glm::vec2 f2 = unit_or({start.direction.x, start.direction.z}, {0.0f, 1.0f});
    const glm::vec3 f{f2.x, 0.0f, f2.y};
    const glm::vec3 p{-f.z, 0.0f, f.x};
    const glm::quat line_turn = about_y(std::atan2(-f.x, -f.z));
    for (int c = 0; c < 14; ++c)
        for (int j = 0; j < 2; ++j)
            meshgen::add_box(sight.mesh,
                             P0 + p * ((static_cast<float>(c) - 6.5f) * (2.0f * h / 14.0f)) +
                                 f * (static_cast<float>(j) - 0.5f) + glm::vec3{0.0f, 0.05f, 0.0f},
                             {h / 14.0f, 0.012f, 0.5f}, line_turn, (c + j) % 2 == 0 ? black : white, 1.0f);
    for (const float side : {-1.0f, 1.0f})
        solid_box(sight, P0 + p * side * (h + 2.2f) + glm::vec3{0.0f, 3.4f, 0.0f}, {0.35f, 3.4f, 0.35f}, line_turn,
                  grey);
    const float span = h + 2.2f;
    for (int m = 0; m < 16; ++m)
        meshgen::add_box(
            sight.mesh, P0 + p * ((static_cast<float>(m) - 7.5f) * (2.0f * span / 16.0f)) + glm::vec3{0.0f, 6.9f, 0.0f},
            {span / 16.0f, 0.45f, 0.3f}, line_turn, m % 2 == 0 ? black : white, 1.0f);

    // The grandstand stands on the track point furthest out along u, not on the terrain.
    const glm::vec3 B = furthest_along(track, C, u);
    const glm::vec3 u3{u.x, 0.0f, u.y};
    const glm::quat stand_turn = about_y(std::atan2(u.x, u.y));
    const glm::vec4 blue = linear(0.15f, 0.45f, 0.95f);
    const glm::vec4 yellow = linear(1.0f, 0.8f, 0.1f);
    for (int k = 0; k < 4; ++k) {
        const float fk = static_cast<float>(k);
        const glm::vec3 tier = B + u3 * (h + 9.0f + 2.2f * fk) + glm::vec3{0.0f, 0.9f * fk + 0.5f, 0.0f};
        solid_box(sight, tier, {24.0f, 0.45f * fk + 0.5f, 1.1f}, stand_turn, grey);
        for (int m = 0; m < 16; ++m)
            meshgen::add_box(
                sight.mesh,
                tier + stand_turn * glm::vec3{3.0f * static_cast<float>(m) - 22.5f, 0.45f * fk + 0.55f, 0.2f},
                {1.2f, 0.18f, 0.45f}, stand_turn, (m + k) % 2 == 0 ? blue : yellow, 1.0f);
    }
    meshgen::add_box(sight.mesh, B + u3 * (h + 16.5f) + glm::vec3{0.0f, 5.2f, 0.0f}, {24.5f, 0.12f, 5.2f},
                     stand_turn * glm::quat{0.9959527f, -0.08987855f, 0.0f, 0.0f}, white, 1.0f);

    // Tyre walls past both ends, on the heights of the end points.
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 E = furthest_along(track, C, side * u);
        const glm::vec2 e2 = unit_or(glm::vec2{E.x, E.z} - C, {1.0f, 0.0f});
        const glm::vec3 e{e2.x, 0.0f, e2.y};
        const glm::vec3 Z = E + e * (h + 6.0f);
        for (int k = -6; k <= 6; ++k) {
            const glm::vec3 stack = Z + 1.4f * static_cast<float>(k) * glm::vec3{-e.z, 0.0f, e.x};
            for (const float lift : {0.2f, 0.58f})
                meshgen::add_cylinder(sight.mesh, stack + glm::vec3{0.0f, lift, 0.0f}, kNoTurn, 0.6f, 0.6f, 0.18f, 12,
                                      black, black, true);
            sight.parts.push_back(cylinder_part(stack + glm::vec3{0.0f, 0.4f, 0.0f}, 0.4f, 0.62f));
        }
    }

    const glm::vec4 green = linear(0.2f, 0.5f, 0.2f);
    for (int i = 0; i < 6; ++i) {
        const float a = kTau * static_cast<float>(i) / 6.0f;
        const glm::vec2 at = C + 0.18f * islet.radius * glm::vec2{std::cos(a), std::sin(a)};
        const float g = worldgen::height_at(layout, at.x, at.y);
        meshgen::add_cylinder(sight.mesh, {at.x, g + 3.0f, at.y}, kNoTurn, 0.06f, 0.06f, 3.0f, 6, white, white, true);
        meshgen::add_box(sight.mesh, {at.x + 0.55f, g + 5.4f, at.y}, {0.55f, 0.35f, 0.02f}, kNoTurn,
                         i % 2 == 0 ? red : green, 1.0f);
    }
    return sight;
}

}  // namespace islets
