// The asphalt strip of every road, its skirts and end aprons, and the per-road data
// (lift, jitter, width profile) that the markings share.
#include "engine/render.h"
#include "noise/noise.h"
#include "terrain/road_marks.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace terrain {
namespace {

constexpr std::uint32_t kRoadMix = 0x27D4EB2Du;

float unit_hash(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }
std::uint32_t road_mix(std::uint64_t road) { return static_cast<std::uint32_t>(road) * kRoadMix; }

// A quad (a, b, c), (a, c, d) with one normal for all four corners.
void push_quad(meshgen::MeshBuilder& m, const glm::vec3 (&q)[4], glm::vec3 normal, glm::vec4 colour) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (const glm::vec3& p : q) {
        m.positions.push_back(p);
        m.normals.push_back(normal);
        m.colours.push_back(colour);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A quad whose normal is turned to face `toward`, the winding following it.
void push_facing_quad(meshgen::MeshBuilder& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
                      glm::vec3 toward, glm::vec4 colour) {
    glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    n = len > 0.0f && std::isfinite(len) ? n / len : glm::vec3{0.0f, 1.0f, 0.0f};
    if (glm::dot(n, toward) < 0.0f) {
        push_quad(m, {a, d, c, b}, -n, colour);
    } else {
        push_quad(m, {a, b, c, d}, n, colour);
    }
}

struct Strip {
    std::span<const RoadStripSample> samples;
    std::vector<float> half_widths;  // R per sample
    std::vector<float> heights;      // S per sample
};

Strip strip_of(std::span<const RoadStripSample> samples, const std::vector<float>& w, float lift, std::uint64_t i) {
    Strip s;
    s.samples = samples;
    s.half_widths.reserve(s.samples.size());
    s.heights.reserve(s.samples.size());
    for (const RoadStripSample& q : s.samples) {
        const std::size_t k = q.segment;
        const float j0 = road_jitter(lift, k, i);
        const float j1 = road_jitter(lift, k + 1, i);
        s.half_widths.push_back(w[k] + (w[k + 1] - w[k]) * q.t);
        s.heights.push_back(j0 + (j1 - j0) * q.t);
    }
    return s;
}

void add_top_strip(meshgen::MeshBuilder& m, const Strip& strip, const std::vector<std::uint8_t>& flags,
                   const worldgen::IslandLayout& layout, glm::vec4 asphalt, glm::vec4 snowy) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (std::size_t q = 0; q < strip.samples.size(); ++q) {
        const RoadStripSample& s = strip.samples[q];
        const glm::vec3 lift{0.0f, strip.heights[q], 0.0f};
        const glm::vec4 colour = on_snowy_stretch(layout, s.position) ? snowy : asphalt;
        for (const float side : {1.0f, -1.0f}) {
            m.positions.push_back(s.position + side * strip.half_widths[q] * s.side + lift);
            m.normals.push_back({0.0f, 1.0f, 0.0f});
            m.colours.push_back(colour);
        }
    }
    for (std::size_t q = 0; q + 1 < strip.samples.size(); ++q) {
        if (flags[strip.samples[q].segment]) continue;
        const auto b = base + static_cast<std::uint32_t>(2 * q);
        m.indices.insert(m.indices.end(), {b + 1, b + 3, b + 2, b + 1, b + 2, b});
    }
    face_up(m, base);
}

void add_skirts(meshgen::MeshBuilder& m, const Strip& strip, const std::vector<std::uint8_t>& flags,
                const worldgen::IslandLayout& layout, glm::vec4 asphalt, glm::vec4 snowy) {
    for (const float sign : {1.0f, -1.0f}) {
        for (std::size_t q = 0; q + 1 < strip.samples.size(); ++q) {
            const RoadStripSample& a = strip.samples[q];
            const RoadStripSample& b = strip.samples[q + 1];
            if (flags[a.segment]) continue;
            const float ra = strip.half_widths[q];
            const float rb = strip.half_widths[q + 1];
            const glm::vec3 top_a = a.position + sign * ra * a.side + glm::vec3{0.0f, strip.heights[q], 0.0f};
            const glm::vec3 top_b = b.position + sign * rb * b.side + glm::vec3{0.0f, strip.heights[q + 1], 0.0f};
            glm::vec3 bottom_b = b.position + 1.03f * sign * rb * b.side;
            bottom_b.y = b.position.y - 0.18f;
            glm::vec3 bottom_a = a.position + 1.03f * sign * ra * a.side;
            bottom_a.y = a.position.y - 0.18f;
            const glm::vec4 colour = on_snowy_stretch(layout, a.position) ? snowy : asphalt;
            push_facing_quad(m, top_a, top_b, bottom_b, bottom_a, sign * a.side, colour);
        }
    }
}

bool apron_wanted(const worldgen::Road& road, std::size_t i, const worldgen::IslandLayout& layout,
                  const RoadSegmentIndex& segments, const std::vector<std::uint8_t>& flags, std::size_t e,
                  glm::vec2 out) {
    const std::vector<glm::vec3>& p = road.points;
    const std::size_t n = p.size();
    const glm::vec3 end = p[e];
    const std::uint64_t which = e == 0 ? 0 : 1;
    for (const worldgen::RoundPlace& rp : layout.round_places)
        if (rp.road == i && rp.at_end == which) return false;
    if (const auto circle = road_end_circle(road, layout)) {
        const glm::vec2 c = plan(circle->centre);
        const glm::vec3 nearer =
            glm::length(plan(p.front()) - c) <= glm::length(plan(p.back()) - c) ? p.front() : p.back();
        if (glm::length(nearer - end) <= 0.5f) return false;
    }
    if (worldgen::height_at(layout, end.x + 1.4f * out.x, end.z + 1.4f * out.y) > end.y - 0.12f) return false;
    if (out == glm::vec2{0.0f}) return false;
    const glm::vec3 probe{end.x + 2.5f * out.x, end.y, end.z + 2.5f * out.y};
    if (other_road_near(segments, layout.roads, i, probe, -1.0f)) return false;
    return flags[std::min(e, n - 2)] == 0;
}

// A short slope down from a dead end that stops above the ground.
void add_apron(meshgen::MeshBuilder& m, const worldgen::Road& road, std::size_t i,
               const worldgen::IslandLayout& layout, const RoadSegmentIndex& segments,
               const std::vector<std::uint8_t>& flags, const std::vector<float>& w, float lift, std::size_t e,
               std::size_t neighbour, glm::vec4 asphalt, glm::vec4 snowy) {
    const std::vector<glm::vec3>& p = road.points;
    const std::size_t n = p.size();
    const glm::vec3 end = p[e];
    glm::vec2 out = plan(end) - plan(p[neighbour]);
    const float ol = glm::length(out);
    out = ol > 0.0f && std::isfinite(ol) ? out / ol : glm::vec2{0.0f};
    if (!apron_wanted(road, i, layout, segments, flags, e, out)) return;
    const glm::vec3 v = perp(p[std::min(e + 1, n - 1)] - p[e == 0 ? 0 : e - 1]);
    const float r = w[e];
    const float j = road_jitter(lift, e, i);
    const glm::vec3 y_out{out.x, 0.0f, out.y};
    glm::vec3 a = end + r * v;
    glm::vec3 b = end - r * v;
    a.y = b.y = end.y + j;
    glm::vec3 c = end - 1.03f * r * v + 1.4f * y_out;
    glm::vec3 d = end + 1.03f * r * v + 1.4f * y_out;
    c.y = d.y = end.y - 0.3f;
    const glm::vec4 colour = on_snowy_stretch(layout, end) ? snowy : asphalt;
    push_facing_quad(m, a, b, c, d, {out.x, 1.0f, out.y}, colour);
}

}  // namespace

