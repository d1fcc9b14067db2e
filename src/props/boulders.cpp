// The island's loose rock: boulders on rock and grass, the large rock at its place and the
// ore deposits, most of them round the quarry, all from one stream of the world seed.
#include <cmath>

#include "engine/log.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "props/helpers.h"
#include "props/pieces.h"
#include "props/planting.h"
#include "props/play.h"
#include "worldgen/queries.h"

namespace props {
namespace {

float distance2d(glm::vec2 a, glm::vec2 b) { return glm::length(a - b); }

const worldgen::Place* first_place(const worldgen::IslandLayout& l, worldgen::PlaceKind kind) {
    for (const worldgen::Place& p : l.places)
        if (p.kind == kind) return &p;
    return nullptr;
}

// A point round the origin (or a centre) at a radius drawn as sqrt(u) times `reach`.
glm::vec2 disc_point(SplitMix64& rng, glm::vec2 centre, float reach) {
    const float angle = kTau * rng.next_unit();
    const float radius = std::sqrt(rng.next_unit()) * reach;
    return centre + radius * glm::vec2(std::cos(angle), std::sin(angle));
}

bool boulder_ground(const worldgen::IslandLayout& l, glm::vec2 p, SplitMix64& rng) {
    switch (worldgen::ground_kind_at(l, p.x, p.y)) {
        case worldgen::GroundKind::Rock:
        case worldgen::GroundKind::Snow:
        case worldgen::GroundKind::Dirt: return true;
        case worldgen::GroundKind::Grass: return rng.next_unit() >= 0.6f;
        default: return false;
    }
}

bool boulder_attempt(const worldgen::IslandLayout& l, const landmarks::LandmarkSites& sites, std::size_t variants,
                     const std::function<bool(std::uint32_t)>& hull_ok, SplitMix64& rng, RockPlan& plan) {
    const glm::vec2 p = disc_point(rng, glm::vec2(0.0f), 972.8f);
    const float h = worldgen::height_at(l, p.x, p.y);
    if (h < 2.0f || !worldgen::spot_is_open(l, p.x, p.y, 6.0f)) return false;
    if (landmarks::inside_any_site(sites, p.x, p.y)) return false;
    for (const worldgen::Town& t : l.towns)
        if (distance2d(p, t.centre) < t.radius + 10.0f) return false;
    for (const worldgen::Islet& islet : l.islets)
        if (distance2d(p, islet.centre) < 1.1f * islet.radius) return false;
    if (!boulder_ground(l, p, rng) || variants == 0) return false;
    const auto variant = static_cast<std::uint32_t>(rng.next_u64() % variants);
    const float sx = 0.8f + 2.2f * rng.next_unit();
    const float sy = 0.6f + 1.6f * rng.next_unit();
    const float sz = 0.8f + 2.2f * rng.next_unit();
    if (!hull_ok(variant)) return false;
    const float yaw = kTau * rng.next_unit();
    plan.boulders.push_back({{p.x, h - 0.25f * sy, p.y}, {sx, sy, sz}, yaw, variant});
    return true;
}

DepositPlant deposit(const worldgen::IslandLayout& l, glm::vec2 site, std::size_t i, SplitMix64& rng) {
    const auto nx = static_cast<std::int32_t>(4 + rng.next_u64() % 3);
    const auto ny = static_cast<std::int32_t>(3 + (rng.next_u64() & 1));
    const auto nz = static_cast<std::int32_t>(4 + rng.next_u64() % 3);
    const bool rich = i < 16;
    const float gold = rich ? 0.12f : 0.05f;
    const float iron = rich ? 0.45f : 0.3f;
    DepositPlant d;
    d.cells.assign(static_cast<std::size_t>(nx * ny * nz), 0);
    d.nx = nx;
    d.ny = ny;
    d.nz = nz;
    d.structure_key = static_cast<std::int32_t>(100'000 + i);
    for (std::int32_t y = 0; y < ny; ++y)
        for (std::int32_t z = 0; z < nz; ++z)
            for (std::int32_t x = 0; x < nx; ++x) {
                const float u = rng.next_unit();
                const float fx = static_cast<float>(nx), fy = static_cast<float>(ny), fz = static_cast<float>(nz);
                const float ex = (static_cast<float>(x) + 0.5f - fx / 2.0f) / (0.55f * fx);
                const float ey = (static_cast<float>(y) + 0.5f) / fy;
                const float ez = (static_cast<float>(z) + 0.5f - fz / 2.0f) / (0.55f * fz);
                if (!(0.85f + 0.25f * u > std::sqrt(ex * ex + ey * ey + ez * ez))) continue;
                std::uint8_t material = 19;
                if (!(rng.next_unit() < gold)) material = rng.next_unit() < iron ? 18 : 17;
                d.cells[static_cast<std::size_t>(x + nx * (z + nz * y))] = material;
            }
    d.yaw = kTau * rng.next_unit();
    d.at = {site.x, worldgen::height_at(l, site.x, site.y), site.y};
    return d;
}

}  // namespace

RockPlan plan_rocks(const worldgen::IslandLayout& l, const landmarks::LandmarkSites& sites,
                    std::size_t boulder_variants, const std::function<bool(std::uint32_t)>& hull_ok) {
    SplitMix64 rng{l.seed ^ 0x9E3779B97F4A3CD1ull};
    RockPlan plan;
    for (int attempt = 0; attempt < 900; ++attempt) boulder_attempt(l, sites, boulder_variants, hull_ok, rng, plan);

    const worldgen::Place* rock = first_place(l, worldgen::PlaceKind::Rock);
    if (rock && boulder_variants > 0 && hull_ok(0)) {
        const glm::vec2 p = rock->position;
        plan.large_rock = glm::vec3(p.x, worldgen::height_at(l, p.x, p.y) + 3.0f, p.y);
    }

    if (const worldgen::Place* quarry = first_place(l, worldgen::PlaceKind::Quarry))
        for (int i = 0; i < 16; ++i) plan.deposit_sites.push_back(disc_point(rng, quarry->position, 55.0f));
    for (int attempt = 0; attempt < 400 && plan.deposit_sites.size() < 71; ++attempt) {
        const glm::vec2 s = disc_point(rng, glm::vec2(0.0f), 870.4f);
        const float h = worldgen::height_at(l, s.x, s.y);
        if (!(h >= 8.0f && h < 90.0f) || !worldgen::spot_is_open(l, s.x, s.y, 6.0f)) continue;
        bool clear = true;
        for (const worldgen::Town& t : l.towns)
            if (distance2d(s, t.centre) < t.radius + 40.0f) clear = false;
        if (clear) plan.deposit_sites.push_back(s);
    }
    for (std::size_t i = 0; i < plan.deposit_sites.size(); ++i)
        plan.deposits.push_back(deposit(l, plan.deposit_sites[i], i, rng));
    return plan;
}

void place_boulders(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Res<PropAssets> assets, eng::ResMut<OreDeposits> deposits,
                    std::optional<eng::Res<landmarks::LandmarkSites>> sites) {
    if (!layout) return;
    const landmarks::LandmarkSites none;
    std::vector<std::optional<eng::Collider>> hulls;
    for (const BoulderVariant& v : assets->boulder_variants) {
        eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(v.points);
        hulls.push_back(hull ? std::optional<eng::Collider>(*hull) : std::nullopt);
    }
    auto hull_ok = [&](std::uint32_t v) { return hulls[v].has_value(); };
    RockPlan plan = plan_rocks(**layout, sites ? **sites : none, hulls.size(), hull_ok);
    auto rock = [&](std::string name, std::uint32_t variant, eng::Transform at) {
        return commands.spawn(eng::Name{std::move(name)}, eng::Mesh3d{assets->boulder_variants[variant].mesh},
                              eng::MeshMaterial3d<eng::StandardMaterial>{assets->prop_material}, at,
                              eng::RigidBody::Static, *hulls[variant], eng::CollisionLayers{1, kAllLayers});
    };
    // The large rock stays whole: at its size the far cut would show.
    for (const BoulderPlant& b : plan.boulders)
        rock("Boulder", b.variant, eng::Transform{b.at, about_y(b.yaw), b.scale})
            .insert(Declutter{},
                    eng::FarMesh{assets->boulder_variants[b.variant].far_mesh, kBoulderFarFrom, kBoulderFarMargin});
    if (plan.large_rock)
        rock("The Suspiciously Large Rock", 0, eng::Transform{*plan.large_rock, kNoTurn, {14.0f, 11.0f, 12.0f}});
    eng::log_info("Placed {} boulders and {} ore deposits", plan.boulders.size(), plan.deposits.size());
    deposits->pending = std::move(plan.deposits);
}

}  // namespace props
