#include "islets/islets.h"

#include "engine/physics.h"
#include "engine/transform.h"
#include "worldgen/bridges.h"
#include "worldgen/queries.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace islets {
namespace {

using terrain::RoadStripSample;
using worldgen::height_at;
using worldgen::other_road_at;

struct Palette {
    glm::vec4 concrete = eng::srgb_to_linear(glm::vec4{0.72f, 0.71f, 0.68f, 1.0f});
    glm::vec4 girder = eng::srgb_to_linear(glm::vec4{0.5f, 0.49f, 0.47f, 1.0f});
    glm::vec4 top_rail = eng::srgb_to_linear(glm::vec4{0.95f, 0.95f, 0.97f, 1.0f});
    glm::vec4 band = eng::srgb_to_linear(glm::vec4{1.0f, 0.45f, 0.12f, 1.0f});
    glm::vec4 steel = eng::srgb_to_linear(glm::vec4{0.2f, 0.21f, 0.24f, 1.0f});
    glm::vec4 joint = eng::srgb_to_linear(glm::vec4{0.3f, 0.31f, 0.33f, 1.0f});
    glm::vec4 lamp_head{1.0f, 1.0f, 1.0f, 1.0f};
};

constexpr glm::vec3 up{0.0f, 1.0f, 0.0f};

glm::quat yaw_turn(float yaw) { return glm::angleAxis(yaw, up); }

// The point at lateral offset o of a sample, k above it.
glm::vec3 at_offset(const RoadStripSample& s, float o, float k) { return s.position + s.side * o + up * k; }

// Corner order flipped when the quad would face toward `from`.
void add_quad_away(meshgen::MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 from,
                   glm::vec4 colour) {
    const glm::vec3 facing = glm::cross(b - a, c - a);
    if (glm::dot((a + b + c + d) * 0.25f - from, facing) >= 0.0f)
        meshgen::add_quad(mesh, a, b, c, d, colour);
    else
        meshgen::add_quad(mesh, d, c, b, a, colour);
}

void add_triangle_away(meshgen::MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 from,
                       glm::vec4 colour) {
    const glm::vec3 facing = glm::cross(b - a, c - a);
    if (glm::dot((a + b + c) / 3.0f - from, facing) >= 0.0f)
        meshgen::add_triangle(mesh, a, b, c, colour);
    else
        meshgen::add_triangle(mesh, c, b, a, colour);
}

glm::vec3 centroid(const std::vector<glm::vec3>& points) {
    glm::vec3 sum{0.0f};
    for (const glm::vec3& p : points) sum += p;
    return points.empty() ? sum : sum / static_cast<float>(points.size());
}

std::vector<glm::vec3> as_section(const std::array<glm::vec3, 4>& corners) { return {corners.begin(), corners.end()}; }

glm::vec3 horizontal_unit(glm::vec3 v, glm::vec3 fallback) {
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    const float inv = 1.0f / len;
    return std::isfinite(inv) && inv > 0.0f ? glm::vec3{v.x * inv, 0.0f, v.z * inv} : fallback;
}

// Local z along the segment from p to q, local x kept level.
glm::quat along_segment(glm::vec3 p, glm::vec3 q) {
    const float len = glm::length(q - p);
    if (!(len > 0.0f)) return glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec3 d = (q - p) / len;
    const glm::vec3 h = horizontal_unit(d, glm::vec3{0.0f, 0.0f, 1.0f});
    const glm::vec3 z{0.0f, 0.0f, 1.0f};
    const float cosine = glm::dot(z, h);
    glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
    if (cosine < -0.99999976f)
        turn = glm::angleAxis(glm::pi<float>(), up);
    else if (cosine <= 0.99999976f)
        turn = glm::angleAxis(std::acos(cosine), glm::normalize(glm::cross(z, h)));
    const float tilt = -std::asin(std::clamp(d.y, -1.0f, 1.0f));
    return turn * glm::angleAxis(tilt, glm::vec3{1.0f, 0.0f, 0.0f});
}

// Maximal runs of flagged segments, as inclusive (first, last) pairs.
std::vector<std::pair<std::size_t, std::size_t>> stretches_of(const std::vector<bool>& flags) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i]) continue;
        if (!out.empty() && out.back().second + 1 == i)
            out.back().second = i;
        else
            out.emplace_back(i, i);
    }
    return out;
}

