// What a road crater looks like on the road: a scorch mark from the blast on, shrinking while
// the hole is filled; cones and signs while a crew works; an asphalt patch once it is full.
#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "mending/helpers.h"
#include "mending/mending.h"
#include "mending/systems.h"
#include "props/props.h"
#include "worldgen/queries.h"

namespace mending {
namespace {

constexpr float kEdgeInset = 0.15f;  // marks keep this far inside the road's edge
constexpr float kMarkLift = 0.075f;

// The unit ground-plane normal of a road direction, zero for a vertical one.
glm::vec3 across_of(glm::vec3 dir) {
    const glm::vec2 d{dir.x, dir.z};
    const float l = glm::length(d);
    if (!(l > 0.0f)) return glm::vec3(0.0f);
    return glm::vec3(-d.y / l, 0.0f, d.x / l);
}

std::uint32_t lowbias32(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// The road surface (+ 0.06 m) on road `road`, else the ground.
float ground_height(const worldgen::IslandLayout& layout, const worldgen::Road& road, float x, float z) {
    const worldgen::RoadDistance d = worldgen::road_nearest(road, x, z);
    if (d.d < road.half_width) return worldgen::road_point_at(road, d.s).point.y + 0.06f;
    return worldgen::height_at(layout, x, z);
}

}  // namespace

RoadFrame road_frame(const worldgen::Road& road, glm::vec3 centre) {
    RoadFrame f;
    f.road = &road;
    f.s0 = worldgen::road_nearest(road, centre.x, centre.z).s;
    f.length = worldgen::total_length(road);
    f.half_across = std::max(0.0f, road.half_width - kEdgeInset);
    const worldgen::RoadPoint p0 = worldgen::road_point_at(road, f.s0);
    const glm::vec3 n = across_of(p0.direction);
    f.centre_across = (centre.x - p0.point.x) * n.x + (centre.z - p0.point.z) * n.z;
    return f;
}

glm::vec3 road_frame_point(const RoadFrame& frame, float across, float along) {
    const float t = std::clamp(along + frame.s0, 0.0f, frame.length);
    const worldgen::RoadPoint p = worldgen::road_point_at(*frame.road, t);
    const float a = std::clamp(across, -frame.half_across, frame.half_across);
    return p.point + a * across_of(p.direction) + glm::vec3(0.0f, kMarkLift, 0.0f);
}

void add_ground_triangle(meshgen::MeshBuilder& builder, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 ca,
                         glm::vec4 cb, glm::vec4 cc) {
    // Counter-clockwise seen from above.
    if (glm::cross(b - a, c - a).y < 0.0f) std::swap(b, c), std::swap(cb, cc);
    const auto base = static_cast<std::uint32_t>(builder.positions.size());
    for (const auto& [p, col] : {std::pair{a, ca}, std::pair{b, cb}, std::pair{c, cc}}) {
        builder.positions.push_back(p);
        builder.normals.push_back({0.0f, 1.0f, 0.0f});
        builder.colours.push_back(col);
    }
    builder.indices.insert(builder.indices.end(), {base, base + 1, base + 2});
}

void add_road_strip(meshgen::MeshBuilder& builder, const RoadFrame& frame, std::size_t n, float a0, float a1, float b0,
                    float b1, float lift, glm::vec4 colour) {
    const glm::vec3 up{0.0f, lift, 0.0f};
    const float fn = static_cast<float>(n);
    for (std::size_t j = 0; j < n; ++j) {
        const float t0 = b0 + static_cast<float>(j) * (b1 - b0) / fn;
        const float t1 = b0 + static_cast<float>(j + 1) * (b1 - b0) / fn;
        const glm::vec3 p0 = road_frame_point(frame, a0, t0) + up, p1 = road_frame_point(frame, a1, t0) + up;
        const glm::vec3 p2 = road_frame_point(frame, a1, t1) + up, p3 = road_frame_point(frame, a0, t1) + up;
        if (glm::cross(p1 - p0, p2 - p0).y >= 0.0f) {
            meshgen::add_quad(builder, p0, p1, p2, p3, colour);
        } else {
            meshgen::add_quad(builder, p0, p3, p2, p1, colour);
        }
    }
}

float scorch_rim(float x, float z, std::uint32_t k) {
    const auto X = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(x));
    const auto Z = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(z));
    const std::uint32_t h = lowbias32(lowbias32(Z + k * 0x9E3779B9u) ^ (X * 0x27D4EB2Du));
    return 0.72f + 0.28f * static_cast<float>(h >> 8) / 16777216.0f;
}