float road_hash(std::uint32_t counter, std::uint32_t salt, std::uint64_t road) {
    return unit_hash(mix32(mix32(counter + salt) ^ road_mix(road)));
}

float road_start_hash(std::uint32_t salt, std::uint64_t road) { return unit_hash(mix32(road_mix(road) ^ salt)); }

float road_jitter(float lift, std::size_t k, std::uint64_t road) {
    return lift + 0.001f * road_hash(static_cast<std::uint32_t>(k), 0xB922A205u, road);
}

float road_lift(const worldgen::Road& road, std::uint64_t index) {
    if (road.has_pavement) return 0.036f;
    return 0.012f + 0.03f + 0.0025f * static_cast<float>(index % 5);
}

bool on_snowy_stretch(const worldgen::IslandLayout& layout, glm::vec3 p) {
    return p.x > 3072.0f && p.x <= 5120.0f && worldgen::tunnel_at(layout, {p.x, p.y + 1.0f, p.z}) == nullptr;
}

bool closed_loop(const worldgen::Road& road) {
    return road.points.size() >= 3 && road.points.front() == road.points.back();
}

const worldgen::Town* town_of(const std::vector<worldgen::Town>& towns, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= towns.size()) return nullptr;
    return &towns[static_cast<std::size_t>(index)];
}