// Everything one road's bridges are built from, and where they go.
struct Build {
    const worldgen::IslandLayout& layout;
    const worldgen::Road& road;
    const std::vector<RoadStripSample>& samples;
    Palette colours;
    float h = 0.0f;  // the road's half width
    float w = 0.0f;  // the deck's half width
    BridgeParts parts;
};

void add_deck_shell(Build& b, std::size_t k0, std::size_t k1) {
    const float h = b.h;
    const float w = b.w;
    const glm::vec4 concrete = b.colours.concrete;
    for (std::size_t k = k0; k < k1; ++k) {
        const RoadStripSample& s0 = b.samples[k];
        const RoadStripSample& s1 = b.samples[k + 1];
        const glm::vec3 m = (s0.position + s1.position) * 0.5f;
        const glm::vec3 below = m - up * 0.5f;
        const auto p0 = [&](float o, float y) { return at_offset(s0, o, y); };
        const auto p1 = [&](float o, float y) { return at_offset(s1, o, y); };
        add_quad_away(b.parts.deck, p0(-w, -0.97f), p0(w, -0.97f), p1(w, -0.97f), p1(-w, -0.97f), below, concrete);
        for (const float side : {-1.0f, 1.0f}) {
            const float outer = side * w;
            const float kerb = side * (h + 0.02f);
            add_quad_away(b.parts.deck, p0(outer, -0.97f), p1(outer, -0.97f), p1(outer, -0.07f), p0(outer, -0.07f),
                          below, concrete);
            add_quad_away(b.parts.deck, p0(kerb, -0.07f), p1(kerb, -0.07f), p1(outer, -0.07f), p0(outer, -0.07f), below,
                          concrete);
            const glm::vec3 beyond = m + (s0.side + s1.side) * side * h;
            add_quad_away(b.parts.deck, p0(kerb, -0.07f), p1(kerb, -0.07f), p1(kerb, -0.3f), p0(kerb, -0.3f), beyond,
                          concrete);
        }
    }
}

void add_deck_ends(Build& b, std::size_t k0, std::size_t k1) {
    const float h = b.h;
    const float w = b.w;
    for (const auto& [e, nb] : {std::pair{k0, k0 + 1}, std::pair{k1, k1 - 1}}) {
        const RoadStripSample& s = b.samples[e];
        const glm::vec3 inside = b.samples[nb].position - up * 0.5f;
        add_quad_away(b.parts.deck, at_offset(s, -w, -0.07f), at_offset(s, w, -0.07f), at_offset(s, w, -0.97f),
                      at_offset(s, -w, -0.97f), inside, b.colours.concrete);
    }
    // A joint strip where the bridge meets plain road, not where it runs into another.
    for (const std::size_t e : {k0, k1}) {
        const RoadStripSample& s = b.samples[e];
        if (other_road_at(b.layout, s.position, b.road, 1.0f)) continue;
        const glm::vec3 f{-s.side.z, 0.0f, s.side.x};
        const auto corner = [&](float across, float along) { return at_offset(s, across, 0.061f) + f * along; };
        add_quad_away(b.parts.deck, corner(-h, -0.16f), corner(h, -0.16f), corner(h, 0.16f), corner(-h, 0.16f),
                      s.position - up, b.colours.joint);
    }
}

void add_girder(Build& b, std::size_t k0, std::size_t k1) {
    std::vector<std::vector<glm::vec3>> sections;
    for (std::size_t k = k0; k <= k1; ++k) sections.push_back(as_section(section_rect(b.samples, k, 0.0f, b.h - 1.2f, -1.17f, -0.93f)));
    loft_sections(b.parts.deck, sections, b.colours.girder);
}

