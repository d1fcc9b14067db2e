#include "terrain/pavements.h"

#include "engine/log.h"
#include "terrain/helpers.h"
#include "terrain/surface_pieces.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace terrain {
namespace {

using worldgen::IslandLayout;
using worldgen::Road;
using worldgen::RoundPlace;

// How near a paved crossing's block corner a point must be for both pavements
// to give way to the corner fan.
constexpr float kCornerReach = pavement_width * 1.6f + 1.0f;

struct Colours {
    glm::vec4 pave_a = srgb(0.74f, 0.74f, 0.72f);
    glm::vec4 pave_b = srgb(0.69f, 0.69f, 0.67f);
    glm::vec4 kerb = srgb(0.60f, 0.60f, 0.59f);
    glm::vec4 asphalt = srgb(0.19f, 0.19f, 0.20f);
    glm::vec4 red_a = srgb(0.62f, 0.27f, 0.22f);
    glm::vec4 red_b = srgb(0.57f, 0.25f, 0.20f);
    glm::vec4 stripe = srgb(0.95f, 0.75f, 0.05f);
    glm::vec4 bicycle = srgb(0.92f, 0.92f, 0.90f);
    glm::vec4 grate = srgb(0.07f, 0.07f, 0.08f);
    glm::vec4 bars = srgb(0.24f, 0.24f, 0.25f);
    glm::vec4 kerb_white = srgb(0.94f, 0.94f, 0.91f);
    glm::vec4 kerb_black = srgb(0.06f, 0.06f, 0.07f);
    glm::vec4 snow_road{0.5071f, 0.5542f, 0.6739f, 1.0f};  // already linear
};

float cross2(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// Unit horizontal vector of a 3D one, zero when it has no usable length.
glm::vec3 unit_flat(glm::vec3 v) {
    const glm::vec2 u = unit2(plan(v));
    return {u.x, 0.0f, u.y};
}

glm::vec2 perp2(glm::vec2 d) { return {-d.y, d.x}; }

float horizontal_distance(glm::vec3 a, glm::vec3 b) { return glm::length(plan(a) - plan(b)); }

bool in_north_band(float x) { return x > 3072.0f && x <= 5120.0f; }

std::uint8_t culture_of(const IslandLayout& layout, const Road& road) {
    if (road.from < 0 || static_cast<std::uint64_t>(road.from) >= layout.towns.size()) return 0;
    return layout.towns[static_cast<std::size_t>(road.from)].culture;
}

float segment_length(const Road& road, std::size_t a) {
    return glm::length(plan(road.points[a + 1]) - plan(road.points[a]));
}

// How far p lies from segment A-B horizontally, and the segment's height at its nearest point.
struct SegmentFit {
    float d = 0.0f;
    float y = 0.0f;
};
SegmentFit fit_segment(glm::vec3 a, glm::vec3 b, glm::vec3 p) {
    const glm::vec2 e = plan(b) - plan(a);
    const float u = std::clamp(glm::dot(plan(p) - plan(a), e) / std::max(glm::dot(e, e), 1e-6f), 0.0f, 1.0f);
    return {glm::length(plan(p) - (plan(a) + e * u)), a.y + u * (b.y - a.y)};
}

// A segment of an unpaved, unmarked road other than `own` comes within its
// half width + 0.6 of the point at nearly the point's height.
bool near_unpaved_road(const IslandLayout& layout, const RoadSegmentIndex& index, glm::vec3 p, std::size_t own) {
    const auto it = index.cells.find(segment_cell(p.x, p.z));
    if (it == index.cells.end()) return false;
    for (const auto& [r, j] : it->second) {
        if (r == own || r >= layout.roads.size()) continue;
        const Road& road = layout.roads[r];
        if (road.has_pavement || j + 1 >= road.points.size() || layout.marked_segments.contains({r, j})) continue;
        const SegmentFit fit = fit_segment(road.points[j], road.points[j + 1], p);
        if (std::fabs(fit.y - p.y) < 3.0f && fit.d < road.half_width + 0.6f) return true;
    }
    return false;
}

bool clear_at(const PavementContext& ctx, const Road& road, std::size_t a, float t, float side) {
    const PavementEdge e = pavement_edge(road, a, t, side);
    const float top = e.base + pavement_rise;
    const glm::vec3 inner = at_height(e.inner, top);
    const glm::vec3 outer = at_height(e.outer, top);
    const float w = road.half_width;
    for (const glm::vec3 p : {inner, outer, (inner + outer) * 0.5f}) {
        for (const RoundPlace* rp : ctx.round_places) {
            const float rr = rp->radius + pavement_width;
            const float ww = w + pavement_width;
            const float chord = -std::sqrt(std::max(0.0f, rr * rr - ww * ww));
            const float along = (p.x - rp->centre.x) * rp->direction.x + (p.z - rp->centre.z) * rp->direction.z;
            if (!(along <= chord)) return false;
        }
        if (blocked_by_road(ctx.layout, ctx.index, p, ctx.road, ctx.own_corners)) return false;
    }
    const float ground = worldgen::height_at(ctx.layout, e.outer.x, e.outer.z);
    return top - 2.0f <= ground && ground <= top + 0.9f;
}

bool near_corner_point(const std::vector<StreetCorner>& corners, glm::vec3 p) {
    for (const StreetCorner& c : corners)
        if (horizontal_distance(c.p1, p) <= 0.3f || horizontal_distance(c.p2, p) <= 0.3f) return true;
    return false;
}

// A vertical quad over two ground-plane points, turned to face `want`.
void add_wall(meshgen::MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, float bottom, float top, glm::vec4 colour,
              glm::vec3 want, ColliderLists* lists) {
    const auto q = add_quad_facing(mesh, at_height(a, bottom), at_height(b, bottom), at_height(b, top),
                                   at_height(a, top), colour, want);
    if (lists) lists->add_quad(q[0], q[1], q[2], q[3]);
}

void add_end_cap(meshgen::MeshBuilder& mesh, const PavementEdge& e, glm::vec3 away, glm::vec4 colour) {
    float high = e.base + pavement_rise;
    float low = e.base - 0.4f;
    const glm::vec3 n = quad_normal(at_height(e.inner, high), at_height(e.outer, high), at_height(e.outer, low),
                                    at_height(e.inner, low));
    // Swapping the heights turns the same corner order round.
    if (glm::dot(n, away) <= 0.0f) std::swap(high, low);
    meshgen::add_quad(mesh, at_height(e.inner, high), at_height(e.outer, high), at_height(e.outer, low),
                      at_height(e.inner, low), colour);
}

void paint_bicycle(meshgen::MeshBuilder& mesh, const PavementFrame& f) {
    for (const float wx : {-0.3f, 0.3f})
        for (int j = 0; j < 12; ++j) {
            const float a0 = 2.0f * kPi * static_cast<float>(j) / 12.0f;
            const float a1 = 2.0f * kPi * static_cast<float>(j + 1) / 12.0f;
            paint_pavement_stroke(mesh, f, wx + 0.17f * std::cos(a0), -0.1f + 0.17f * std::sin(a0),
                                  wx + 0.17f * std::cos(a1), -0.1f + 0.17f * std::sin(a1), 0.02f);
        }
    constexpr float frame[6][4] = {{-0.3f, -0.1f, -0.12f, 0.14f}, {-0.3f, -0.1f, -0.02f, -0.1f},
                                   {-0.02f, -0.1f, -0.12f, 0.14f}, {-0.12f, 0.14f, 0.18f, 0.12f},
                                   {-0.02f, -0.1f, 0.18f, 0.12f},  {0.22f, 0.18f, 0.3f, -0.1f}};
    for (const auto& s : frame) paint_pavement_stroke(mesh, f, s[0], s[1], s[2], s[3], 0.018f);
    paint_pavement_stroke(mesh, f, -0.2f, 0.17f, -0.05f, 0.17f, 0.025f);  // saddle
    paint_pavement_stroke(mesh, f, 0.16f, 0.2f, 0.28f, 0.2f, 0.02f);      // handlebar
}

std::vector<PavementRun> side_runs(const PavementContext& ctx, const Road& road, float side) {
    std::vector<PavementRun> runs;
    for (std::size_t a = 0; a + 1 < road.points.size(); ++a) {
        bool clear[9];
        for (std::uint32_t k = 0; k <= 8; ++k) clear[k] = pavement_sample_clear(road, a, k, side, ctx);
        bool inside = clear[0];
        float t0 = 0.0f;
        for (std::uint32_t k = 1; k <= 8; ++k) {
            const float ta = static_cast<float>(k - 1) / 8.0f;
            const float tb = static_cast<float>(k) / 8.0f;
            if (clear[k - 1] && !clear[k]) {
                if (inside) {
                    const float t1 = refine_pavement_boundary(ctx, road, a, side, ta, tb, true);
                    if (t1 - t0 > 0.02f) runs.push_back({a, t0, t1});
                    inside = false;
                }
            } else if (!clear[k - 1] && clear[k]) {
                t0 = refine_pavement_boundary(ctx, road, a, side, ta, tb, false);
                inside = true;
            }
        }
        if (inside && 1.0f - t0 > 0.02f) runs.push_back({a, t0, 1.0f});
    }
    return runs;
}

// One paved street: strips on both sides, their stripe or bicycles, and its collider.
void pave_road(const PavementContext& ctx, const Road& road, const Colours& colours, meshgen::MeshBuilder& mesh,
               std::vector<eng::Collider>& colliders) {
    const std::uint8_t culture = culture_of(ctx.layout, road);
    const glm::vec4 even = culture == 3 ? colours.red_a : colours.pave_a;
    const glm::vec4 odd = culture == 3 ? colours.red_b : colours.pave_b;
    ColliderLists lists;
    for (const float s : {1.0f, -1.0f}) {
        const std::vector<PavementRun> runs = side_runs(ctx, road, s);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const PavementRun& run = runs[i];
            const std::size_t a = run.segment;
            const PavementEdge e0 = pavement_edge(road, a, run.t0, s);
            const PavementEdge e1 = pavement_edge(road, a, run.t1, s);
            // Odd segments sit a millimetre higher so that overlapping ends never fight.
            const float lift = a % 2 == 1 ? 0.001f : 0.0f;
            const float top0 = e0.base + pavement_rise + lift;
            const float top1 = e1.base + pavement_rise + lift;
            const float b0 = e0.base;
            const float b1 = e1.base;
            const glm::vec3 forward = unit_flat(road.points[a + 1] - road.points[a]);

            const bool start_joined =
                i > 0 && run.t0 == 0.0f && runs[i - 1].segment + 1 == a && runs[i - 1].t1 == 1.0f;
            const bool end_joined = i + 1 < runs.size() && runs[i + 1].segment == a + 1 && runs[i + 1].t0 == 0.0f;
            if (!start_joined && !near_corner_point(ctx.corners, e0.inner)) add_end_cap(mesh, e0, -forward, colours.kerb);
            if (!end_joined && !near_corner_point(ctx.corners, e1.inner)) add_end_cap(mesh, e1, forward, colours.kerb);

            if (culture == 1) {
                const glm::vec3 q0 = at_height(0.56f * e0.inner + 0.44f * e0.outer, top0 + 0.004f);
                const glm::vec3 q1 = at_height(0.56f * e1.inner + 0.44f * e1.outer, top1 + 0.004f);
                const glm::vec3 q2 = at_height(0.44f * e1.inner + 0.56f * e1.outer, top1 + 0.004f);
                const glm::vec3 q3 = at_height(0.44f * e0.inner + 0.56f * e0.outer, top0 + 0.004f);
                const auto first = static_cast<std::uint32_t>(mesh.positions.size());
                add_quad_facing(mesh, q0, q1, q2, q3, colours.stripe, kUp);
                face_up(mesh, first);
            }

            const glm::vec3 i0 = e0.inner, i1 = e1.inner, o0 = e0.outer, o1 = e1.outer;
            glm::vec3 top[4] = {at_height(i0, top0), at_height(i1, top1), at_height(o1, top1), at_height(o0, top0)};
            glm::vec3 kerb[4] = {at_height(i0, b0), at_height(i1, b1), at_height(i1, top1), at_height(i0, top0)};
            glm::vec3 skirt[4] = {at_height(o0, top0), at_height(o1, top1), at_height(o1, b1 - 0.4f),
                                  at_height(o0, b0 - 0.4f)};
            if (s < 0.0f) std::reverse(std::begin(top), std::end(top));
            // The kerb face looks at the carriageway and the skirt away from it on
            // either side: both take the listed order on the left.
            if (s > 0.0f) {
                std::reverse(std::begin(kerb), std::end(kerb));
                std::reverse(std::begin(skirt), std::end(skirt));
            }
            const auto first = static_cast<std::uint32_t>(mesh.positions.size());
            meshgen::add_quad(mesh, top[0], top[1], top[2], top[3], (a % 2 == 0) ? even : odd);
            face_up(mesh, first);
            meshgen::add_quad(mesh, kerb[0], kerb[1], kerb[2], kerb[3], colours.kerb);
            meshgen::add_quad(mesh, skirt[0], skirt[1], skirt[2], skirt[3], colours.kerb);
            lists.add_quad(top[0], top[1], top[2], top[3]);
            lists.add_quad(kerb[0], kerb[1], kerb[2], kerb[3]);
        }

        if (culture == 3) {
            float counter = 20.0f;
            for (const PavementRun& run : runs) {
                const float seg = std::max(segment_length(road, run.segment), 0.01f);
                const float length = (run.t1 - run.t0) * seg;
                counter += length;
                if (length >= 4.0f && counter >= 30.0f) {
                    const float t_mid = (run.t0 + run.t1) * 0.5f;
                    const PavementEdge e = pavement_edge(road, run.segment, t_mid, s);
                    const glm::vec3 d = road.points[run.segment + 1] - road.points[run.segment];
                    const PavementFrame frame{road, run.segment, t_mid, s, (e.inner + e.outer) * 0.5f,
                                              s * perp(d), s * unit_flat(d), seg, colours.bicycle};
                    paint_bicycle(mesh, frame);
                    counter = 0.0f;
                }
            }
        }
    }
    if (std::optional<eng::Collider> c = lists.build()) colliders.push_back(*c);
}

// A storm drain in the gutter a little way from a rounded corner.
void add_drain(const IslandLayout& layout, const StreetCorner& corner, glm::vec3 p, std::size_t street, float h,
               meshgen::MeshBuilder& road_mesh, const Colours& colours) {
    const glm::vec2 along = unit2(plan(p) - plan(corner.k));
    if (along == glm::vec2{0.0f}) return;
    glm::vec2 into = plan(corner.c) - plan(p);
    const glm::vec2 out = unit2(into - glm::dot(into, along) * along);
    const glm::vec2 d = plan(p) + 6.5f * along - 0.3f * out;
    if (in_north_band(d.x)) return;  // snow covers the gutters there
    const Road& road = layout.roads[street];
    const float y = h + 0.03f + 0.021f;
    const worldgen::RoadDistance near = worldgen::road_nearest(road, d.x, d.y);
    const float length = worldgen::total_length(road);
    if (!(near.s >= 1.0f && near.s <= length - 1.0f && near.d <= road.half_width)) return;
    if (worldgen::other_road_at(layout, at_height(d, y), road, 0.5f)) return;
    const auto flat = [&](glm::vec2 c, float ha, float ho, float yy, glm::vec4 colour) {
        add_quad_facing(road_mesh, at_height(c - ha * along - ho * out, yy), at_height(c + ha * along - ho * out, yy),
                        at_height(c + ha * along + ho * out, yy), at_height(c - ha * along + ho * out, yy), colour, kUp);
    };
    flat(d, 0.45f, 0.24f, y, colours.grate);
    for (const float k : {-0.25f, 0.0f, 0.25f}) flat(d + k * along, 0.035f, 0.192f, y + 0.002f, colours.bars);
}

void round_corners(const IslandLayout& layout, const std::vector<StreetCorner>& corners, const Colours& colours,
                   meshgen::MeshBuilder& mesh, meshgen::MeshBuilder& road_mesh, std::vector<eng::Collider>& colliders) {
    ColliderLists lists;
    for (const StreetCorner& corner : corners) {
        const std::uint8_t culture = culture_of(layout, layout.roads[corner.street_a]);
        const glm::vec4 top_colour = culture == 3 ? colours.red_a : colours.pave_a;
        const float h = corner.c.y;
        const float patch = h + 0.037f, base = h + 0.04f, kerb_top = h + 0.19f, fan = h + 0.192f;

        const glm::vec2 c = plan(corner.c);
        const float phi1 = std::atan2(corner.p1.z - c.y, corner.p1.x - c.x);
        float sweep = std::atan2(corner.p2.z - c.y, corner.p2.x - c.x) - phi1;
        while (sweep > kPi) sweep -= 2.0f * kPi;
        while (sweep < -kPi) sweep += 2.0f * kPi;
        glm::vec3 arc[11];
        for (int i = 0; i <= 10; ++i) {
            const float a = phi1 + static_cast<float>(i) * sweep / 10.0f;
            arc[i] = {c.x + pavement_width * std::cos(a), h, c.y + pavement_width * std::sin(a)};
        }

        add_drain(layout, corner, corner.p1, corner.street_a, h, road_mesh, colours);
        add_drain(layout, corner, corner.p2, corner.street_b, h, road_mesh, colours);

        const glm::vec4 patch_colour = in_north_band(corner.c.x) ? colours.snow_road : colours.asphalt;
        for (int i = 0; i < 10; ++i) {
            const glm::vec3 a0 = arc[i], a1 = arc[i + 1];
            glm::vec3 f[3] = {at_height(corner.c, fan), at_height(a0, fan), at_height(a1, fan)};
            if (glm::cross(f[1] - f[0], f[2] - f[0]).y < 0.0f) std::swap(f[1], f[2]);
            meshgen::add_triangle(mesh, f[0], f[1], f[2], top_colour);
            lists.add_triangle(f[0], f[1], f[2]);

            const glm::vec4 kerb_colour =
                culture == 4 ? (i % 2 == 0 ? colours.kerb_black : colours.kerb_white) : colours.kerb;
            const glm::vec3 outward = at_height((a0 + a1) * 0.5f - corner.c, 0.0f);
            add_wall(mesh, a0, a1, base, kerb_top, kerb_colour, outward, &lists);

            glm::vec3 p[3] = {at_height(corner.k, patch), at_height(a0, patch), at_height(a1, patch)};
            if (glm::cross(p[1] - p[0], p[2] - p[0]).y < 0.0f) std::swap(p[1], p[2]);
            meshgen::add_triangle(road_mesh, p[0], p[1], p[2], patch_colour);
            lists.add_triangle(p[0], p[1], p[2]);
        }
    }
    if (std::optional<eng::Collider> c = lists.build()) colliders.push_back(*c);
    eng::log_info("Street corners: {} rounded", corners.size());
}

void round_places(const IslandLayout& layout, const Colours& colours, meshgen::MeshBuilder& mesh,
                  meshgen::MeshBuilder& road_mesh, std::vector<eng::Collider>& colliders) {
    ColliderLists discs, rings;
    for (const RoundPlace& rp : layout.round_places) {
        if (rp.road >= layout.roads.size()) continue;
        const Road& road = layout.roads[rp.road];
        const float w = road.half_width;
        const float r = rp.radius;
        const glm::vec4 top_colour = culture_of(layout, road) == 3 ? colours.red_a : colours.pave_a;
        const glm::vec3 centre = rp.centre;
        const float y0 = centre.y;
        const glm::vec3 dir = rp.direction;
        const auto e = [&](float th) {
            return glm::vec3{std::cos(th) * dir.x - std::sin(th) * dir.z, 0.0f,
                             std::sin(th) * dir.x + std::cos(th) * dir.z};
        };

        const glm::vec4 disc_colour = in_north_band(centre.x) ? colours.snow_road : colours.asphalt;
        for (int i = 0; i < 48; ++i) {
            const glm::vec3 p0 = centre + (r + 0.05f) * e(2.0f * kPi * static_cast<float>(i) / 48.0f);
            const glm::vec3 p1 = centre + (r + 0.05f) * e(2.0f * kPi * static_cast<float>(i + 1) / 48.0f);
            add_triangle_facing(road_mesh, at_height(centre, y0 + 0.038f), at_height(p0, y0 + 0.038f),
                                at_height(p1, y0 + 0.038f), disc_colour, kUp);
            discs.add_triangle(at_height(centre, y0 + 0.03f), at_height(p0, y0 + 0.03f), at_height(p1, y0 + 0.03f));
        }

        const float rr = r + pavement_width;
        const float ww = w + pavement_width;
        const float chord = -0.03f - std::sqrt(std::max(0.0f, rr * rr - ww * ww));
        const float alpha = std::acos(std::clamp(chord / rr, -1.0f, 1.0f));
        const float beta = std::asin(std::clamp(w / r, -1.0f, 1.0f));
        const float th_max = std::atan2(w, chord);
        std::vector<float> raw;
        for (int i = 0; i <= 64; ++i) raw.push_back(-th_max + static_cast<float>(i) * 2.0f * th_max / 64.0f);
        raw.insert(raw.end(), {alpha, -alpha, kPi - beta, -(kPi - beta)});
        std::sort(raw.begin(), raw.end());
        std::vector<float> angles;
        for (const float a : raw)
            if (angles.empty() || std::fabs(a - angles.back()) > 1e-4f) angles.push_back(a);

        const auto r_in = [&](float th) {
            return std::fabs(th) > kPi - beta ? w / std::max(std::fabs(std::sin(th)), 0.001f) : r;
        };
        const auto r_out = [&](float th) {
            if (!(std::fabs(th) > alpha)) return rr;
            const float q = chord / std::cos(th);
            return std::isfinite(q) ? std::min(q, rr) : rr;
        };
        const float top = y0 + 0.192f, base = y0 + 0.04f;
        for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
            const float t0 = angles[i], t1 = angles[i + 1];
            const float in0 = r_in(t0), in1 = r_in(t1), out0 = r_out(t0), out1 = r_out(t1);
            if (out0 - 0.001f <= in0 && out1 - 0.001f <= in1) continue;
            const glm::vec3 pi0 = at_height(centre + in0 * e(t0), top), pi1 = at_height(centre + in1 * e(t1), top);
            const glm::vec3 po0 = at_height(centre + out0 * e(t0), top), po1 = at_height(centre + out1 * e(t1), top);
            for (const auto& [a, b, c] : {std::array{pi0, po0, po1}, std::array{pi0, po1, pi1}}) {
                glm::vec3 q[3] = {a, b, c};
                if (glm::cross(q[1] - q[0], q[2] - q[0]).y < 0.0f) std::swap(q[1], q[2]);
                meshgen::add_triangle(mesh, q[0], q[1], q[2], top_colour);
                rings.add_triangle(q[0], q[1], q[2]);
            }
            const glm::vec3 mid = (pi0 + pi1) * 0.5f;
            glm::vec3 want = at_height(centre - mid, 0.0f);
            if (std::fabs(t0) > kPi - beta - 0.0001f && std::fabs(t1) > kPi - beta - 0.0001f) {
                // Along the carriageway's edge: face the road's centre line.
                const glm::vec3 v = at_height(mid - centre, 0.0f);
                const glm::vec3 d = unit_flat(dir);
                want = -(v - glm::dot(v, d) * d);
            }
            add_wall(mesh, pi0, pi1, base, top, colours.kerb, want, &rings);
            if (std::fabs(t0) <= alpha + 0.0001f && std::fabs(t1) <= alpha + 0.0001f)
                add_wall(mesh, po0, po1, top - 0.55f, top, colours.kerb, at_height((po0 + po1) * 0.5f - centre, 0.0f),
                         nullptr);
        }
    }
    if (std::optional<eng::Collider> c = discs.build()) colliders.push_back(*c);
    if (std::optional<eng::Collider> c = rings.build()) colliders.push_back(*c);
}

}  // namespace

