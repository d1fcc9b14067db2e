#include "terrain/road_extras.h"

#include "engine/ecs/name.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "terrain/helpers.h"
#include "terrain/surface_pieces.h"
#include "worldgen/queries.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace terrain {
namespace {

using worldgen::IslandLayout;
using worldgen::Road;

// ---- turning circles and footprints

void add_turning_circle(meshgen::MeshBuilder& mesh, const Road& road, glm::vec3 centre, float radius,
                        glm::vec4 asphalt, glm::vec4 white) {
    const float y = centre.y;
    const glm::vec3 first = road.points.front(), last = road.points.back();
    const glm::vec3 mouth =
        glm::length(plan(first) - plan(centre)) <= glm::length(plan(last) - plan(centre)) ? first : last;
    const glm::vec2 dir = unit2(plan(mouth) - plan(centre));
    const float limit = std::cos(std::asin(std::clamp((road.half_width + 0.6f) / radius, 0.0f, 1.0f)));
    const auto on_circle = [&](float angle, float r, float h) {
        return glm::vec3{centre.x + r * std::cos(angle), h, centre.z + r * std::sin(angle)};
    };
    for (int k = 0; k < 32; ++k) {
        const float a0 = 2.0f * kPi * static_cast<float>(k) / 32.0f;
        const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / 32.0f;
        // Angles grow from +x towards +z, so the reversed order faces up.
        meshgen::add_triangle(mesh, at_height(centre, y + 0.03f), on_circle(a1, radius, y + 0.03f),
                              on_circle(a0, radius, y + 0.03f), asphalt);
        meshgen::add_quad(mesh, on_circle(a0, radius, y + 0.03f), on_circle(a1, radius, y + 0.03f),
                          on_circle(a1, radius, y - 0.37f), on_circle(a0, radius, y - 0.37f), asphalt);
        const float mid = (a0 + a1) * 0.5f;
        if (dir.x * std::cos(mid) + dir.y * std::sin(mid) < limit) {
            const float ri = radius - 0.55f, ro = radius - 0.4f;
            meshgen::add_quad(mesh, on_circle(a0, ri, y + 0.04f), on_circle(a1, ri, y + 0.04f),
                              on_circle(a1, ro, y + 0.04f), on_circle(a0, ro, y + 0.04f), white);
        }
    }
}

struct FootprintFrame {
    glm::vec2 centre;
    glm::vec2 along;
    glm::vec2 across;  // "in front" is its positive side
    float level;
};

// A flat rectangle centred `s` along and `q` across, of the given full sizes.
void footprint_rect(meshgen::MeshBuilder& mesh, const FootprintFrame& f, float s, float q, float length, float width,
                    float lift, glm::vec4 colour) {
    const glm::vec2 c = f.centre + s * f.along + q * f.across;
    const glm::vec2 l = 0.5f * length * f.along, w = 0.5f * width * f.across;
    const float y = f.level + lift;
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    meshgen::add_quad(mesh, at_height(c - l - w, y), at_height(c + l - w, y), at_height(c + l + w, y),
                      at_height(c - l + w, y), colour);
    face_up(mesh, first);
}

void mark_footprint(meshgen::MeshBuilder& mesh, const worldgen::Footprint& fp) {
    const glm::vec4 surface = srgb(0.16f, 0.16f, 0.17f);
    const glm::vec4 paint = srgb(0.90f, 0.90f, 0.88f);
    const glm::vec4 apron = srgb(0.50f, 0.50f, 0.48f);
    const glm::vec4 links = srgb(0.20f, 0.20f, 0.21f);
    const glm::vec4 stands = srgb(0.95f, 0.75f, 0.10f);
    const FootprintFrame f{fp.centre, fp.axis, {-fp.axis.y, fp.axis.x}, fp.level};
    const float w = fp.length, d = fp.width;

    footprint_rect(mesh, f, 0.0f, 0.0f, w, d, 0.035f, surface);
    if (w * 0.5f - 20.0f > 20.0f - w * 0.5f)
        for (float s = 20.0f - w * 0.5f; s < w * 0.5f - 20.0f; s += 24.0f)
            footprint_rect(mesh, f, s, 0.0f, 12.0f, 0.7f, 0.05f, paint);
    for (const float end : {-1.0f, 1.0f})
        for (int i = 0; i < 8; ++i)
            footprint_rect(mesh, f, end * (w * 0.5f - 12.0f), -d * 0.5f + 3.0f + static_cast<float>(i) * (d - 6.0f) / 7.0f,
                           18.0f, 1.4f, 0.05f, paint);
    for (const float side : {-1.0f, 1.0f})
        footprint_rect(mesh, f, 0.0f, side * (d * 0.5f - 0.8f), w, 0.4f, 0.05f, paint);
    footprint_rect(mesh, f, 0.0f, d * 0.5f + 70.0f, 420.0f, 110.0f, 0.032f, apron);
    for (const float s : {-190.0f, 190.0f}) footprint_rect(mesh, f, s, d * 0.5f + 15.0f, 28.0f, 34.0f, 0.03f, links);
    for (const float s : {-165.0f, -99.0f, -33.0f, 33.0f, 99.0f, 165.0f})
        footprint_rect(mesh, f, s, d * 0.5f + 87.0f, 0.5f, 60.0f, 0.044f, stands);
}

// ---- kerbs

float woods_mask(const worldgen::WoodsArea& woods, float x, float z) {
    const float q = glm::length((glm::vec2{x, z} - woods.centre) / woods.radii);
    const float u = std::clamp((q - 1.06f) / (0.9f - 1.06f), 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}

// Kerbs line the mainland's roads and the woods' outskirts, not the island or the north.
bool kerb_region(const IslandLayout& layout, float x, float z) {
    if (x > 1024.0f && x <= 3072.0f) return true;
    if (x > 5120.0f) return !layout.woods_area || woods_mask(*layout.woods_area, x, z) < 0.02f;
    return false;
}

bool near_places(const IslandLayout& layout, std::span<const landmarks::LandmarkSite> sites, glm::vec2 p) {
    for (const worldgen::Town& t : layout.towns)
        if (glm::length(p - t.centre) < t.radius + 12.0f) return true;
    for (const worldgen::Lot& lot : layout.lots)
        if (glm::length(p - lot.centre) < 28.0f) return true;
    // A site claims a square of twice its radius each way; the kerb keeps three quarters
    // of that side and 5 m more, so a welcome sign by the road still stands on grass.
    for (const landmarks::LandmarkSite& site : sites)
        if (glm::length(p - glm::vec2{site.position.x, site.position.z}) < 1.5f * site.radius + 5.0f) return true;
    return false;
}

struct KerbColours {
    glm::vec4 top_even = srgb(0.72f, 0.71f, 0.68f);
    glm::vec4 top_odd = srgb(0.67f, 0.66f, 0.63f);
    glm::vec4 front = srgb(0.80f, 0.79f, 0.76f);
    glm::vec4 face = srgb(0.55f, 0.54f, 0.51f);
};

void kerb_road(const IslandLayout& layout, const RoadSegmentIndex& index, std::span<const landmarks::LandmarkSite> sites,
               std::size_t road_index, const KerbColours& colours, VergeOutput& out) {
    const Road& road = layout.roads[road_index];
    const std::vector<glm::vec3>& p = road.points;
    const std::size_t n = p.size();
    const float hw = road.half_width;
    ColliderLists lists;
    for (const float s : {1.0f, -1.0f}) {
        for (std::size_t k = 0; k + 1 < n; ++k) {
            const glm::vec3 a = p[k], b = p[k + 1];
            const glm::vec3 mid = (a + b) * 0.5f;
            if (!kerb_region(layout, mid.x, mid.z)) continue;
            const glm::vec3 side_a = s * perp(b - p[k == 0 ? 0 : k - 1]);
            const glm::vec3 side_b = s * perp(p[std::min(k + 2, n - 1)] - a);
            const float top_a = a.y + 0.04f, top_b = b.y + 0.04f;
            const glm::vec3 in_a = a + side_a * (hw + 0.02f), in_b = b + side_b * (hw + 0.02f);
            const glm::vec3 nose_a = a + side_a * (hw + 0.14f), nose_b = b + side_b * (hw + 0.14f);
            const glm::vec3 out_a = a + side_a * (hw + 1.5f), out_b = b + side_b * (hw + 1.5f);

            if (worldgen::tunnel_at(layout, at_height(mid, mid.y + 1.0f))) continue;
            const glm::vec2 outer_mid = (plan(out_a) + plan(out_b)) * 0.5f;
            if (near_places(layout, sites, outer_mid)) {
                ++out.by_places;
                continue;
            }
            const float kerb_height = (top_a + top_b) * 0.5f + 0.1f;
            const glm::vec2 inner_mid = (plan(in_a) + plan(in_b)) * 0.5f;
            bool junction = false;
            for (const glm::vec2 q : {outer_mid, inner_mid, (outer_mid + inner_mid) * 0.5f})
                if (other_road_near(index, layout.roads, road_index, at_height(q, kerb_height), -0.8f)) {
                    junction = true;
                    break;
                }
            if (junction) {
                ++out.at_junctions;
                continue;
            }
            const float ground = worldgen::height_at(layout, outer_mid.x, outer_mid.y);
            if (ground > kerb_height + 0.8f || ground < kerb_height - 2.5f) {
                ++out.in_banks;
                continue;
            }

            const glm::vec3 side_mid = (side_a + side_b) * 0.5f;
            const auto front = add_quad_facing(out.kerbs, at_height(in_a, top_a), at_height(in_b, top_b),
                                               at_height(nose_b, top_b + 0.1f), at_height(nose_a, top_a + 0.1f),
                                               colours.front, kUp - side_mid);
            const auto top = add_quad_facing(out.kerbs, at_height(nose_a, top_a + 0.1f),
                                             at_height(nose_b, top_b + 0.1f), at_height(out_b, top_b + 0.07f),
                                             at_height(out_a, top_a + 0.07f),
                                             k % 2 == 0 ? colours.top_even : colours.top_odd, kUp);
            const float low_a = std::min(top_a, worldgen::height_at(layout, out_a.x, out_a.z)) - 0.3f;
            const float low_b = std::min(top_b, worldgen::height_at(layout, out_b.x, out_b.z)) - 0.3f;
            add_quad_facing(out.kerbs, at_height(out_a, top_a + 0.07f), at_height(out_b, top_b + 0.07f),
                            at_height(out_b, low_b), at_height(out_a, low_a), colours.face, side_mid);
            lists.add_quad(front[0], front[1], front[2], front[3]);
            lists.add_quad(top[0], top[1], top[2], top[3]);
            ++out.stretches;
        }
    }
    if (std::optional<eng::Collider> c = lists.build()) out.colliders.push_back(*c);
}

// ---- road colliders

// Float text as the warning has always written it: 3.0, 0.5, -12.25.
std::string float_text(float v) {
    std::string s = fmt::format("{}", v);
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

void add_turning_circles(meshgen::MeshBuilder& road_builder, const IslandLayout& layout) {
    const glm::vec4 asphalt = srgb(0.19f, 0.19f, 0.20f);
    const glm::vec4 white = srgb(0.92f, 0.92f, 0.90f);
    for (const Road& road : layout.roads) {
        const std::optional<RoadEndCircle> circle = road_end_circle(road, layout);
        // A circle without area (an islet's bridge end) would leave only stray bits of line.
        if (!circle || !(circle->radius > 0.0f)) continue;
        add_turning_circle(road_builder, road, circle->centre, circle->radius, asphalt, white);
    }
}

void add_footprint_markings(meshgen::MeshBuilder& road_builder, const IslandLayout& layout) {
    // A layout without an airport leaves the main footprint empty.
    if (layout.runway.length > 0.0f || layout.runway.width > 0.0f) mark_footprint(road_builder, layout.runway);
    for (const worldgen::Footprint& fp : layout.footprints) mark_footprint(road_builder, fp);
}

VergeOutput build_verges(const IslandLayout& layout, const RoadSegmentIndex& segment_index,
                         std::span<const landmarks::LandmarkSite> sites) {
    const KerbColours colours;
    VergeOutput out;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const Road& road = layout.roads[i];
        if (road.has_pavement || road.points.size() < 2) continue;
        const bool qualifies = std::any_of(road.points.begin(), road.points.end(),
                                           [&](glm::vec3 q) { return kerb_region(layout, q.x, q.z); });
        if (qualifies) kerb_road(layout, segment_index, sites, i, colours, out);
    }
    eng::log_info(
        "Verges: {} stretches of kerb along {} roads (not by towns, lots and landmarks: {}, at junctions: {}, in "
        "banks or over drops: {})",
        out.stretches, out.colliders.size(), out.by_places, out.at_junctions, out.in_banks);
    return out;
}

RoadColliderMesh road_collider_mesh(const Road& road) {
    return road_collider_mesh(road, road_strip_samples(road.points, road.half_width));
}

RoadColliderMesh road_collider_mesh(const Road& road, std::span<const RoadStripSample> samples) {
    RoadColliderMesh mesh;
    const std::vector<glm::vec3>& p = road.points;
    const std::size_t n = p.size();
    if (n < 2) return mesh;
    const float hw = road.half_width;

    struct Record {
        glm::vec3 position;
        glm::vec3 side;
        float drop;
    };
    std::vector<Record> records;
    records.reserve(samples.size() + 2);
    // A degenerate end segment steps out along z.
    const auto beyond = [](glm::vec3 end, glm::vec3 neighbour, float sign) {
        glm::vec2 u = unit2(plan(end) - plan(neighbour));
        if (u == glm::vec2{0.0f}) u = {0.0f, sign};
        return glm::vec3{end.x + 1.6f * u.x, end.y, end.z + 1.6f * u.y};
    };
    records.push_back({beyond(p[0], p[1], -1.0f), samples.front().side, 0.12f});
    for (const RoadStripSample& s : samples) records.push_back({s.position, s.side, 0.0f});
    records.push_back({beyond(p[n - 1], p[n - 2], 1.0f), samples.back().side, 0.12f});

    const float outer = hw + 1.6f;
    for (const Record& r : records) {
        const float top = r.position.y + 0.03f - r.drop;
        mesh.vertices.push_back(at_height(r.position + r.side * outer, top - 0.12f));
        mesh.vertices.push_back(at_height(r.position + r.side * hw, top));
        mesh.vertices.push_back(at_height(r.position - r.side * hw, top));
        mesh.vertices.push_back(at_height(r.position - r.side * outer, top - 0.12f));
    }
    for (std::uint32_t k = 0; k + 1 < records.size(); ++k)
        for (std::uint32_t b = 0; b < 3; ++b) {
            const std::uint32_t v = 4 * k + b;
            mesh.indices.insert(mesh.indices.end(), {v, v + 4, v + 1, v + 1, v + 4, v + 5});
        }
    const glm::vec3 a = mesh.vertices[mesh.indices[0]], b = mesh.vertices[mesh.indices[1]],
                    c = mesh.vertices[mesh.indices[2]];
    if ((c.z - a.z) * (b.x - a.x) > (c.x - a.x) * (b.z - a.z))
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    return mesh;
}

std::optional<eng::Collider> road_collider(const Road& road) {
    if (road.points.size() < 2) return std::nullopt;
    return road_collider(road, road_strip_samples(road.points, road.half_width));
}

std::optional<eng::Collider> road_collider(const Road& road, std::span<const RoadStripSample> samples) {
    if (road.points.size() < 2) return std::nullopt;
    const RoadColliderMesh mesh = road_collider_mesh(road, samples);
    if (auto fixed = eng::Collider::trimesh(mesh.vertices, mesh.indices, true)) return fixed.value();
    const glm::vec3 f = road.points.front();
    eng::log_warn("[roads] a road's collider has no edge fix-ups ({} points from {}): a car can catch on its seams",
                  road.points.size(),
                  fmt::format("Some(Vec3({}, {}, {}))", float_text(f.x), float_text(f.y), float_text(f.z)));
    if (auto plain = eng::Collider::trimesh(mesh.vertices, mesh.indices, false)) return plain.value();
    return std::nullopt;
}

eng::Entity spawn_static_collider(eng::Commands& commands, std::string name, eng::Collider collider, float friction) {
    return commands
        .spawn(eng::Name{std::move(name)}, std::move(collider), eng::RigidBody::Static,
               eng::Friction{friction, eng::CombineRule::Average}, eng::CollisionLayers{}, eng::Transform{})
        .id();
}

}  // namespace terrain
