// The woods dressed once as play begins: the road dressing into one mesh and one compound, the
// gingerbread house, then the forest from one stream in a fixed order (floor, leaves, boulders,
// boughs, edges), so the same seed always gives the same woods.
#include <cmath>
#include <fmt/format.h>

#include "culture/paint.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "worldgen/queries.h"
#include "worldgen/road_cells.h"
#include "woods/woods.h"

namespace woods {
namespace {

using culture::about_x;
using culture::about_y;
using culture::kNoTurn;
using culture::kTau;
using culture::srgb;
using culture::times;

constexpr std::uint32_t kStaticLayer = 1;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr int kTries = 9000;
constexpr std::int32_t kMaxToadstools = 40;
constexpr std::int32_t kMaxFerns = 2600;
constexpr float kBatchSpan = 260.0f;
// The widest road margin the forest asks of the cells (the floor's 6 m); wider ones scan.
constexpr float kRoadReach = 6.0f;

// What every forest step reads.
struct Pass {
    eng::Commands& commands;
    eng::Assets<eng::Mesh>& meshes;
    const props::PropAssets& assets;
    const worldgen::IslandLayout& layout;
    const worldgen::WoodsArea& area;
    const std::vector<std::size_t>& roads;
    const worldgen::RoadCells& cells;
    const std::vector<bool>& woods_road;  // per layout road: one of `roads`
    SplitMix64& rng;
    WoodsCounts& counts;