PavementEdge pavement_edge(const Road& road, std::size_t a, float t, float side) {
    const std::vector<glm::vec3>& p = road.points;
    const std::size_t n = p.size();
    const glm::vec3 b = p[a] + t * (p[a + 1] - p[a]);
    const glm::vec3 na = perp(p[std::min(a + 1, n - 1)] - p[a == 0 ? 0 : a - 1]);
    const glm::vec3 nb = perp(p[std::min(a + 2, n - 1)] - p[a]);
    glm::vec3 nrm = (1.0f - t) * na + t * nb;
    const float len = glm::length(nrm);
    nrm = len > 0.0f && std::isfinite(len) ? nrm / len : glm::vec3{0.0f};
    return {b + side * nrm * (road.half_width + 0.02f), b + side * nrm * (road.half_width + pavement_width),
            b.y + 0.04f};
}

bool blocked_by_road(const IslandLayout& layout, const RoadSegmentIndex& index, glm::vec3 p, std::size_t own,
                     const std::vector<StreetCorner>& corners) {
    const auto it = index.cells.find(segment_cell(p.x, p.z));
    if (it == index.cells.end()) return false;
    for (const auto& [r, j] : it->second) {
        if (r == own || r >= layout.roads.size()) continue;
        const Road& road = layout.roads[r];
        if (j + 1 >= road.points.size()) continue;
        const SegmentFit fit = fit_segment(road.points[j], road.points[j + 1], p);
        if (!(std::fabs(fit.y - p.y) < 3.0f)) continue;
        const float w = road.half_width;
        if (road.has_pavement) {
            const bool by_corner = std::any_of(corners.begin(), corners.end(), [&](const StreetCorner& c) {
                const bool pair = (c.street_a == own && c.street_b == r) || (c.street_a == r && c.street_b == own);
                return pair && horizontal_distance(c.c, p) <= kCornerReach;
            });
            if (by_corner) {
                if (fit.d < w + pavement_width) return true;
            } else if (fit.d < w + 0.05f || (r < own && fit.d < w + pavement_width + 0.05f)) {
                return true;
            }
        } else {
            if (layout.marked_segments.contains({r, j})) continue;
            if (fit.d < w + 0.6f) return true;
        }
    }
    return false;
}