void add_rail_run(Build& b, std::size_t a, std::size_t last, float o) {
    std::vector<std::vector<glm::vec3>> rail;
    std::vector<std::vector<glm::vec3>> band;
    for (std::size_t k = a; k <= last + 1; ++k) {
        rail.push_back(as_section(section_rect(b.samples, k, o, 0.14f, 0.88f, 1.02f)));
        band.push_back(as_section(section_rect(b.samples, k, o, 0.1f, 0.32f, 0.68f)));
    }
    loft_sections(b.parts.deck, rail, b.colours.top_rail);
    loft_sections(b.parts.deck, band, b.colours.band);

    // A post on the first sample, then every 3 m or so, and on the last.
    float since = 3.0f;
    for (std::size_t u = a; u <= last + 1; ++u) {
        const glm::vec3 p = at_offset(b.samples[u], o, 0.0f);
        if (u > a) {
            const glm::vec3 q = at_offset(b.samples[u - 1], o, 0.0f);
            since += std::sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z));
        }
        if (since >= 3.0f || u == last + 1) {
            const glm::vec3 s = b.samples[u].side;
            meshgen::add_box(b.parts.deck, p + up * 0.5f, glm::vec3{0.12f, 0.5f, 0.12f}, yaw_turn(std::atan2(-s.x, -s.z)),
                             b.colours.steel, 1.0f);
            since = 0.0f;
        }
    }
    for (std::size_t u = a; u <= last; ++u) {
        const glm::vec3 p = at_offset(b.samples[u], o, 0.0f);
        const glm::vec3 q = at_offset(b.samples[u + 1], o, 0.0f);
        const float d = glm::distance(p, q);
        if (!(d > 0.05f)) continue;
        b.parts.solids.push_back({(p + q) * 0.5f + up * 0.55f, along_segment(p, q), false,
                                  glm::vec3{0.175f, 0.6f, (d + 0.1f) / 2.0f}});
    }
}

void add_railings(Build& b, std::size_t k0, std::size_t k1) {
    for (const float side : {-1.0f, 1.0f}) {
        const float o = side * (b.h + 1.15f);
        // Where another road crosses the rail line the rail stops for it.
        const auto blocked = [&](std::size_t i) {
            return other_road_at(b.layout, at_offset(b.samples[i], o, 0.0f), b.road, 1.0f);
        };
        std::size_t i = k0;
        while (i < k1) {
            if (blocked(i)) {
                ++i;
                continue;
            }
            std::size_t m = i + 1;
            while (m < k1 && !blocked(m)) ++m;
            add_rail_run(b, i, m - 1, o);
            i = m;
        }
    }
}

void add_abutment(Build& b, std::size_t e, std::size_t nb) {
    const RoadStripSample& end = b.samples[e];
    const glm::vec3 p = end.position;
    const glm::vec3 n = b.samples[nb].position;
    const glm::vec3 t = horizontal_unit(n - p, glm::vec3{0.0f});
    const float run = std::sqrt((n.x - p.x) * (n.x - p.x) + (n.z - p.z) * (n.z - p.z));
    const float slope = (n.y - p.y) / std::max(run, 0.1f);
    const auto ground = [&](glm::vec3 q) { return height_at(b.layout, q.x, q.z); };
    const float g = std::min({ground(at_offset(end, -b.w, 0.0f)), ground(p), ground(at_offset(end, b.w, 0.0f))});
    // Over deep water, barely off the ground, or where another road comes in: no abutment.
    if (g < -0.5f || p.y - g < 0.6f || other_road_at(b.layout, p, b.road, b.w + 2.0f)) return;

    const float top = p.y - 0.07f + 1.05f * std::min(slope, 0.0f);
    const float bottom = g - 0.8f;
    const glm::vec3 half{b.h + 1.5f, (top - bottom) / 2.0f, 0.55f};
    const glm::vec3 centre{p.x + t.x * 0.45f, (top + bottom) / 2.0f, p.z + t.z * 0.45f};
    const glm::quat yaw = yaw_turn(std::atan2(-t.x, -t.z));
    meshgen::add_box(b.parts.deck, centre, half, yaw, b.colours.concrete, 1.0f);
    b.parts.solids.push_back({centre, yaw, false, half});

    const glm::vec3 flat_side = horizontal_unit(end.side, glm::vec3{0.0f});
    for (const float side : {-1.0f, 1.0f}) {
        const float o = side * (b.h + 1.4f);
        if (other_road_at(b.layout, at_offset(end, o, 0.0f) - t * 1.8f, b.road, 1.5f)) continue;
        std::vector<std::vector<glm::vec3>> sections;
        std::vector<float> heights;
        for (const float along : {-4.1f, 0.5f}) {
            const glm::vec3 c = p + t * along + end.side * o;
            const float wall_top = p.y + along * slope - 0.1f;
            const float wall_bottom = std::min(ground(c) - 0.6f, wall_top - 0.3f);
            const glm::vec3 lo{c.x, wall_bottom, c.z};
            const glm::vec3 hi{c.x, wall_top, c.z};
            sections.push_back({lo - flat_side * 0.25f, lo + flat_side * 0.25f, hi + flat_side * 0.25f,
                                hi - flat_side * 0.25f});
            heights.push_back(wall_top - wall_bottom);
        }
        loft_sections(b.parts.deck, sections, b.colours.concrete);
        const glm::vec3 c0 = centroid(sections[0]);
        const glm::vec3 c1 = centroid(sections[1]);
        b.parts.solids.push_back({(c0 + c1) * 0.5f, along_segment(c0, c1), false,
                                  glm::vec3{0.25f, std::min(heights[0], heights[1]) / 2.0f, glm::distance(c0, c1) / 2.0f}});
    }
}