bool town_street_near(const RoadSegmentIndex& index, const std::vector<worldgen::Road>& roads,
                      std::size_t excluded, glm::vec3 point, float margin) {
    const auto it = index.cells.find(segment_cell(point.x, point.z));
    if (it == index.cells.end()) return false;
    for (const auto& [road, segment] : it->second) {
        if (road == excluded || road >= roads.size()) continue;
        const worldgen::Road& r = roads[road];
        if (!r.has_pavement || segment + 1 >= r.points.size()) continue;
        const glm::vec3 a = r.points[segment];
        const glm::vec3 b = r.points[segment + 1];
        const glm::vec2 e = plan(b) - plan(a);
        const glm::vec2 rel = plan(point) - plan(a);
        const float t = (rel.x * e.x + rel.y * e.y) / std::max(e.x * e.x + e.y * e.y, 1e-6f);
        // Past a street's own ends the point is beside it, not on it.
        if (segment == 0 && t < 0.0f) continue;
        if (segment + 2 == r.points.size() && t > 1.0f) continue;
        const float tc = std::clamp(t, 0.0f, 1.0f);
        const float d = glm::length(plan(point) - (plan(a) + e * tc));
        const float y = a.y + (b.y - a.y) * tc;
        if (r.half_width - margin > d && std::fabs(y - point.y) < 3.0f) return true;
    }
    return false;
}

std::vector<std::uint8_t> town_street_flags(const worldgen::Road& road, std::size_t index,
                                            const std::vector<worldgen::Road>& roads,
                                            const RoadSegmentIndex& segments) {
    const std::size_t n = road.points.size();
    std::vector<std::uint8_t> flags(n > 0 ? n - 1 : 0, 0);
    if (road.has_pavement) return flags;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const glm::vec3 mid = (road.points[k] + road.points[k + 1]) * 0.5f;
        flags[k] = town_street_near(segments, roads, index, mid, 0.3f) ? 1 : 0;
    }
    return flags;
}

std::vector<float> flag_toggle_positions(const std::vector<std::uint8_t>& flags,
                                         const std::vector<float>& cumulative) {
    std::vector<float> out;
    for (std::size_t k = 0; k + 1 < flags.size(); ++k)
        if (flags[k] != flags[k + 1] && k + 1 < cumulative.size()) out.push_back(cumulative[k + 1]);
    return out;
}

float local_half_width(const RoadWidthProfile& profile, float s) {
    const float hw = profile.half_width;
    if (profile.road && profile.road->has_pavement) return hw;
    float d = std::numeric_limits<float>::infinity();
    for (const float t : profile.toggles) d = std::min(d, std::fabs(t - s));
    if (!(d < profile.taper)) return hw;
    const float m = std::min(hw, 4.0f);
    return m + (hw - m) * d / profile.taper;
}

std::vector<float> tapered_half_widths(const std::vector<float>& cumulative, const RoadWidthProfile& profile) {
    std::vector<float> out;
    out.reserve(cumulative.size());
    for (const float c : cumulative) out.push_back(local_half_width(profile, c));
    return out;
}