std::optional<meshgen::MeshBuilder> road_mark_mesh(const worldgen::Road& road, glm::vec3 centre, float size,
                                                   bool patch) {
    const RoadFrame frame = road_frame(road, centre);
    const float g = frame.centre_across, c = frame.half_across;
    const float w = 0.85f * size;
    meshgen::MeshBuilder mesh;
    if (patch) {
        const float lo = std::fmax(g - w, -c), hi = std::fmin(g + w, c);
        if (!(hi - lo >= 0.6f)) return std::nullopt;
        const std::size_t n = std::max<std::size_t>(1, eng::saturating_cast<std::size_t>(std::ceil(1.8f * size)));
        add_road_strip(mesh, frame, n, lo - 0.1f, hi + 0.1f, -0.9f * size - 0.1f, 0.9f * size + 0.1f, 0.0f,
                       linear(0.055f, 0.055f, 0.06f));
        add_road_strip(mesh, frame, n, lo, hi, -0.9f * size, 0.9f * size, 0.004f, linear(0.11f, 0.11f, 0.115f));
        return mesh;
    }
    const glm::vec4 dark = linear(0.035f, 0.033f, 0.03f), mid = linear(0.07f, 0.066f, 0.06f),
                    light = linear(0.13f, 0.125f, 0.12f);
    std::array<glm::vec3, 25> inner, outer;
    for (std::uint32_t k = 0; k < 24; ++k) {
        const float a = static_cast<float>(k) / 24.0f * 6.2831853f;
        const float f = scorch_rim(centre.x, centre.z, k);
        inner[k] = road_frame_point(frame, g + 0.5f * f * w * std::cos(a), 0.5f * f * w * std::sin(a));
        outer[k] = road_frame_point(frame, g + f * w * std::cos(a), f * w * std::sin(a));
    }
    inner[24] = inner[0], outer[24] = outer[0];
    const glm::vec3 mid_point = road_frame_point(frame, g, 0.0f);
    for (std::size_t k = 0; k < 24; ++k) {
        add_ground_triangle(mesh, mid_point, inner[k], inner[k + 1], dark, mid, mid);
        add_ground_triangle(mesh, inner[k], outer[k], outer[k + 1], mid, light, light);
        add_ground_triangle(mesh, inner[k], outer[k + 1], inner[k + 1], mid, light, mid);
    }
    return mesh;
}

std::optional<eng::Entity> spawn_road_mark(eng::Commands& commands, const std::vector<worldgen::Road>& roads,
                                           std::size_t road, eng::Assets<eng::Mesh>& meshes,
                                           eng::Assets<eng::StandardMaterial>& materials,
                                           std::optional<eng::Handle<eng::StandardMaterial>>& mark_material,
                                           glm::vec3 centre, float size, bool patch) {
    if (road >= roads.size()) return std::nullopt;
    std::optional<meshgen::MeshBuilder> mesh = road_mark_mesh(roads[road], centre, size, patch);
    if (!mesh) return std::nullopt;
    const eng::Handle<eng::Mesh> handle = meshes.add(meshgen::finish_mesh(*mesh));
    if (!mark_material) {
        // Matte: soot and asphalt do not shine.
        eng::StandardMaterial m;
        m.perceptual_roughness = 0.95f;
        m.reflectance = 0.1f;
        mark_material = materials.add(m);
    }
    return commands
        .spawn(eng::Name{patch ? "Asphalt patch" : "Scorch"}, eng::Mesh3d{handle},
               eng::MeshMaterial3d<eng::StandardMaterial>{*mark_material}, eng::Transform{}, eng::NotShadowCaster{})
        .id();
}

float scorch_size(float radius, float remaining) {
    const float q = std::clamp(remaining, 0.0f, 1.0f);
    return (0.3f + 0.7f * q) * radius;
}

void shrink_scorch(eng::Commands& commands, const std::vector<worldgen::Road>& roads, eng::Assets<eng::Mesh>& meshes,
                   eng::Assets<eng::StandardMaterial>& materials, Mending& mending, const Crater& crater,
                   float remaining) {
    const auto it = std::find_if(mending.scorches.begin(), mending.scorches.end(),
                                 [&](const Scorch& s) { return s.crater == crater; });
    if (it == mending.scorches.end()) return;
    const auto road = mending.road_cache.find(key_of(crater));
    if (road == mending.road_cache.end() || !road->second.on_road) return;
    if (it->mark) commands.entity(*it->mark).despawn();
    const std::optional<eng::Entity> mark =
        spawn_road_mark(commands, roads, road->second.road, meshes, materials, mending.mark_material, crater.centre,
                        scorch_size(crater.radius, remaining), false);
    if (mark) {
        it->mark = mark;
    } else {
        mending.scorches.erase(it);
    }
}