bool pavement_sample_clear(const Road& road, std::size_t segment, std::uint32_t k, float side,
                           const PavementContext& context) {
    return clear_at(context, road, segment, static_cast<float>(k) / 8.0f, side);
}

float refine_pavement_boundary(const PavementContext& context, const Road& road, std::size_t segment, float side,
                               float t_a, float t_b, bool searching_end) {
    for (int step = 0; step < 6; ++step) {
        const float mid = (t_a + t_b) * 0.5f;
        const bool ok = clear_at(context, road, segment, mid, side);
        if (searching_end)
            (ok ? t_a : t_b) = mid;
        else
            (ok ? t_b : t_a) = mid;
    }
    return searching_end ? t_a : t_b;
}

std::vector<StreetCorner> find_street_corners(const IslandLayout& layout, const RoadSegmentIndex& index) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < layout.roads.size(); ++i)
        if (layout.roads[i].has_pavement && layout.roads[i].points.size() >= 2) candidates.push_back(i);
    std::vector<StreetCorner> corners;
    for (std::size_t ci = 0; ci < candidates.size(); ++ci) {
        const std::size_t m = candidates[ci];
        const Road& rm = layout.roads[m];
        const glm::vec2 am = plan(rm.points.front());
        const glm::vec2 r = plan(rm.points.back()) - am;
        for (std::size_t cj = ci + 1; cj < candidates.size(); ++cj) {
            const std::size_t o = candidates[cj];
            const Road& ro = layout.roads[o];
            if (ro.from != rm.from) continue;
            const glm::vec2 ao = plan(ro.points.front());
            const glm::vec2 q = plan(ro.points.back()) - ao;
            const float den = cross2(r, q);
            if (std::fabs(den) < 0.001f) continue;
            const float s = cross2(ao - am, q) / den;
            const float v = cross2(ao - am, r) / den;
            if (!(s >= 0.0f && s <= 1.0f && v >= 0.0f && v <= 1.0f)) continue;
            const glm::vec2 dm = unit2(r);
            const glm::vec2 dn = unit2(q);
            if (std::fabs(glm::dot(dm, dn)) > 0.5f) continue;  // under 60 degrees
            const glm::vec2 x = am + s * r;
            const float length_m = worldgen::total_length(rm);
            const float length_o = worldgen::total_length(ro);
            const float h = worldgen::road_point_at(rm, s * length_m).point.y;
            const float k = cross2(dm, dn);
            const float wm = rm.half_width, wo = ro.half_width;
            for (const float sm : {-1.0f, 1.0f})
                for (const float so : {-1.0f, 1.0f}) {
                    const glm::vec2 c = x + (sm * (wm + pavement_width) * dn - so * (wo + pavement_width) * dm) / k;
                    const glm::vec2 kk = x + (sm * wm * dn - so * wo * dm) / k;
                    const glm::vec2 p1 = c - pavement_width * sm * perp2(dm);
                    const glm::vec2 p2 = c - pavement_width * so * perp2(dn);
                    // No rounding at a street's end.
                    const float s1 = worldgen::road_nearest(rm, p1.x, p1.y).s;
                    const float s2 = worldgen::road_nearest(ro, p2.x, p2.y).s;
                    if (!(s1 >= 1.0f && s1 <= length_m - 1.0f && s2 >= 1.0f && s2 <= length_o - 1.0f)) continue;
                    if (!index.cells.empty()) {
                        const glm::vec2 pts[6] = {c, kk, p1, p2, p1 + unit2(p1 - kk), p2 + unit2(p2 - kk)};
                        if (std::any_of(std::begin(pts), std::end(pts), [&](glm::vec2 pt) {
                                return near_unpaved_road(layout, index, at_height(pt, h), m);
                            }))
                            continue;
                    }
                    const float ground = worldgen::height_at(layout, c.x, c.y);
                    if (ground > h + 0.19f + 0.9f || ground < h + 0.19f - 2.0f) continue;
                    corners.push_back({m, o, at_height(c, h), at_height(p1, h), at_height(p2, h), at_height(kk, h)});
                }
        }
    }
    return corners;
}

