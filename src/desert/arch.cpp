// The Dorvel Arch: a sandstone arch of stacked blobs over a straight, flat stretch of desert
// country road, chosen by the world seed, with a sign 70 m before and after it, and the
// sightseeing reward the first time the player passes under it.
#include <cmath>
#include <numbers>

#include "desert/shared.h"
#include "desert/systems.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "worldgen/queries.h"

namespace desert {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kFirstProbe = 80.0f;  // also the margin kept to the road's far end
constexpr float kProbeStep = 25.0f;
constexpr float kLegSpread = 7.0f;    // beyond the road's half width
constexpr float kLintelRise = 7.6f;
constexpr float kSpringing = 7.4f;
constexpr float kSignsOut = 70.0f;

constexpr glm::vec3 kStrata[3] = {{0.82f, 0.58f, 0.34f}, {0.74f, 0.46f, 0.26f}, {0.86f, 0.66f, 0.42f}};
constexpr glm::vec3 kLegRadii[3] = {{3.8f, 2.6f, 4.2f}, {3.2f, 2.8f, 3.6f}, {2.9f, 2.6f, 3.3f}};

// The level unit vector across a road direction; zero when it has no level part.
glm::vec3 across_of(glm::vec3 d) {
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    const float inv = 1.0f / len;
    if (!std::isfinite(inv) || !(inv > 0.0f)) return glm::vec3{0.0f};
    return glm::vec3{-d.z * inv, 0.0f, d.x * inv};
}

float flat_distance(glm::vec3 p, glm::vec2 q) { return std::hypot(p.x - q.x, p.z - q.y); }

struct Scan {
    const worldgen::IslandLayout& layout;
    std::span<const stunts::StuntSite> stunt_sites;
    RoadBoxes boxes;

    bool clear_of_places(glm::vec3 p) const {
        for (const worldgen::Town& t : layout.towns)
            if (!(flat_distance(p, t.centre) >= t.radius + 150.0f)) return false;
        for (const worldgen::Place& site : layout.places)
            if (!(flat_distance(p, site.position) >= 120.0f)) return false;
        for (const stunts::StuntSite& site : stunt_sites)
            if (!(flat_distance(p, {site.position.x, site.position.z}) >= 150.0f)) return false;
        return true;
    }

    bool clear_of_other_roads(std::size_t self, glm::vec3 p, float d) const {
        for (std::size_t j = 0; j < layout.roads.size(); ++j) {
            if (j == self) continue;
            const worldgen::Road& other = layout.roads[j];
            const float keep = other.half_width + d + 25.0f;
            const RoadBox& box = boxes[j];
            // Farther than `keep` from the road's bounds is farther from the road.
            if (p.x < box.lo.x - keep || p.x > box.hi.x + keep || p.z < box.lo.y - keep || p.z > box.hi.y + keep)
                continue;
            if (!(worldgen::road_nearest(other, p.x, p.z).d >= keep)) return false;
        }
        return true;
    }

    bool fits(std::size_t index, float s) const {
        const worldgen::Road& road = layout.roads[index];
        const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
        const glm::vec3 p = at.point;
        if (!in_band(p.x)) return false;
        for (const float ds : {-40.0f, 40.0f})
            if (!(glm::dot(worldgen::road_point_at(road, s + ds).direction, at.direction) >= 0.985f)) return false;
        const glm::vec3 a = across_of(at.direction);
        const float d = road.half_width + kLegSpread;
        for (const float k : {-1.0f, 1.0f}) {
            const float qx = p.x + a.x * k * d;
            const float qz = p.z + a.z * k * d;
            if (!(std::abs(worldgen::height_at(layout, qx, qz) - p.y) < 1.5f)) return false;
            if (!desert_ground(layout, qx, qz)) return false;
        }
        if (!clear_of_places(p)) return false;
        if (worldgen::tunnel_at(layout, p + kUp)) return false;
        return clear_of_other_roads(index, p, d);
    }
};

// Band of the strata by local height, shaded darker toward the foot; alpha 0 keeps it still.
glm::vec4 stratum_colour(float y) {
    const float q = std::floor((y + 40.0f) / 1.7f);
    const auto band = q < 0.0f ? 0 : static_cast<std::int64_t>(q) % 3;
    const float h = std::clamp((y + 1.0f) * 0.25f, 0.0f, 1.0f);
    const float shade = 0.72f + 0.28f * (h * h * (3.0f - 2.0f * h));
    const glm::vec3 c = glm::vec3{eng::srgb_to_linear(glm::vec4{kStrata[band], 1.0f})} * shade;
    return {c, 0.0f};
}

struct Block {
    glm::vec3 centre;
    glm::vec3 radii;
    glm::quat turn;
};

void add_block(ArchBuild& out, const Block& b, std::uint32_t n) {
    meshgen::MeshBuilder scratch;
    meshgen::add_ellipsoid(scratch, glm::vec3{0.0f}, b.radii, 4, 7, glm::vec4{1.0f}, glm::vec4{1.0f}, 0.22f,
                           7 * n + 2604);
    meshgen::append_transformed(out.arch, scratch, glm::mat3_cast(b.turn), b.centre);
    if (eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(scratch.positions))
        out.parts.push_back({b.centre, b.turn, *hull});
}

}  // namespace