SignSpot sign_spot(glm::vec2 centre, float radius, glm::vec2 dir, float half_width, int s) {
    const glm::vec2 e = s == 0 ? dir : -dir;
    const float back = s == 0 ? radius + 5.6f : radius + 13.6f;
    const float side = s == 0 ? 1.0f : -1.0f;
    const glm::vec2 at = centre - back * e + side * (half_width + 1.2f) * glm::vec2(-dir.y, dir.x);
    // The lettered side, local -z, turns to face +e: towards the crater.
    return {at, std::atan2(-e.x, -e.y)};
}

std::array<std::string, 2> sign_text(std::uint8_t culture) {
    if (culture == 3 || culture == 4) return {"WERK IN", "UITVOERING"};
    return {"ROAD WORKS", "MIND THE HOLE"};
}

namespace {

meshgen::MeshBuilder sign_mesh(std::uint8_t culture) {
    meshgen::MeshBuilder b;
    const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 post = linear(0.2f, 0.2f, 0.22f);
    meshgen::add_box(b, {-0.9f, 0.7f, 0.0f}, {0.05f, 0.7f, 0.05f}, none, post, 1.0f);
    meshgen::add_box(b, {0.9f, 0.7f, 0.0f}, {0.05f, 0.7f, 0.05f}, none, post, 1.0f);
    meshgen::add_box(b, {0.0f, 1.4f, 0.0f}, {1.1f, 0.45f, 0.04f}, none, linear(1.0f, 0.62f, 0.1f), 1.0f);
    const std::array<std::string, 2> text = sign_text(culture);
    const std::vector<landmarks::SignLine> lines =
        landmarks::layout_sign_lines({text[0], text[1]}, 2.0f, 0.8f, 0.05f);
    landmarks::add_block_text(b, lines, {0.0f, 1.4f, -0.05f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.02f,
                              {linear(0.08f, 0.08f, 0.1f)});
    return b;
}

}  // namespace

std::vector<eng::Entity> put_up_road_works(eng::Commands& commands, const props::PropAssets& props,
                                           const worldgen::IslandLayout& layout, const Crater& crater,
                                           std::size_t road, glm::vec2 dir, std::uint8_t culture,
                                           eng::Assets<eng::Mesh>& meshes) {
    const worldgen::Road& r = layout.roads[road];
    const float x = crater.centre.x, z = crater.centre.z, radius = crater.radius;
    std::vector<eng::Entity> out;
    out.reserve(14);
    for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) / 12.0f * 6.2831853f;
        const float cx = x + (radius + 1.6f) * std::cos(a), cz = z + (radius + 1.6f) * std::sin(a);
        out.push_back(props::spawn_street_prop(commands, props, props::StreetKind::Cone,
                                               {cx, ground_height(layout, r, cx, cz), cz}, a)
                          .id());
    }
    const eng::Handle<eng::Mesh> mesh = meshes.add(meshgen::finish_mesh(sign_mesh(culture)));
    for (int s = 0; s < 2; ++s) {
        const SignSpot spot = sign_spot({x, z}, radius, dir, r.half_width, s);
        const glm::vec3 at{spot.at.x, ground_height(layout, r, spot.at.x, spot.at.y), spot.at.y};
        out.push_back(commands
                          .spawn(eng::Name{"Road works sign"}, eng::Mesh3d{mesh},
                                 eng::MeshMaterial3d<eng::StandardMaterial>{props.prop_material},
                                 eng::Transform{at, about_y(spot.yaw)}, eng::RigidBody::Static,
                                 eng::Collider::cuboid(2.2f, 2.0f, 0.2f))
                          .id());
    }
    return out;
}

void mark_new_road_craters(eng::Res<terrain::TerrainEdits> edits, eng::Res<worldgen::IslandLayout> layout,
                           eng::ResMut<Mending> mending, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                           eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    Mending& m = *mending;
    while (m.scorch_cursor < edits->craters.size()) {
        const Crater crater = edits->craters[m.scorch_cursor++];
        if (!(crater.radius >= 2.0f)) continue;
        const RoadAnswer road = cached_crater_road(m, *layout, crater);
        if (!road.on_road) continue;
        const std::optional<eng::Entity> mark = spawn_road_mark(commands, layout->roads, road.road, *meshes,
                                                                *materials, m.mark_material, crater.centre,
                                                                crater.radius, false);
        if (mark) m.scorches.push_back({crater, mark});
    }
}

}  // namespace mending