std::vector<float> segment_lengths(const worldgen::Road& road, std::size_t a, std::size_t b) {
    std::vector<float> out;
    if (b <= a || b >= road.points.size()) return out;
    out.reserve(b - a);
    for (std::size_t k = a; k < b; ++k) out.push_back(glm::length(plan(road.points[k + 1]) - plan(road.points[k])));
    return out;
}

RoadPaintContext road_paint_context(const worldgen::Road& road, std::size_t index,
                                    const worldgen::IslandLayout& layout, const RoadSegmentIndex& segments,
                                    const std::vector<std::uint8_t>& flags) {
    RoadPaintContext ctx;
    const std::size_t n = road.points.size();
    ctx.n = n;
    ctx.lengths = segment_lengths(road, 0, n > 0 ? n - 1 : 0);
    ctx.cumulative.assign(n, 0.0f);
    for (std::size_t k = 0; k + 1 < n; ++k) ctx.cumulative[k + 1] = ctx.cumulative[k] + ctx.lengths[k];
    ctx.road = &road;
    ctx.layout = &layout;
    ctx.index = index;
    ctx.segments = &segments;
    ctx.lift = road_lift(road, index);
    const float hw = road.half_width;
    ctx.profile = {&road, hw, flag_toggle_positions(flags, ctx.cumulative), hw > 6.0f ? 45.0f : 20.0f};
    return ctx;
}

void add_road_and_markings(meshgen::MeshBuilder& builder, const worldgen::Road& road, std::size_t index,
                           const worldgen::IslandLayout& layout, const RoadSegmentIndex& segments) {
    add_road_and_markings(builder, road, index, layout, segments, road_strip_samples(road.points, road.half_width));
}

void add_road_and_markings(meshgen::MeshBuilder& builder, const worldgen::Road& road, std::size_t index,
                           const worldgen::IslandLayout& layout, const RoadSegmentIndex& segments,
                           std::span<const RoadStripSample> samples) {
    const std::size_t n = road.points.size();
    if (n < 2) return;
    const float hw = road.half_width;
    const float lift = road_lift(road, index);

    RoadBuild b{road, index, layout, segments};
    b.half_width = hw;
    b.lift = lift;
    b.length = worldgen::total_length(road);
    b.town_street = road.has_pavement != 0;
    b.loop = closed_loop(road);
    b.white = eng::srgb_to_linear(glm::vec4{0.85f, 0.85f, 0.82f, 1.0f});
    b.yellow = eng::srgb_to_linear(glm::vec4{0.95f, 0.75f, 0.15f, 1.0f});
    b.blue_grey = eng::srgb_to_linear(glm::vec4{0.52f, 0.56f, 0.64f, 1.0f});
    const glm::vec4 asphalt = eng::srgb_to_linear(glm::vec4{0.19f, 0.19f, 0.20f, 1.0f});
    const glm::vec4 snowy{0.5071f, 0.5542f, 0.6739f, 1.0f};

    const std::vector<std::uint8_t> flags = town_street_flags(road, index, layout.roads, segments);
    b.paint = road_paint_context(road, index, layout, segments, flags);
    const std::vector<float> w = tapered_half_widths(b.paint.cumulative, b.paint.profile);

    const Strip strip = strip_of(samples, w, lift, index);
    add_top_strip(builder, strip, flags, layout, asphalt, snowy);
    add_apron(builder, road, index, layout, segments, flags, w, lift, 0, 1, asphalt, snowy);
    add_apron(builder, road, index, layout, segments, flags, w, lift, n - 1, n - 2, asphalt, snowy);
    add_skirts(builder, strip, flags, layout, asphalt, snowy);

    if (b.town_street) {
        if (!on_snowy_stretch(layout, road.points[n / 2])) add_town_street_markings(builder, b);
    } else {
        add_edge_lines(builder, b);
    }
    if (!b.loop) {
        if (hw > 6.0f) {
            add_wide_centre_markings(builder, b);
        } else if (!b.town_street) {
            add_country_centre_line(builder, b);
        }
    }
    add_wheel_tracks(builder, b);
    if (!b.town_street && !b.loop) add_road_wear(builder, b);
}

}  // namespace terrain