void add_piers_and_lamps(Build& b, std::size_t first, std::size_t last) {
    const float h = b.h;
    for (std::size_t u = first; u <= last; ++u) {
        const glm::vec3 a = b.road.points[u];
        const glm::vec3 c = b.road.points[u + 1];
        const glm::vec3 p = (a + c) * 0.5f;
        const glm::vec3 d = glm::normalize(c - a);
        const glm::vec3 dh = horizontal_unit(c - a, glm::vec3{0.0f});
        const glm::vec3 n = dh == glm::vec3{0.0f} ? glm::vec3{1.0f, 0.0f, 0.0f} : glm::vec3{-dh.z, 0.0f, dh.x};
        const float g = std::max(height_at(b.layout, p.x, p.z), -30.0f);
        const std::int32_t counter = b.parts.segments;

        if (pier_on_segment(counter) && p.y - g > 2.0f) {
            const float half_height = (p.y - 1.0f - g) / 2.0f;
            for (const float side : {-1.0f, 1.0f}) {
                const glm::vec3 foot = p + n * side * (h - 1.4f);
                const glm::vec3 centre{foot.x, g + half_height, foot.z};
                meshgen::add_cylinder(b.parts.deck, centre, glm::quat{1.0f, 0.0f, 0.0f, 0.0f}, 0.75f, 0.75f,
                                      half_height, 12, b.colours.concrete, b.colours.concrete, false);
                b.parts.solids.push_back({centre, glm::quat{1.0f, 0.0f, 0.0f, 0.0f}, true,
                                          glm::vec3{0.75f, half_height, 0.75f}});
            }
            meshgen::add_box(b.parts.deck, glm::vec3{p.x, p.y - 1.25f, p.z}, glm::vec3{h - 0.4f, 0.3f, 0.9f},
                             yaw_turn(std::atan2(-d.x, -d.z)), b.colours.girder, 1.0f);
        }
        if (const std::optional<float> side = lamp_side(counter)) {
            const glm::vec3 base = p + n * (*side) * (h + 1.5f);
            if (!other_road_at(b.layout, base, b.road, 1.0f)) {
                const glm::quat yaw = yaw_turn(std::atan2(-n.x, -n.z));
                meshgen::add_cylinder(b.parts.deck, base + up * 3.1f, glm::quat{1.0f, 0.0f, 0.0f, 0.0f}, 0.09f, 0.09f,
                                      3.1f, 8, b.colours.steel, b.colours.steel, true);
                meshgen::add_box(b.parts.deck, base - n * (*side) * 0.8f + up * 6.2f, glm::vec3{0.06f, 0.06f, 0.8f},
                                 yaw, b.colours.steel, 1.0f);
                meshgen::add_box(b.parts.lamps, base - n * (*side) * 1.5f + up * 6.1f, glm::vec3{0.35f, 0.1f, 0.22f},
                                 yaw, b.colours.lamp_head, 1.0f);
            }
        }
        ++b.parts.segments;
    }
}

}  // namespace

bool pier_on_segment(std::int32_t segment) { return segment % 4 == 0; }

std::optional<float> lamp_side(std::int32_t segment) {
    if (segment % 6 != 3) return std::nullopt;
    return (segment / 6) % 2 == 0 ? 1.0f : -1.0f;
}

std::array<glm::vec3, 4> section_rect(const std::vector<RoadStripSample>& samples, std::size_t k, float x, float b,
                                      float a, float c) {
    const RoadStripSample& s = samples[k];
    return {at_offset(s, x - b, a), at_offset(s, x + b, a), at_offset(s, x + b, c), at_offset(s, x - b, c)};
}

