// The island's jumps, put down from the seed when play begins: the big ramp at the stunt-ramp
// point, ramps on quiet country roads and beside the woods roads, a second big ramp up north
// and the snow kicker at the foot of the ski slope. Every one is announced as a stunt site.
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "props/helpers.h"
#include "props/items.h"
#include "props/pieces.h"
#include "props/play.h"
#include "worldgen/queries.h"

namespace props {
namespace {

constexpr std::uint64_t kStreamA = 0x9e3779b97f4a563full;
constexpr std::uint64_t kStreamB = 0x9e3779b97f407b3full;
constexpr std::size_t kCountryRamps = 13;
constexpr float kWoodsEdge = 5120.0f;
constexpr float kBigSize = 3.0f, kRoadSize = 1.0f;
constexpr float kBigLift = 3.8f, kRampLift = 0.85f;

bool near_town(const worldgen::IslandLayout& layout, glm::vec3 p) {
    for (const worldgen::Town& t : layout.towns)
        if (std::hypot(p.x - t.centre.x, p.z - t.centre.y) < t.radius + 30.0f) return true;
    return false;
}

// (x, z) at unit length, or none.
std::optional<glm::vec2> flat_unit(glm::vec3 v) {
    const glm::vec2 f(v.x, v.z);
    const float len = glm::length(f);
    if (!(len > 1e-6f) || !std::isfinite(len)) return std::nullopt;
    return f / len;
}

bool country_road(const worldgen::Road& r) {
    if (r.has_pavement != 0 || r.from == worldgen::islet_end || !(r.half_width < 6.0f)) return false;
    for (const glm::vec3& p : r.points)
        if (p.x > kWoodsEdge) return false;
    return worldgen::total_length(r) >= 110.0f;
}

bool woods_road(const worldgen::Road& r) {
    if (r.points.empty() || r.has_pavement != 0 || !(r.half_width < 6.0f)) return false;
    return std::all_of(r.points.begin(), r.points.end(), [](const glm::vec3& p) { return p.x > kWoodsEdge; });
}

void big_ramp(StuntPlan& plan, glm::vec3 pos, float yaw) {
    plan.big.push_back({pos, yaw});
    plan.sites.push_back({pos, glm::vec3(std::sin(yaw), 0.0f, std::cos(yaw)), kBigSize});
}

void road_ramp(StuntPlan& plan, glm::vec3 pos, glm::vec2 t) {
    plan.road.push_back({pos, std::atan2(t.x, t.y)});
    plan.sites.push_back({pos, glm::vec3(t.x, 0.0f, t.y), kRoadSize});
}

// A quad of the wedge turned to face `out`.
void outward_quad(meshgen::MeshBuilder& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 colour,
                  glm::vec3 out) {
    if (glm::dot(glm::cross(b - a, c - a), out) < 0.0f) std::swap(b, d);
    meshgen::add_quad(m, a, b, c, d, colour);
}

// The spots are chosen on `picks` (the ground as generated) and stand on `layout` as it is.
void woods_ramps(const worldgen::IslandLayout& layout, const worldgen::IslandLayout& picks, StuntPlan& plan) {
    SplitMix64 b{layout.seed ^ kStreamB};
    for (const worldgen::Road& road : layout.roads) {
        if (!woods_road(road)) continue;
        const float length = worldgen::total_length(road);
        for (int attempt = 0; attempt < 20; ++attempt) {
            const float u = b.next_unit();
            const float d = 60.0f + u * (std::max(length - 60.0f, 61.0f) - 60.0f);
            const worldgen::RoadPoint rp = worldgen::road_point_at(road, d);
            const glm::vec3 p = rp.point;
            if (near_town(layout, p) || worldgen::tunnel_at(layout, p + glm::vec3(0.0f, 1.0f, 0.0f))) continue;
            const std::optional<glm::vec2> t = flat_unit(rp.direction);
            const glm::vec2 across = t ? glm::vec2(-t->y, t->x) : glm::vec2(0.0f);
            const glm::vec2 o = across * (road.half_width + 3.5f);
            const glm::vec2 at = glm::vec2(p.x, p.z) + o;
            const glm::vec2 beyond = at + 3.0f * across;
            if (worldgen::near_road(layout, beyond.x, beyond.y, 1.0f)) continue;
            if (!(std::fabs(worldgen::height_at(picks, at.x, at.y) - p.y) <= 0.8f)) continue;
            road_ramp(plan, glm::vec3(at.x, worldgen::height_at(layout, at.x, at.y) + kRampLift, at.y),
                      t.value_or(glm::vec2(0.0f, 1.0f)));
            break;
        }
    }
}

}  // namespace

meshgen::MeshBuilder kicker_mesh(glm::vec2 a, glm::vec2 b, float h_q, float h_b) {
    glm::vec2 n(1.0f, 0.0f);
    if (const std::optional<glm::vec2> u = flat_unit(glm::vec3(b.x - a.x, 0.0f, b.y - a.y))) n = *u;
    const glm::vec3 side = 5.5f * glm::vec3(-n.y, 0.0f, n.x);
    const glm::vec3 fwd(n.x, 0.0f, n.y);
    const glm::vec3 q0 = glm::vec3(b.x, 0.0f, b.y) - 14.0f * fwd, b0(b.x, 0.0f, b.y);
    const auto up = [](glm::vec3 p, float y) { return glm::vec3(p.x, y, p.z); };
    const glm::vec4 snow = srgb(0.9f, 0.92f, 0.97f), earth = srgb(0.45f, 0.30f, 0.18f);
    const float low_q = h_q + 0.02f, lip = h_b + 3.0f, foot_b = h_b - 0.6f, foot_q = h_q - 0.6f;
    meshgen::MeshBuilder m;
    outward_quad(m, up(q0 - side, low_q), up(q0 + side, low_q), up(b0 + side, lip), up(b0 - side, lip), snow,
                 glm::vec3(0.0f, 1.0f, 0.0f) - fwd);
    outward_quad(m, up(b0 - side, lip), up(b0 + side, lip), up(b0 + side, foot_b), up(b0 - side, foot_b), earth, fwd);
    for (const float s : {-1.0f, 1.0f})
        outward_quad(m, up(q0 + s * side, low_q), up(b0 + s * side, lip), up(b0 + s * side, foot_b),
                     up(q0 + s * side, foot_q), earth, s * side);
    return m;
}

StuntPlan plan_stunt_ramps(const worldgen::IslandLayout& layout, const std::optional<north::SkiSlope>& slope,
                           const worldgen::PristineCells* pristine) {
    // The jumps done are saved as bits by site number: a save's crater beside a woods road
    // must not move or drop a ramp, so the spots are read off the ground as generated.
    std::optional<worldgen::IslandLayout> undug;
    if (pristine && !pristine->cells.empty()) undug = worldgen::undug(layout, *pristine);
    const worldgen::IslandLayout& picks = undug ? *undug : layout;
    StuntPlan plan;
    SplitMix64 a{layout.seed ^ kStreamA};
    for (const worldgen::Place& place : layout.places) {
        if (place.kind != worldgen::PlaceKind::StuntRamp) continue;
        const float yaw = a.next_unit() * kTau;
        const glm::vec2 p = place.position;
        big_ramp(plan, glm::vec3(p.x, worldgen::height_at(layout, p.x, p.y) + kBigLift, p.y), yaw);
        break;
    }
    for (const worldgen::Road& road : layout.roads) {
        if (plan.road.size() >= kCountryRamps) break;
        if (!country_road(road)) continue;
        if (a.next_unit() >= 0.85f) continue;
        const float d = 60.0f + a.next_unit() * (worldgen::total_length(road) - 120.0f);
        const worldgen::RoadPoint rp = worldgen::road_point_at(road, d);
        if (near_town(layout, rp.point)) continue;
        road_ramp(plan, rp.point + glm::vec3(0.0f, kRampLift, 0.0f),
                  flat_unit(rp.direction).value_or(glm::vec2(0.0f, 1.0f)));
    }
    plan.country = plan.road.size();
    if (!layout.tunnels.empty())
        if (const std::optional<glm::vec2> spot = north_ramp_spot(layout))
            big_ramp(plan, glm::vec3(spot->x, worldgen::height_at(layout, spot->x, spot->y) + kBigLift, spot->y), kPi);
    if (slope) {
        const glm::vec2 top(slope->top.x, slope->top.z), foot(slope->bottom.x, slope->bottom.z);
        glm::vec2 n(1.0f, 0.0f);
        if (const std::optional<glm::vec2> u = flat_unit(glm::vec3(foot.x - top.x, 0.0f, foot.y - top.y))) n = *u;
        const glm::vec2 q = foot - 14.0f * n;
        const float h_b = worldgen::height_at(layout, foot.x, foot.y);
        plan.kicker = kicker_mesh(top, foot, worldgen::height_at(layout, q.x, q.y), h_b);
        // Launched level along the slope's fall line: the rings read the sites as horizontal.
        plan.sites.push_back({glm::vec3(foot.x, h_b + 3.0f, foot.y), glm::vec3(n.x, 0.0f, n.y), kBigSize});
    }
    woods_ramps(layout, picks, plan);
    return plan;
}

void spawn_stunt_ramp(eng::Commands& commands, const PropAssets& assets, glm::vec3 pos, float yaw) {
    std::optional<eng::Collider> hull = assets.stunt_ramp_collider;
    if (!hull)
        if (eng::Expected<eng::Collider> built = eng::Collider::convex_hull(assets.stunt_ramp_hull)) hull = *built;
    if (!hull) return;
    commands.spawn(eng::Name{"Stunt Ramp of Regret"}, eng::Mesh3d{assets.stunt_ramp},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{pos, about_y(yaw)},
                   eng::RigidBody::Static, std::move(*hull), eng::CollisionLayers{kGroundLayer, kAllLayers});
}

void spawn_stunt_plan(eng::Commands& commands, const PropAssets& assets, eng::Assets<eng::Mesh>& meshes,
                      const StuntPlan& plan, stunts::StuntSites& sites) {
    for (const PlannedRamp& r : plan.big) spawn_stunt_ramp(commands, assets, r.pos, r.yaw);
    for (const PlannedRamp& r : plan.road) spawn_placed_item(commands, assets, ItemKind::Ramp, r.pos, r.yaw);
    if (plan.kicker) {
        const eng::Handle<eng::Mesh> mesh = meshes.add(meshgen::finish_mesh(*plan.kicker));
        if (eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(plan.kicker->positions))
            commands.spawn(eng::Name{"THE DORVEL HILL"}, eng::Mesh3d{mesh},
                           eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{},
                           eng::RigidBody::Static, std::move(*hull), eng::CollisionLayers{kGroundLayer, kAllLayers});
    }
    sites.sites.insert(sites.sites.end(), plan.sites.begin(), plan.sites.end());
}

void place_stunt_ramps(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       std::optional<eng::Res<worldgen::PristineCells>> pristine, eng::Res<PropAssets> assets,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<stunts::StuntSites> sites) {
    if (!layout) return;
    const std::optional<north::SkiSlope> slope = north::SKI_SLOPE.copy();
    const StuntPlan plan = plan_stunt_ramps(**layout, slope, pristine ? &**pristine : nullptr);
    spawn_stunt_plan(commands, *assets, *meshes, plan, *sites);
    eng::log_info("Stunt jumps: {} big ramps, {} country-road and {} woods ramps, {}", plan.big.size(), plan.country,
                  plan.road.size() - plan.country, plan.kicker ? "the hill kicker" : "no kicker");
}

}  // namespace props
