// The desert's vegetation, once per run when play begins: sandstone and saguaros as props of
// their own (they have colliders), and the thousands of agaves and dry bushes merged into at most
// 64 chunk meshes, all from one stream of the world seed.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/common.h"
#include "desert/helpers.h"
#include "desert/systems.h"
#include "desert/shared.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "props/props.h"
#include "worldgen/queries.h"

namespace desert {
namespace {

constexpr float kCell = 24.0f;
constexpr float kJitter = 18.0f;
constexpr std::size_t kBoulderVariants = 6;
constexpr std::size_t kLedgeVariants = 4;
constexpr std::size_t kSaguaroVariants = 5;
constexpr float kChunkSize = 256.0f;
const eng::VisibilityRange kFarFade{0.0f, 0.0f, 900.0f, 1100.0f};

float rock_density(std::uint32_t s32, float x, float z) {
    const float a = noise2(0.008f * x, 0.008f * z, s32);
    const float b = noise2(0.016f * x, 0.016f * z, s32 + 1013u);
    const float v = std::clamp(((a + 0.5f * b) / 1.5f + 0.2f) / 0.6f, 0.0f, 1.0f);
    return 0.015f + 0.07f * v * v * (3.0f - 2.0f * v);
}

// Beside a footprint (where its approach and car park lie), 255 m along and 135 m out.
bool in_side_box(const worldgen::Footprint& f, float x, float z) {
    const glm::vec2 out{-f.axis.y, f.axis.x};
    const glm::vec2 centre = f.centre + (f.width * 0.5f + 105.0f) * out;
    const glm::vec2 d = glm::vec2{x, z} - centre;
    return std::abs(glm::dot(d, f.axis)) < 255.0f && std::abs(glm::dot(d, out)) < 135.0f;
}

bool near_town(const worldgen::IslandLayout& layout, float x, float z, float margin) {
    for (const worldgen::Town& t : layout.towns)
        if (glm::length(glm::vec2{x, z} - t.centre) < t.radius + margin) return true;
    return false;
}

bool near_round_place(const worldgen::IslandLayout& layout, glm::vec2 c, float margin) {
    for (const worldgen::RoundPlace& rp : layout.round_places)
        if (glm::length(c - glm::vec2{rp.centre.x, rp.centre.z}) < rp.radius + margin) return true;
    return false;
}

bool all_points_in_band(const worldgen::Road& road) {
    return std::all_of(road.points.begin(), road.points.end(), [](const glm::vec3& p) { return in_band(p.x); });
}

struct Scatter {
    const worldgen::IslandLayout& layout;
    const HullsOk& hulls;
    RoadReach reach;
    SplitMix64 stream;
    PlantPlan plan;

    void plant(glm::vec3 at, std::size_t chunk, bool agave) {
        if (agave)
            add_agave(plan.chunks[chunk], at, stream);
        else
            add_dry_bush(plan.chunks[chunk], at, stream);
        ++plan.plants;
    }

    void grid_cell(float x, float z, std::uint32_t s32) {
        const float cx = x + kJitter * stream.next_unit() - 9.0f;
        const float cz = z + kJitter * stream.next_unit() - 9.0f;
        const float r = stream.next_unit();
        const float h = worldgen::height_at(layout, cx, cz);
        if (!(h >= 2.0f && h < 95.0f)) return;
        if (!desert_ground(layout, cx, cz)) return;
        if (worldgen::in_any_footprint(layout, cx, cz, 45.0f)) return;
        for (const worldgen::Footprint& f : layout.footprints)
            if (in_side_box(f, cx, cz)) return;
        if (near_town(layout, cx, cz, 10.0f)) return;
        if (reach.near_road(cx, cz, 4.5f)) return;
        const float hx = worldgen::height_at(layout, cx - 2.0f, cz) - worldgen::height_at(layout, cx + 2.0f, cz);
        const float hz = worldgen::height_at(layout, cx, cz - 2.0f) - worldgen::height_at(layout, cx, cz + 2.0f);
        if (4.0f / std::sqrt(hx * hx + 16.0f + hz * hz) < 0.8f) return;
        const bool near16 = reach.near_road(cx, cz, 16.0f);

        if (rock_density(s32, cx, cz) > r && !reach.near_road(cx, cz, 9.0f)) {
            const bool ledge = stream.next_unit() < 0.3f;
            const std::size_t count = ledge ? kLedgeVariants : kBoulderVariants;
            const auto variant = static_cast<std::uint32_t>(stream.next_u64() % count);
            const float a = stream.next_unit();
            const float b = stream.next_unit();
            const float c = stream.next_unit();
            const float w = ledge ? 4.0f + 5.0f * a : 1.2f + 3.3f * a;
            const std::vector<bool>& ok = ledge ? hulls.ledges : hulls.boulders;
            if (variant >= ok.size() || !ok[variant]) return;
            const float yaw = stream.next_unit() * kTau;
            plan.rocks.push_back({ledge, variant, {cx, h - 0.25f * w, cz}, yaw,
                                  {w, w * (0.8f + 0.4f * b), w * (0.8f + 0.4f * c)}});
            return;
        }
        if (r < 0.09f && !reach.near_road(cx, cz, 7.0f)) {
            const float scale = 0.85f + 0.35f * stream.next_unit();
            const auto variant = static_cast<std::uint32_t>(stream.next_u64() % kSaguaroVariants);
            const float yaw = stream.next_unit() * kTau;
            plan.saguaros.push_back({variant, {cx, h - 0.1f, cz}, yaw, scale});
            return;
        }
        if (r < (near16 ? 0.55f : 0.3f)) {
            const std::uint64_t n = stream.next_u64() % 3 + 1;
            const std::size_t chunk = chunk_of(cx, cz);
            for (std::uint64_t i = 0; i < n; ++i) {
                const float px = cx + 5.0f * stream.next_unit() - 2.5f;
                const float pz = cz + 5.0f * stream.next_unit() - 2.5f;
                const glm::vec3 at{px, worldgen::height_at(layout, px, pz), pz};
                plant(at, chunk, stream.next_unit() < 0.5f);
            }
        }
    }