std::vector<ArchCandidate> arch_candidates(const worldgen::IslandLayout& layout,
                                           std::span<const stunts::StuntSite> stunt_sites) {
    std::vector<ArchCandidate> out;
    const Scan scan{layout, stunt_sites, road_boxes(layout.roads)};
    for (std::size_t i = layout.island_road_count; i < layout.roads.size(); ++i) {
        const worldgen::Road& road = layout.roads[i];
        if (road.has_pavement) continue;
        const float length = worldgen::total_length(road);
        for (int step = 0;; ++step) {
            const float s = kFirstProbe + kProbeStep * static_cast<float>(step);
            if (!(s < length - kFirstProbe)) break;
            if (scan.fits(i, s)) out.push_back({i, s});
        }
    }
    return out;
}

std::optional<ArchBuild> build_arch(const worldgen::IslandLayout& layout,
                                    std::span<const stunts::StuntSite> stunt_sites) {
    const std::vector<ArchCandidate> candidates = arch_candidates(layout, stunt_sites);
    if (candidates.empty()) return std::nullopt;
    SplitMix64 stream{layout.seed ^ 0x9E3779B97FE8B81Full};
    ArchBuild out;
    out.at = candidates[stream.next_u64() % candidates.size()];
    const worldgen::Road& road = layout.roads[out.at.road];
    const worldgen::RoadPoint at = worldgen::road_point_at(road, out.at.s);
    const glm::vec3 p = at.point;
    const float d = road.half_width + kLegSpread;
    glm::vec3 across = across_of(at.direction);
    if (across == glm::vec3{0.0f}) across = {-1.0f, 0.0f, 0.0f};
    const float a = across.x, c = across.z;
    const glm::vec3 back{-c, 0.0f, a};
    out.frame = eng::Transform{p, glm::quat_cast(glm::mat3{across, kUp, back}), glm::vec3{1.0f}};
    out.site = ArchSite{p, across, d};

    std::uint32_t n = 0;
    for (const float k : {-1.0f, 1.0f}) {
        const float g = worldgen::height_at(layout, p.x + a * k * d, p.z + c * k * d) - p.y;
        for (int j = 0; j < 3; ++j) {
            const float u1 = stream.next_unit();
            const float u2 = stream.next_unit();
            const float u3 = stream.next_unit();
            add_block(out,
                      {{k * d + 0.6f * u1 - 0.3f, g + 0.4f + 3.0f * static_cast<float>(j), 0.6f * u2 - 0.3f},
                       kLegRadii[j], about_y(0.5f * u3 - 0.25f)},
                      n++);
        }
    }
    const float r = (1.2f * d + kLintelRise) * kPi / 22.0f + 1.2f;
    for (int i = 0; i < 11; ++i) {
        const float t = kPi * (1.0f - (static_cast<float>(i) + 0.5f) / 11.0f);
        const float u = stream.next_unit();
        const float roll = std::atan2(kLintelRise * std::cos(t), -d * std::sin(t)) + kPi;
        add_block(out,
                  {{d * std::cos(t), kSpringing + kLintelRise * std::sin(t), 0.0f},
                   {r, 2.4f - 0.7f * std::sin(t), 2.6f + 0.5f * u},
                   glm::angleAxis(roll, glm::vec3{0.0f, 0.0f, 1.0f})},
                  n++);
    }
    for (std::size_t v = 0; v < out.arch.positions.size(); ++v) out.arch.colours[v] = stratum_colour(out.arch.positions[v].y);

    const std::vector<std::string> lines{"DORVEL ARCH", "NATIONAL MONUMENT", "(NATURAL. EST. TUESDAY)"};
    const glm::vec4 board = linear(0.36f, 0.2f, 0.1f);
    const glm::vec4 letters = linear(0.95f, 0.9f, 0.74f);
    for (const float k : {-1.0f, 1.0f}) {
        const worldgen::RoadPoint q = worldgen::road_point_at(road, out.at.s - kSignsOut * k);
        const float w = road.half_width + 4.5f;
        const float x = q.point.x - w * k * q.direction.z;
        const float z = q.point.z + w * k * q.direction.x;
        woods::add_post_sign(out.signs, out.sign_solids, {x, worldgen::height_at(layout, x, z), z}, k * q.direction,
                             lines, 4.4f, 1.9f, board, letters);
    }
    return out;
}