std::array<glm::vec3, 4> quad_on_line(const std::vector<BridgeLine>& lines, std::size_t i, float t, float w, float h0,
                                      float h1) {
    const BridgeLine& line = lines[i];
    const glm::vec3 p1 = line.origin + (t + w) * line.direction;
    const glm::vec3 p2 = line.origin + (t - w) * line.direction;
    return {p1 + up * h1, p2 + up * h1, p2 + up * h0, p1 + up * h0};
}

void loft_sections(meshgen::MeshBuilder& mesh, const std::vector<std::vector<glm::vec3>>& sections, glm::vec4 colour) {
    if (sections.size() < 2) return;
    const std::size_t m = sections.front().size();
    for (std::size_t s = 0; s + 1 < sections.size(); ++s) {
        const std::vector<glm::vec3>& a = sections[s];
        const std::vector<glm::vec3>& b = sections[s + 1];
        const glm::vec3 mid = (centroid(a) + centroid(b)) * 0.5f;
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t k = (j + 1) % m;
            add_quad_away(mesh, a[j], a[k], b[k], b[j], mid, colour);
        }
    }
    if (m < 3) return;
    const std::size_t last = sections.size() - 1;
    for (const auto& [cap, inward] : {std::pair{std::size_t{0}, std::size_t{1}}, std::pair{last, last - 1}}) {
        const std::vector<glm::vec3>& ring = sections[cap];
        const glm::vec3 from = centroid(sections[inward]);
        for (std::size_t j = 1; j + 1 < m; ++j) add_triangle_away(mesh, ring[0], ring[j], ring[j + 1], from, colour);
    }
}

BridgeParts bridge_parts(const worldgen::IslandLayout& layout, const worldgen::Road& road) {
    const std::size_t n = road.points.size();
    if (n < 2) return {};
    const std::vector<RoadStripSample> samples = terrain::road_strip_samples(road.points, road.half_width);
    std::vector<bool> flags;
    bridge_segment_flags(layout, road, 0, n - 1, flags);

    Build b{layout, road, samples, Palette{}, road.half_width, road.half_width + 1.35f, {}};
    for (const auto& [first, last] : stretches_of(flags)) {
        const auto k0_at = std::find_if(samples.begin(), samples.end(), [&](const auto& s) { return s.segment >= first; });
        const auto k1_at = std::find_if(samples.begin(), samples.end(), [&](const auto& s) { return s.segment > last; });
        const std::size_t k0 = k0_at == samples.end() ? 0 : static_cast<std::size_t>(k0_at - samples.begin());
        const std::size_t k1 = k1_at == samples.end() ? samples.size() - 1 : static_cast<std::size_t>(k1_at - samples.begin());
        add_deck_shell(b, k0, k1);
        add_deck_ends(b, k0, k1);
        add_girder(b, k0, k1);
        add_railings(b, k0, k1);
        add_abutment(b, k0, k0 + 1);
        add_abutment(b, k1, k1 - 1);
        add_piers_and_lamps(b, first, last);
    }
    return std::move(b.parts);
}

void build_bridges(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                   const eng::Handle<eng::StandardMaterial>& deck_material,
                   const eng::Handle<eng::StandardMaterial>& lamp_material, const worldgen::IslandLayout& layout,
                   const worldgen::Road& road, const std::string& name) {
    BridgeParts parts = bridge_parts(layout, road);
    if (parts.segments == 0) return;
    // Only drawn, never read back: the GPU's copies are all they need.
    eng::Mesh deck = meshgen::finish_mesh(parts.deck), lamps = meshgen::finish_mesh(parts.lamps);
    deck.cpu_copy = lamps.cpu_copy = eng::CpuCopy::DropAfterUpload;
    commands.spawn(eng::Name{"Bridge to " + name}, eng::Mesh3d{meshes.add(std::move(deck))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{deck_material}, eng::Transform{},
                   eng::GlobalTransform{glm::mat4(1.0f)});
    commands.spawn(eng::Name{"Bridge lamps"}, eng::Mesh3d{meshes.add(std::move(lamps))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{lamp_material}, eng::Transform{},
                   eng::GlobalTransform{glm::mat4(1.0f)});
    std::optional<eng::Collider> solid = solids::compound_of(parts.solids);
    if (!solid) return;
    commands.spawn(eng::Name{"Bridge railings"}, std::move(*solid), eng::RigidBody::Static,
                   eng::CollisionLayers{}, eng::Transform{}, eng::GlobalTransform{glm::mat4(1.0f)});
}

}  // namespace islets