void paint_pavement_stroke(meshgen::MeshBuilder& builder, const PavementFrame& f, float x0, float z0, float x1,
                           float z1, float e) {
    const glm::vec2 d = unit2({x1 - x0, z1 - z0});
    const glm::vec2 local[4] = {{x0 + e * d.y, z0 - e * d.x},
                                {x0 - e * d.y, z0 + e * d.x},
                                {x1 - e * d.y, z1 + e * d.x},
                                {x1 + e * d.y, z1 - e * d.x}};
    glm::vec3 world[4];
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 l = local[i];
        const float t = std::clamp(f.t_mid + f.side * 1.6f * l.y / f.segment_length, 0.0f, 1.0f);
        const float y = pavement_edge(f.road, f.segment, t, f.side).base + pavement_rise + 0.004f;
        world[i] = at_height(f.centre + 1.6f * l.x * f.across + 1.6f * l.y * f.along, y);
    }
    const auto first = static_cast<std::uint32_t>(builder.positions.size());
    meshgen::add_quad(builder, world[0], world[1], world[2], world[3], f.colour);
    face_up(builder, first);
}

PavementOutput build_pavements(const IslandLayout& layout, const RoadSegmentIndex& segment_index,
                               meshgen::MeshBuilder& road_builder) {
    const Colours colours;
    PavementOutput out;
    const std::vector<StreetCorner> corners = find_street_corners(layout, segment_index);
    for (std::size_t r = 0; r < layout.roads.size(); ++r) {
        const Road& road = layout.roads[r];
        if (!road.has_pavement || road.points.size() < 2) continue;
        PavementContext ctx{layout, segment_index, r, {}, corners, {}};
        for (const RoundPlace& rp : layout.round_places)
            if (rp.road == r) ctx.round_places.push_back(&rp);
        for (const StreetCorner& c : corners)
            if (c.street_a == r || c.street_b == r) ctx.own_corners.push_back(c);
        pave_road(ctx, road, colours, out.pavement, out.colliders);
    }
    round_corners(layout, corners, colours, out.pavement, road_builder, out.colliders);
    round_places(layout, colours, out.pavement, road_builder, out.colliders);
    return out;
}

}  // namespace terrain