    void road_side(const worldgen::Road& road) {
        const float length = worldgen::total_length(road);
        float s = 2.0f + 4.0f * stream.next_unit();
        while (s < length) {
            const worldgen::RoadPoint rp = worldgen::road_point_at(road, s);
            s += 3.0f + 3.5f * stream.next_unit();
            const glm::vec2 t{rp.direction.x, rp.direction.z};
            const glm::vec2 n{-rp.direction.z, rp.direction.x};
            for (const float side : {-1.0f, 1.0f}) {
                const float lateral = 2.5f + 10.5f * stream.next_unit() + road.half_width;
                const float along = 4.0f * stream.next_unit() - 2.0f;
                const glm::vec2 c = glm::vec2{rp.point.x, rp.point.z} + side * lateral * n + along * t;
                const float h = worldgen::height_at(layout, c.x, c.y);
                if (!desert_ground(layout, c.x, c.y) || !(std::abs(h - rp.point.y) <= 2.5f) ||
                    near_round_place(layout, c, 2.0f) || reach.road_within(c.x, c.y, 2.0f, 62.0f) ||
                    near_town(layout, c.x, c.y, 10.0f))
                    continue;
                const float k = stream.next_unit();
                if (k < 0.62f) {
                    plant({c.x, h, c.y}, chunk_of(c.x, c.y), stream.next_unit() < 0.45f);
                    continue;
                }
                if (k < 0.68f && !near_round_place(layout, c, 5.0f) && !reach.road_within(c.x, c.y, 5.0f, 65.0f)) {
                    const auto variant = static_cast<std::uint32_t>(stream.next_u64() % kBoulderVariants);
                    const float w = 0.5f + stream.next_unit();
                    if (variant >= hulls.boulders.size() || !hulls.boulders[variant]) continue;
                    const float yaw = stream.next_unit() * kTau;
                    plan.rocks.push_back({false, variant, {c.x, h - 0.2f * w, c.y}, yaw, glm::vec3{w}});
                    continue;
                }
                if (k < 0.7f && !reach.near_road(c.x, c.y, 6.0f)) {
                    const auto variant = static_cast<std::uint32_t>(stream.next_u64() % kSaguaroVariants);
                    const float yaw = stream.next_unit() * kTau;
                    const float scale = 0.85f + 0.35f * stream.next_unit();
                    plan.saguaros.push_back({variant, {c.x, h - 0.1f, c.y}, yaw, scale});
                }
            }
        }
    }
};

}  // namespace

std::size_t chunk_of(float x, float z) {
    const auto cx = std::min<std::uint64_t>(eng::saturating_cast<std::uint64_t>((x - kWest) / kChunkSize), 7);
    const auto cz = std::min<std::uint64_t>(eng::saturating_cast<std::uint64_t>((z + 1024.0f) / kChunkSize), 7);
    return static_cast<std::size_t>(cz * 8 + cx);
}

PlantPlan plan_desert_plants(const worldgen::IslandLayout& layout, const HullsOk& hulls) {
    Scatter scatter{layout, hulls, RoadReach{layout}, SplitMix64{layout.seed ^ 0x9E3779B97F942232ull}, {}};
    scatter.plan.chunks.resize(kChunks);
    const std::uint32_t s32 = static_cast<std::uint32_t>(layout.seed) ^ 0xDE5u;
    // Cell corners by whole steps, so that no float sum drifts off the 24 m grid.
    for (int row = 0;; ++row) {
        const float z = -1004.0f + kCell * static_cast<float>(row);
        if (!(z < 1004.0f)) break;
        for (int col = 0;; ++col) {
            const float x = 1044.0f + kCell * static_cast<float>(col);
            if (!(x < 3052.0f)) break;
            scatter.grid_cell(x, z, s32);
        }
    }
    for (std::size_t i = layout.island_road_count; i < layout.roads.size(); ++i) {
        const worldgen::Road& road = layout.roads[i];
        if (road.has_pavement || !all_points_in_band(road)) continue;
        scatter.road_side(road);
    }
    return std::move(scatter.plan);
}

bool regions_generated(const worldgen::IslandLayout& layout) {
    return layout.grid_width >= 1026 && layout.island_road_count < layout.roads.size();
}

PlantCounts spawn_plan(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                       const eng::Handle<wind::WindMaterial>& material, const worldgen::IslandLayout& layout) {
    std::vector<ShapeVariant> boulders, ledges;
    std::vector<eng::Handle<eng::Mesh>> saguaros;
    shape_variants_a(meshes, 0, kBoulderVariants, boulders);
    shape_variants_b(meshes, 0, kLedgeVariants, ledges);
    saguaro_variants(meshes, 0, kSaguaroVariants, saguaros);
    std::vector<std::optional<eng::Collider>> boulder_hulls, ledge_hulls;
    HullsOk ok;
    for (const auto& [variants, hulls, flags] :
         {std::tie(boulders, boulder_hulls, ok.boulders), std::tie(ledges, ledge_hulls, ok.ledges)}) {
        for (const ShapeVariant& v : variants) {
            eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(v.points);
            hulls.push_back(hull ? std::optional<eng::Collider>(*hull) : std::nullopt);
            flags.push_back(hulls.back().has_value());
        }
    }

    PlantPlan plan = plan_desert_plants(layout, ok);
    const eng::MeshMaterial3d<wind::WindMaterial> look{material};
    for (const RockPlacement& r : plan.rocks) {
        const ShapeVariant& v = (r.ledge ? ledges : boulders)[r.variant];
        commands.spawn(eng::Name{"Sandstone"}, props::Declutter{}, eng::Mesh3d{v.mesh}, look,
                       eng::Transform{r.at, about_y(r.yaw), r.scale}, kFarFade, eng::RigidBody::Static,
                       *(r.ledge ? ledge_hulls : boulder_hulls)[r.variant], eng::CollisionLayers{1, kAllLayers});
    }
    const eng::Collider trunk = eng::Collider::compound(
        {eng::ColliderPart{{0.0f, 2.8f, 0.0f}, kNoTurn, eng::Collider::cylinder(0.36f, 5.6f)}});
    for (const SaguaroPlacement& s : plan.saguaros)
        commands.spawn(eng::Name{"Saguaro"}, props::Declutter{}, eng::Mesh3d{saguaros[s.variant]}, look,
                       eng::Transform{s.at, about_y(s.yaw), glm::vec3{s.scale}}, kFarFade, eng::RigidBody::Static,
                       trunk, eng::CollisionLayers{0x10, kAllLayers}, props::StreetProp{4},
                       common::Breakable{3.5f, 0.9f});
    PlantCounts counts{static_cast<std::uint32_t>(plan.rocks.size()), static_cast<std::uint32_t>(plan.saguaros.size()),
                       plan.plants, 0, 0};
    std::size_t next = 0;
    while (std::optional<meshgen::MeshBuilder> chunk = skip_empty_builders(plan.chunks, next)) {
        for (glm::vec4& c : chunk->colours) c.a = 0.0f;
        counts.chunk_vertices += chunk->positions.size();
        ++counts.chunks;
        eng::Mesh mesh = meshgen::finish_mesh(*chunk);
        mesh.cpu_copy = eng::CpuCopy::DropAfterUpload;  // only drawn, never read back
        commands.spawn(eng::Name{"Desert plants"}, eng::Mesh3d{meshes.add(std::move(mesh))}, look, eng::Transform{});
    }
    eng::log_info("The desert: {} sandstone boulders and ledges, {} saguaros, {} agaves and dry bushes", counts.rocks,
                  counts.saguaros, counts.plants);
    return counts;
}

void spawn_desert_plants(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::Local<bool> done) {
    if (*done || !layout || !regions_generated(**layout)) return;
    *done = true;
    spawn_plan(commands, *meshes, assets->tree_material, **layout);
}

}  // namespace desert