bool under_arch(const ArchSite& site, glm::vec3 position) {
    const glm::vec3 delta = position - site.centre;
    const float a = site.across.x, c = site.across.z;
    return std::abs(c * delta.x - a * delta.z) < 3.0f && delta.y < 12.0f &&
           std::abs(a * delta.x + c * delta.z) < site.half_span - 2.0f;
}

bool raise_arch(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const props::PropAssets& assets,
                const worldgen::IslandLayout& layout, std::span<const stunts::StuntSite> stunt_sites) {
    std::optional<ArchBuild> built = build_arch(layout, stunt_sites);
    if (!built) {
        eng::log_info("Dorvel Arch: nowhere straight and flat enough on this world");
        return false;
    }
    auto arch = commands.spawn(eng::Name{"Dorvel Arch"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(built->arch))},
                               eng::MeshMaterial3d<wind::WindMaterial>{assets.tree_material}, built->frame);
    // A world where no block's hull could be built keeps the arch to look at only.
    if (!built->parts.empty())
        arch.insert(eng::RigidBody::Static, eng::Collider::compound(std::move(built->parts)),
                    eng::CollisionLayers{1, kAllLayers});
    auto signs = commands.spawn(eng::Name{"Dorvel Arch signs"},
                                eng::Mesh3d{meshes.add(meshgen::finish_mesh(built->signs))},
                                eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{});
    if (std::optional<eng::Collider> posts = solids::compound_of(built->sign_solids))
        signs.insert(eng::RigidBody::Static, std::move(*posts), eng::CollisionLayers{1, kAllLayers});
    commands.insert_resource(built->site);
    eng::log_info("Dorvel Arch: over road #{} at {} m, {} m across, at {}", built->at.road, whole(built->at.s),
                  whole(2.0f * built->site.half_span), whole_triple(built->site.centre));
    return true;
}

void spawn_arch(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Res<props::PropAssets> assets, std::optional<eng::Res<stunts::StuntSites>> stunt_sites,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Local<bool> done) {
    if (*done || !layout || !regions_generated(**layout)) return;
    *done = true;
    std::span<const stunts::StuntSite> sites;
    if (stunt_sites) sites = (*stunt_sites)->sites;
    raise_arch(commands, *meshes, *assets, **layout, sites);
}

void arch_sightseeing(std::optional<eng::Res<ArchSite>> site, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms, eng::ResMut<economy::Stats> stats,
                      eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings) {
    if (!site || (stats.read().desert & kArchSeen)) return;
    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    if (!seen) return;
    const eng::GlobalTransform* at = transforms.get(*seen);
    if (!at || !under_arch(**site, at->translation())) return;
    stats->desert |= kArchSeen;
    notices.write({"DORVEL ARCH (NATIONAL MONUMENT)", 0});
    notices.write({"Dorvel Arch: sandstone the wind took ten thousand years to make. The sign says it's natural. "
                   "The sign also says EST. TUESDAY.",
                   2});
    earnings.write(economy::Earn{"SIGHTSEEING: DORVEL ARCH", std::nullopt, 40, false});
    eng::log_info("[arch] under Dorvel Arch");
}

}  // namespace desert