    float u() { return rng.next_unit(); }
    std::uint64_t m() { return rng.next_u64(); }
    eng::MeshMaterial3d<eng::StandardMaterial> plain() const { return {assets.prop_material}; }
    eng::MeshMaterial3d<wind::WindMaterial> sway() const { return {assets.tree_material}; }
    bool in_tunnel(glm::vec3 p) const { return worldgen::tunnel_at(layout, p + glm::vec3{0.0f, 1.0f, 0.0f}); }
    bool near_town(glm::vec3 p, float extra) const {
        for (const worldgen::Town& t : layout.towns)
            if (glm::distance(glm::vec2{p.x, p.z}, t.centre) < t.radius + extra) return true;
        return false;
    }
    bool near_road(float x, float z, float margin) const { return worldgen::near_road(layout, cells, x, z, margin); }
    // Whether q clears every road of the list but the i-th by that road's half width + margin
    // (up to the cells' reach).
    bool clears_others(std::size_t i, glm::vec2 q, float margin) const {
        return !cells.any_segment(q.x, q.y, [&](std::size_t r, std::size_t j) {
            if (r == roads[i] || !woods_road[r]) return false;
            const worldgen::Road& road = layout.roads[r];
            return worldgen::segment_distance(road, j, q.x, q.y) < road.half_width + margin;
        });
    }
};

glm::vec2 level_unit_or_zero(glm::vec2 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(len > 0.0f) || !std::isfinite(1.0f / len)) return glm::vec2{0.0f};
    return v / len;
}

glm::quat turn_y_onto(glm::vec3 to) { return culture::turn_onto({0.0f, 1.0f, 0.0f}, to, {0.0f, 0.0f, -1.0f}); }

// A tapering cylinder from a to b, radius ra at a and rb at b.
void add_limb(meshgen::MeshBuilder& m, glm::vec3 a, glm::vec3 b, float ra, float rb, std::uint32_t segments,
              glm::vec4 ca, glm::vec4 cb) {
    const glm::vec3 d = b - a;
    const float len = glm::length(d);
    const glm::vec3 dir = len > 0.0f ? d / len : glm::vec3{0.0f, 1.0f, 0.0f};
    meshgen::add_cylinder(m, (a + b) * 0.5f, turn_y_onto(dir), ra, rb, len * 0.5f, segments, ca, cb, false);
}

glm::vec4 jitter_colour(Pass& pass, glm::vec4 c, float spread) {
    const float k = 1.0f + (2.0f * spread * pass.u() - spread);
    const float fr = 1.0f + 0.3f * (2.0f * spread * pass.u() - spread);
    const float fg = 1.0f + 0.3f * (2.0f * spread * pass.u() - spread);
    const float fb = 1.0f + 0.3f * (2.0f * spread * pass.u() - spread);
    return {std::max(0.0f, c.r * k * fr), std::max(0.0f, c.g * k * fg), std::max(0.0f, c.b * k * fb), 1.0f};
}

void spawn_gingerbread(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const props::PropAssets& assets,
                       const worldgen::IslandLayout& layout) {
    const std::optional<glm::vec3> spot = clear_spot_in_woods(layout);
    if (!spot) return;
    commands.spawn(eng::Name{"Gingerbread house"}, Gingerbread{}, kGingerbreadUse,
                   eng::Mesh3d{meshes.add(meshgen::finish_mesh(build_gingerbread_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material},
                   eng::Transform{*spot, about_y(gingerbread_yaw(*layout.woods_area, *spot)), glm::vec3{1.0f}},
                   eng::RigidBody::Static,
                   eng::Collider::compound(
                       {eng::ColliderPart{{0.0f, 2.2f, 0.0f}, kNoTurn, eng::Collider::cuboid(5.4f, 4.4f, 4.2f)}}),
                   eng::CollisionLayers{kStaticLayer, kAllLayers});
}

void scatter_floor(Pass& pass) {
    const std::array<eng::Handle<eng::Mesh>, 3> toadstools = toadstool_meshes(pass.meshes);
    const std::array<eng::Handle<eng::Mesh>, 4> ferns = fern_meshes(pass.meshes);
    const eng::Collider toadstool_shape = eng::Collider::compound(
        {eng::ColliderPart{{0.0f, 0.5f, 0.0f}, kNoTurn, eng::Collider::cylinder(0.25f, 1.0f)},
         eng::ColliderPart{{0.0f, 1.15f, 0.0f}, kNoTurn, eng::Collider::cylinder(0.9f, 0.4f)}});
    const worldgen::WoodsArea& a = pass.area;
    for (int tries = 1; tries <= kTries; ++tries) {
        const float u1 = pass.u();
        const float u2 = pass.u();
        const float x = a.centre.x + (2.0f * u1 - 1.0f) * a.radii.x;
        const float z = a.centre.y + (2.0f * u2 - 1.0f) * a.radii.y;
        if (woods_weight(a, x, z) < 0.6f) continue;
        if (pass.near_road(x, z, 6.0f)) continue;
        if (pass.near_town({x, 0.0f, z}, 5.0f)) continue;
        const float y = worldgen::height_at(pass.layout, x, z) - 0.05f;
        if (pass.counts.toadstools < kMaxToadstools) {
            const float u3 = pass.u();
            if (u3 < 0.012f && pass.near_road(x, z, 30.0f)) {
                const bool giant = pass.u() < 0.35f;
                const float su = pass.u();
                const float s = giant ? 2.5f + 1.5f * su : 0.8f + 0.8f * su;
                const std::uint64_t variant = pass.m() % 3u;
                const float yaw = kTau * pass.u();
                eng::EntityCommands e = pass.commands.spawn(
                    eng::Name{"Toadstool"}, props::Declutter{}, eng::Mesh3d{toadstools[variant]}, pass.plain(),
                    eng::Transform{{x, y, z}, about_y(yaw), glm::vec3{s}}, eng::RigidBody::Static, toadstool_shape,
                    eng::CollisionLayers{kStaticLayer, kAllLayers});
                if (s > 2.0f) e.insert(eng::Restitution{1.1f, eng::CombineRule::Max});
                ++pass.counts.toadstools;
                continue;
            }
        }
        if (pass.counts.ferns >= kMaxFerns) continue;
        const std::uint64_t variant = pass.m() % 4u;
        const float yaw = kTau * pass.u();
        const float s = 0.8f + 0.8f * pass.u();
        pass.commands.spawn(eng::Name{"Fern"}, eng::Mesh3d{ferns[variant]}, pass.sway(),
                            eng::Transform{{x, y, z}, about_y(yaw), glm::vec3{s}},
                            eng::VisibilityRange{0.0f, 0.0f, 110.0f, 140.0f}, eng::NotShadowCaster{});
        ++pass.counts.ferns;
    }
}

void lay_leaf_piles(Pass& pass) {
    const std::array<eng::Handle<eng::Mesh>, 3> piles = leaf_pile_meshes(pass.meshes);
    for (std::size_t i = 0; i < pass.roads.size(); ++i) {
        const worldgen::Road& road = pass.layout.roads[pass.roads[i]];
        const float length = worldgen::total_length(road);
        float d = 30.0f + 30.0f * pass.u();
        while (d < length - 20.0f) {
            const worldgen::RoadPoint at = worldgen::road_point_at(road, d);
            d += 45.0f + 45.0f * pass.u();
            const glm::vec3 p = at.point;
            if (p.x <= kWoodsLine || pass.in_tunnel(p) || pass.near_town(p, 15.0f)) continue;
            const float side = pass.u() < 0.5f ? 1.0f : -1.0f;
            const float o = road.half_width + 0.4f + 1.2f * pass.u();
            const glm::vec2 n{-at.direction.z, at.direction.x};
            const glm::vec2 q = glm::vec2{p.x, p.z} + side * o * n;
            if (!pass.clears_others(i, q, 1.0f)) continue;
            const float y = std::max(worldgen::height_at(pass.layout, q.x, q.y), p.y - 0.1f);
            const std::uint64_t variant = pass.m() % 3u;
            const float yaw = kTau * pass.u();
            const float s = 0.9f + 0.4f * pass.u();
            pass.commands.spawn(eng::Name{"Leaf pile"}, LeafPile{}, eng::Mesh3d{piles[variant]}, pass.plain(),
                                eng::Transform{{q.x, y, q.y}, about_y(yaw), glm::vec3{s}}, eng::Visibility{});
            ++pass.counts.leaf_piles;
        }
    }
}

void scatter_fallen_leaves(Pass& pass) {
    const std::array<glm::vec4, 5> colours{srgb(0.75f, 0.36f, 0.06f), srgb(0.55f, 0.2f, 0.05f),
                                           srgb(0.82f, 0.58f, 0.12f), srgb(0.42f, 0.24f, 0.1f),
                                           srgb(0.62f, 0.14f, 0.07f)};
    for (std::size_t i = 0; i < pass.roads.size(); ++i) {
        const worldgen::Road& road = pass.layout.roads[pass.roads[i]];
        const float length = worldgen::total_length(road);
        const float hw = road.half_width;
        meshgen::MeshBuilder leaves;
        for (int step = 0;; ++step) {
            const float s = 0.8f * static_cast<float>(step);
            if (!(s < length)) break;
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
            const glm::vec3 p = at.point;
            if (p.x <= kWoodsLine || pass.in_tunnel(p) || pass.near_town(p, 0.0f)) continue;
            if (!(pass.u() < 0.25f + 0.6f * woods_weight(pass.area, p.x, p.z))) continue;
            const glm::vec2 perp = level_unit_or_zero({-at.direction.z, at.direction.x});
            const std::uint64_t count = pass.m() % 3u + 1u;
            const float yb = p.y + 0.035f;
            for (std::uint64_t k = 0; k < count; ++k) {
                const float side = pass.u() < 0.5f ? 1.0f : -1.0f;
                const float v = pass.u();
                const float t = pass.u();
                const float o = hw * (1.0f - 0.9f * v * v * v);
                const float a = 0.8f * t - 0.4f;
                const glm::vec2 c = glm::vec2{p.x, p.z} + side * o * perp + a * glm::vec2{at.direction.x, at.direction.z};
                if (!pass.clears_others(i, c, -0.5f)) continue;
                const float y = yb + 0.0007f * static_cast<float>(pass.counts.fallen_leaves % 8);
                const float th = kTau * pass.u();
                const float r = 0.1f + 0.07f * pass.u();
                const glm::vec3 centre{c.x, y, c.y};
                const glm::vec3 long_axis = r * glm::vec3{std::cos(th), 0.0f, std::sin(th)};
                const glm::vec3 short_axis = 0.62f * r * glm::vec3{-std::sin(th), 0.0f, std::cos(th)};
                meshgen::add_quad(leaves, centre - long_axis, centre + short_axis, centre + long_axis,
                                  centre - short_axis, colours[pass.m() % 5u]);
                ++pass.counts.fallen_leaves;
            }
        }
        if (leaves.positions.empty()) continue;
        pass.commands.spawn(eng::Name{"Fallen leaves"}, eng::Mesh3d{pass.meshes.add(meshgen::finish_mesh(leaves))},
                            pass.plain(), eng::Transform{}, eng::NotShadowCaster{});
    }
}

void set_boulders(Pass& pass) {
    const std::array<BoulderVariant, 5> variants = boulder_meshes(pass.meshes, pass.rng);
    std::array<std::optional<eng::Collider>, 5> hulls;
    for (std::size_t v = 0; v < 5; ++v)
        if (eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(variants[v].points)) hulls[v] = *hull;
    const std::optional<Campsite> campsite = CAMPSITE.copy();
    for (const std::size_t index : pass.roads) {
        const worldgen::Road& road = pass.layout.roads[index];
        const float length = worldgen::total_length(road);
        float d = 10.0f + 30.0f * pass.u();
        while (d < length) {
            const worldgen::RoadPoint at = worldgen::road_point_at(road, d);
            d += 25.0f + 45.0f * pass.u();
            const glm::vec3 p = at.point;
            if (p.x <= kWoodsLine || pass.in_tunnel(p) || pass.near_town(p, 20.0f)) continue;
            const glm::vec2 perp = level_unit_or_zero({-at.direction.z, at.direction.x});
            const float side = pass.u() < 0.5f ? 1.0f : -1.0f;
            const float o = road.half_width + 4.0f + 14.0f * pass.u();
            const glm::vec2 q = glm::vec2{p.x, p.z} + side * o * perp;
            if (pass.near_road(q.x, q.y, 2.5f)) continue;
            if (campsite && glm::distance(campsite->position, q) < 50.0f) continue;
            const std::uint64_t variant = pass.m() % 5u;
            const float s = 0.6f + 1.6f * pass.u();
            if (!hulls[variant]) continue;
            const float y = worldgen::height_at(pass.layout, q.x, q.y) - 0.2f * s;
            const float yaw = kTau * pass.u();
            const float k = 0.8f + 0.3f * pass.u();
            pass.commands.spawn(eng::Name{"Boulder"}, props::Declutter{}, eng::Mesh3d{variants[variant].mesh},
                                pass.sway(), eng::Transform{{q.x, y, q.y}, about_y(yaw), glm::vec3{s, s * k, s}},
                                eng::RigidBody::Static, *hulls[variant],
                                eng::CollisionLayers{kStaticLayer, kAllLayers});
            ++pass.counts.boulders;
        }
    }
}

void arch_boughs(Pass& pass) {
    const glm::vec4 leaf_green = srgb(0.13f, 0.25f, 0.08f);
    const glm::vec4 leaf_shade = srgb(0.06f, 0.12f, 0.04f);
    const glm::vec4 autumn_red = srgb(0.32f, 0.12f, 0.13f);
    const glm::vec4 autumn_shade = srgb(0.16f, 0.05f, 0.06f);
    const glm::vec4 bark = srgb(0.24f, 0.17f, 0.11f);
    const glm::vec4 bark_shade = srgb(0.13f, 0.09f, 0.06f);
    auto flush = [&](BoughsBatch& batch) {
        pass.counts.largest_bough_batch =
            std::max(pass.counts.largest_bough_batch, flush_boughs_batch(pass.assets, pass.commands, pass.meshes, batch));
    };
    for (const std::size_t index : pass.roads) {
        const worldgen::Road& road = pass.layout.roads[index];
        const float length = worldgen::total_length(road);
        const float hw = road.half_width;
        BoughsBatch batch;
        float side = 1.0f;
        float d = 2.0f + 6.0f * pass.u();
        while (d < length) {
            const worldgen::RoadPoint at = worldgen::road_point_at(road, d);
            d += 5.0f + 3.0f * pass.u();
            const glm::vec3 p = at.point;
            const glm::vec3 dir = at.direction;
            if (p.x <= kWoodsLine || woods_weight(pass.area, p.x, p.z) < 0.6f || pass.in_tunnel(p) ||
                pass.near_town(p, 10.0f))
                continue;
            if (pass.u() < 0.75f) side = -side;
            const glm::vec2 perp = level_unit_or_zero({-dir.z, dir.x});
            const glm::vec3 n = side * glm::vec3{perp.x, 0.0f, perp.y};
            if (!batch.builder) {
                batch.origin = p;
                batch.builder.emplace();
            } else if (glm::distance(batch.origin, p) > kBatchSpan) {
                flush(batch);
                batch.origin = p;
                batch.builder.emplace();
            }
            meshgen::MeshBuilder& m = *batch.builder;
            const float a = pass.u(), b = pass.u(), c = pass.u(), e = pass.u(), f = pass.u();
            const float g = pass.u();
            const glm::vec3 base = p + n * (hw + 5.0f + 2.5f * a) + glm::vec3{0.0f, 7.2f + 1.8f * b, 0.0f} - batch.origin;
            const glm::vec3 tip =
                p - n * (0.7f * hw * c) + (4.0f * e - 2.0f) * dir + glm::vec3{0.0f, 10.5f + 2.0f * f, 0.0f} - batch.origin;
            const std::size_t first = m.colours.size();
            add_limb(m, base, tip, 0.38f + 0.14f * g, 0.17f, 6, bark_shade, bark);
            const std::size_t leaves_from = m.colours.size();
            const std::uint64_t clusters = 3u + (pass.m() & 1u);
            for (std::uint64_t j = 0; j < clusters; ++j) {
                glm::vec4 top = autumn_red, bottom = autumn_shade;
                if (!(pass.u() < 0.18f)) {
                    top = jitter_colour(pass, leaf_green, 0.05f);
                    bottom = leaf_shade;
                }
                const float r = 2.6f + pass.u();
                const float ox = 3.2f * pass.u() - 1.6f;
                const float oy = 1.1f * pass.u() - 0.2f;
                const float oz = 3.2f * pass.u() - 1.6f;
                meshgen::add_ellipsoid(m, tip + glm::vec3{ox, oy, oz}, {r, 0.68f * r, r}, 4, 6, top, bottom, 0.25f,
                                       static_cast<std::uint32_t>(j) +
                                           5u * static_cast<std::uint32_t>(pass.counts.boughs) + 700u);
            }
            const float r = 1.8f + 0.7f * pass.u();
            const glm::vec4 crown = jitter_colour(pass, leaf_green, 0.05f);
            meshgen::add_ellipsoid(m, base + 0.45f * (tip - base) + glm::vec3{0.0f, 0.8f, 0.0f}, {r, 0.7f * r, r}, 4,
                                   6, crown, leaf_shade, 0.25f, static_cast<std::uint32_t>(pass.counts.boughs) + 900u);
            for (std::size_t v = first; v < m.colours.size(); ++v) m.colours[v].a = v < leaves_from ? 0.0f : 0.35f;
            ++pass.counts.boughs;
        }
        flush(batch);
    }
}

void fringe_edges(Pass& pass) {
    const std::array<glm::vec4, 3> moss{srgb(0.16f, 0.27f, 0.08f), srgb(0.13f, 0.23f, 0.07f),
                                        srgb(0.19f, 0.3f, 0.1f)};
    const glm::vec4 moss_shade = srgb(0.07f, 0.12f, 0.04f);
    const std::array<glm::vec4, 2> litter{srgb(0.4f, 0.22f, 0.09f), srgb(0.46f, 0.27f, 0.08f)};
    const glm::vec4 bark = srgb(0.24f, 0.17f, 0.11f);
    const glm::vec4 bark_shade = srgb(0.13f, 0.09f, 0.06f);
    // Whether q keeps `extra` + each road's half width + its margin off every road of the list
    // (extra + 1.5 m within the cells' reach).
    auto clear = [&](std::size_t own, glm::vec2 q, float extra) {
        return !pass.cells.any_segment(q.x, q.y, [&](std::size_t r, std::size_t j) {
            if (!pass.woods_road[r]) return false;
            const worldgen::Road& road = pass.layout.roads[r];
            const float margin = r == pass.roads[own] ? 0.3f : 1.5f;
            return worldgen::segment_distance(road, j, q.x, q.y) <= extra + road.half_width + margin;
        });
    };
    for (std::size_t i = 0; i < pass.roads.size(); ++i) {
        const worldgen::Road& road = pass.layout.roads[pass.roads[i]];
        const float length = worldgen::total_length(road);
        const float hw = road.half_width;
        meshgen::MeshBuilder edges;
        float d = 1.0f + 3.0f * pass.u();
        while (d < length) {
            const worldgen::RoadPoint at = worldgen::road_point_at(road, d);
            d += 2.5f + 2.5f * pass.u();
            const glm::vec3 p = at.point;
            if (p.x <= kWoodsLine || woods_weight(pass.area, p.x, p.z) < 0.6f || pass.in_tunnel(p) ||
                pass.near_town(p, 10.0f))
                continue;
            const glm::vec2 perp = level_unit_or_zero({-at.direction.z, at.direction.x});
            const glm::vec2 along{at.direction.x, at.direction.z};
            const glm::vec2 here{p.x, p.z};
            const float side = pass.u() < 0.5f ? 1.0f : -1.0f;
            const float v = pass.u();
            if (v < 0.55f) {
                const float a = 1.1f + 1.2f * pass.u();
                const float b = 0.9f + pass.u();
                const float o = hw + a + 0.4f + 2.2f * pass.u();
                const float s = 2.0f * pass.u() - 1.0f;
                const glm::vec2 centre = here + side * o * perp + s * along;
                if (!clear(i, centre, a)) continue;
                glm::vec4 top;
                if (pass.u() < 0.25f)
                    top = litter[pass.m() & 1u];
                else {
                    const glm::vec4 base = moss[pass.m() % 3u];
                    top = jitter_colour(pass, base, 0.03f);
                }
                const std::uint64_t blobs = 2u + (pass.m() & 1u);
                for (std::uint64_t k = 0; k < blobs; ++k) {
                    const float x = centre.x + a * (pass.u() - 0.5f);
                    const float z = centre.y + b * (pass.u() - 0.5f);
                    const float f = k == 0 ? 1.0f : 0.5f + 0.25f * pass.u();
                    const float y = worldgen::height_at(pass.layout, x, z) - 0.3f * f;
                    const float h = 0.55f + 0.35f * pass.u();
                    meshgen::add_ellipsoid(edges, {x, y, z}, {a * f, h * f, b * f}, 4, 7, top, moss_shade, 0.3f,
                                           static_cast<std::uint32_t>(k) +
                                               3u * static_cast<std::uint32_t>(pass.counts.humps) + 300u);
                }
                ++pass.counts.humps;
            } else if (pass.u() < 0.45f) {
                const float oo = hw + 4.5f + 3.0f * pass.u();
                const float so = 3.0f * pass.u() - 1.5f;
                const float oi = hw + 0.3f + 0.7f * pass.u();
                const float si = 2.4f * pass.u() - 1.2f;
                const glm::vec2 outer = here + side * oo * perp + so * along;
                const glm::vec2 inner = here + side * oi * perp + si * along;
                if (!clear(i, inner, 0.2f)) continue;
                const float ho = worldgen::height_at(pass.layout, outer.x, outer.y) + 0.1f;
                const float hi = std::min(p.y, worldgen::height_at(pass.layout, inner.x, inner.y)) - 0.12f;
                const float arch = 0.25f + 0.25f * pass.u();
                const float r = 0.3f + 0.15f * pass.u();
                const glm::vec3 a{outer.x, ho, outer.y};
                const glm::vec3 b{(outer.x + inner.x) / 2.0f, (ho + hi) / 2.0f + arch, (outer.y + inner.y) / 2.0f};
                const glm::vec3 c{inner.x, hi, inner.y};
                add_limb(edges, a, b, r, 0.65f * r, 5, bark_shade, bark);
                add_limb(edges, b, c, 0.65f * r, 0.1f, 5, bark_shade, bark);
                ++pass.counts.roots;
            }
        }
        if (edges.positions.empty()) continue;
        for (glm::vec4& c : edges.colours) c.a = 0.0f;
        pass.counts.largest_edge_mesh = std::max(pass.counts.largest_edge_mesh, edges.positions.size());
        pass.commands.spawn(eng::Name{"The Old Woods' edges"},
                            eng::Mesh3d{pass.meshes.add(meshgen::finish_mesh(edges))}, pass.sway(), eng::Transform{},
                            eng::NotShadowCaster{});
    }
}

}  // namespace

std::string count_line(const WoodsCounts& c) {
    return fmt::format(
        "The Woods: {} toadstools, {} ferns, {} leaf piles, {} fallen leaves, {} boulders, {} boughs over the road, "
        "{} humps of moss and {} roots by it",
        c.toadstools, c.ferns, c.leaf_piles, c.fallen_leaves, c.boulders, c.boughs, c.humps, c.roots);
}

SplitMix64 population_stream(std::uint64_t world_seed) { return SplitMix64{world_seed ^ 0x9e3779b97f4d76c0ull}; }

float gingerbread_yaw(const worldgen::WoodsArea& area, glm::vec3 spot) {
    glm::vec2 d{area.centre.x - spot.x, area.centre.y - spot.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    const float inv = 1.0f / len;
    d = (len > 0.0f && std::isfinite(inv)) ? d * inv : glm::vec2{1.0f, 0.0f};
    return std::atan2(d.x, d.y);
}

meshgen::MeshBuilder build_gingerbread_mesh() {
    const glm::vec4 ginger = srgb(0.52f, 0.28f, 0.11f);
    const glm::vec4 icing = srgb(0.97f, 0.96f, 0.94f);
    const std::array<glm::vec4, 5> candy{srgb(0.95f, 0.2f, 0.3f), srgb(0.2f, 0.7f, 0.3f), srgb(1.0f, 0.8f, 0.1f),
                                         srgb(0.3f, 0.5f, 1.0f), srgb(1.0f, 0.5f, 0.8f)};
    meshgen::MeshBuilder m;
    meshgen::add_box(m, {0.0f, 1.6f, 0.0f}, {2.6f, 1.6f, 2.0f}, kNoTurn, ginger, 1.0f);
    for (const glm::vec2 c : {glm::vec2{-2.6f, -2.0f}, glm::vec2{2.6f, -2.0f}, glm::vec2{-2.6f, 2.0f},
                              glm::vec2{2.6f, 2.0f}})
        meshgen::add_box(m, {c.x, 1.6f, c.y}, {0.1f, 1.62f, 0.1f}, kNoTurn, icing, 1.0f);
    for (float s : {-1.0f, 1.0f}) {
        meshgen::add_box(m, {0.0f, 3.2f, 2.0f * s}, {2.65f, 0.08f, 0.08f}, kNoTurn, icing, 1.0f);
        meshgen::add_box(m, {0.0f, 4.25f, 1.15f * s}, {2.95f, 0.15f, 1.65f}, about_x(0.75f * s), icing, 1.0f);
        for (int j = 0; j < 8; ++j) {
            const float fj = static_cast<float>(j);
            const glm::vec4 c = candy[static_cast<std::size_t>(j % 5)];
            meshgen::add_ellipsoid(m,
                                   {-2.4f + 1.6f * static_cast<float>(j % 4), 4.4f + 0.3f * (1.0f - 0.125f * (fj + 0.5f)),
                                    s * (0.5f + static_cast<float>(j / 4))},
                                   glm::vec3{0.2f}, 3, 6, c, times(c, 0.7f), 0.0f, 0);
        }
    }
    for (float s : {-1.0f, 1.0f}) {
        const float x = 2.61f * s;
        meshgen::add_triangle(m, {x, 3.2f, -2.0f}, {x, 3.2f, 2.0f}, {x, 5.3f, 0.0f}, ginger);
        meshgen::add_triangle(m, {x, 3.2f, -2.0f}, {x, 5.3f, 0.0f}, {x, 3.2f, 2.0f}, ginger);
    }
    std::size_t n = 0;
    for (float x : {-2.0f, -1.2f, 1.2f, 2.0f})
        for (float y : {0.8f, 2.4f}) {
            const glm::vec4 c = candy[n++ % 5];
            meshgen::add_ellipsoid(m, {x, y, 2.05f}, glm::vec3{0.15f}, 3, 6, c, c, 0.0f, 0);
        }
    for (float x : {-1.6f, 1.6f})
        meshgen::add_box(m, {x, 1.8f, 2.02f}, {0.45f, 0.45f, 0.02f}, kNoTurn, srgb(1.0f, 0.85f, 0.4f), 1.0f);
    meshgen::add_box(m, {0.0f, 0.95f, 2.02f}, {0.5f, 0.95f, 0.02f}, kNoTurn, srgb(0.35f, 0.16f, 0.06f), 1.0f);
    const glm::vec4 stripe = srgb(0.95f, 0.1f, 0.12f);
    for (float s : {-1.0f, 1.0f})
        for (int k = 0; k < 6; ++k)
            meshgen::add_box(m, {0.62f * s, 0.17f + 0.33f * static_cast<float>(k), 2.06f}, {0.09f, 0.165f, 0.05f},
                             kNoTurn, k % 2 == 0 ? stripe : icing, 1.0f);
    meshgen::add_box(m, {1.2f, 5.3f, -0.6f}, {0.3f, 0.7f, 0.3f}, kNoTurn, srgb(0.9f, 0.3f, 0.5f), 1.0f);
    meshgen::add_cylinder(m, {3.6f, 0.9f, 3.2f}, kNoTurn, 0.05f, 0.05f, 0.9f, 6, icing, icing, false);
    const glm::quat flat{0.7071068f, 0.7071068f, 0.0f, 0.0f};
    const glm::vec4 lolly = srgb(1.0f, 0.3f, 0.6f);
    const glm::vec4 lolly_centre = srgb(1.0f, 0.9f, 0.3f);
    meshgen::add_cylinder(m, {3.6f, 2.2f, 3.2f}, flat, 0.55f, 0.55f, 0.06f, 16, lolly, lolly, true);
    meshgen::add_cylinder(m, {3.6f, 2.2f, 3.24f}, flat, 0.3f, 0.3f, 0.06f, 16, lolly_centre, lolly_centre, true);
    return m;
}

std::size_t flush_boughs_batch(const props::PropAssets& materials, eng::Commands& commands,
                               eng::Assets<eng::Mesh>& meshes, BoughsBatch& batch) {
    std::optional<meshgen::MeshBuilder> builder = std::move(batch.builder);
    batch.builder.reset();
    if (!builder || builder->positions.empty()) return 0;
    eng::Mesh boughs = meshgen::finish_mesh(*builder);
    boughs.cpu_copy = eng::CpuCopy::DropAfterUpload;  // only drawn, never read back
    commands.spawn(eng::Name{"Boughs over the road"}, eng::Mesh3d{meshes.add(std::move(boughs))},
                   eng::MeshMaterial3d<wind::WindMaterial>{materials.tree_material},
                   eng::Transform::from_translation(batch.origin));
    return builder->positions.size();
}

std::optional<WoodsCounts> populate(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                                    const props::PropAssets& assets, const worldgen::IslandLayout& layout,
                                    const characters::CharacterAssets* people, const std::optional<Campsite>& site) {
    if (!layout.woods_area || layout.tunnels.size() < 2) return std::nullopt;
    WoodsCounts counts;
    Region region;
    const std::vector<std::size_t> roads = woods_roads(layout);
    dress_woods_roads(region, layout, roads);
    raise_woods_features(region, commands, meshes, assets.prop_material, layout, people, site);
    spawn_gingerbread(commands, meshes, assets, layout);

    const worldgen::RoadCells cells(layout.roads, kRoadReach);
    std::vector<bool> woods_road(layout.roads.size(), false);
    for (const std::size_t i : roads) woods_road[i] = true;
    SplitMix64 rng = population_stream(layout.seed);
    Pass pass{commands, meshes, assets, layout, *layout.woods_area, roads, cells, woods_road, rng, counts};
    scatter_floor(pass);
    lay_leaf_piles(pass);
    scatter_fallen_leaves(pass);
    set_boulders(pass);
    arch_boughs(pass);
    fringe_edges(pass);

    eng::Mesh woods = meshgen::finish_mesh(region.builder);
    woods.cpu_copy = eng::CpuCopy::DropAfterUpload;  // only drawn, never read back
    commands.spawn(eng::Name{"The Woods"}, eng::Mesh3d{meshes.add(std::move(woods))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{});
    if (std::optional<eng::Collider> solid = solids::compound_of(region.solids)) {
        counts.solid_pieces = region.solids.size();
        commands.spawn(eng::Name{"The Woods (solid)"}, eng::RigidBody::Static, std::move(*solid),
                       eng::CollisionLayers{kStaticLayer, kAllLayers}, eng::Transform{});
    }
    eng::log_info("{}", count_line(counts));
    return counts;
}

void populate_woods(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                    eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    std::optional<eng::Res<characters::CharacterAssets>> people, eng::Local<bool> done) {
    // Without the woods or both tunnels a later entry into play tries again.
    if (*done || !layout->woods_area || layout->tunnels.size() < 2) return;
    *done = true;
    populate(commands, *meshes, *assets, *layout, people ? &**people : nullptr, CAMPSITE.copy());
}

}  // namespace woods
