// Three homes go on the market near the towns, each facing a road with room for its door:
// seeded tries, the cheap ground tests first and the physics last.
#include <cmath>
#include <numbers>

#include "engine/log.h"
#include "homes/homes.h"
#include "worldgen/queries.h"

namespace homes {
namespace {

constexpr std::uint64_t kPlaceSalt = 0x9E3779B97F4A3CF0ULL;
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
constexpr int kAttempts = 400;
constexpr float kRoadReach = 70.0f;
constexpr float kCell = 8.0f;

// A SplitMix64 that answers 24-bit fractions.
struct Draws {
    std::uint64_t state = 0;
    float next() {
        state += kGolden;
        std::uint64_t z = state;
        z ^= z >> 30;
        z *= 0xBF58476D1CE4E5B9ULL;
        z ^= z >> 27;
        z *= 0x94D049BB133111EBULL;
        return static_cast<float>(z >> 40) / 16777216.0f;
    }
};

// The roads with a segment near enough to matter, each once, in the layout's order.
void roads_near(const worldgen::RoadSegmentIndex& index, float x, float z, float reach, std::vector<std::uint64_t>& out) {
    out.clear();
    // Segments are filed every 4 m along them and in the cells round each sample.
    const int span = static_cast<int>(std::ceil((reach + 4.0f) / kCell));
    const worldgen::SegmentCell centre = worldgen::segment_cell(x, z);
    for (int dz = -span; dz <= span; ++dz)
        for (int dx = -span; dx <= span; ++dx) {
            const auto it = index.cells.find({centre.x + dx, centre.z + dz});
            if (it == index.cells.end()) continue;
            for (const auto& [road, segment] : it->second)
                if (std::find(out.begin(), out.end(), road) == out.end()) out.push_back(road);
        }
    std::sort(out.begin(), out.end());
}

}  // namespace

float slope_factor(const worldgen::IslandLayout& layout, float x, float z) {
    const float dx = worldgen::height_at(layout, x - 2.0f, z) - worldgen::height_at(layout, x + 2.0f, z);
    const float dz = worldgen::height_at(layout, x, z - 2.0f) - worldgen::height_at(layout, x, z + 2.0f);
    return 4.0f / std::sqrt(dx * dx + dz * dz + 16.0f);
}

std::optional<Candidate> try_spot(std::uint64_t kind, float x, float z, std::span<const glm::vec3> placed,
                                  const PlaceContext& ctx) {
    const worldgen::IslandLayout& layout = *ctx.layout;
    const glm::vec2 half = HOME_KINDS[kind].half_extents;
    const float r = std::sqrt(half.x * half.x + half.y * half.y) + 1.5f;
    const float spacing = r + 14.0f;
    if (worldgen::ground_kind_at(layout, x, z) == worldgen::GroundKind::Road) return std::nullopt;
    if (!level_enough(slope_factor(layout, x, z))) return std::nullopt;
    const float h = worldgen::height_at(layout, x, z);
    if (h < 1.0f) return std::nullopt;

    // Every road that could be too close or the nearest lies within the reach.
    thread_local std::vector<std::uint64_t> near;
    roads_near(*ctx.roads, x, z, kRoadReach, near);
    std::optional<std::uint64_t> nearest;
    worldgen::RoadDistance nearest_at{0.0f, std::numeric_limits<float>::max()};
    for (const std::uint64_t i : near) {
        const worldgen::Road& road = layout.roads[i];
        if (road.points.size() < 2) continue;
        const worldgen::RoadDistance d = worldgen::road_nearest(road, x, z);
        if (road.half_width + r > d.d) return std::nullopt;
        if (d.d < nearest_at.d) {
            nearest = i;
            nearest_at = d;
        }
    }
    const glm::vec3 at{x, h, z};
    for (const glm::vec3& p : ctx.keep_away)
        if (glm::distance(p, at) < spacing) return std::nullopt;
    for (const glm::vec3& p : placed)
        if (glm::distance(p, at) < spacing) return std::nullopt;
    for (const float sx : {-1.0f, 1.0f})
        for (const float sz : {-1.0f, 1.0f})
            if (std::abs(worldgen::height_at(layout, x + sx * half.x, z + sz * half.y) - h) > 1.0f) return std::nullopt;
    if (!nearest || nearest_at.d > kRoadReach) return std::nullopt;

    const glm::vec3 q = worldgen::road_point_at(layout.roads[*nearest], nearest_at.s).point;
    glm::vec2 dir{q.x - x, q.z - z};
    const float len = glm::length(dir);
    dir = len > 0.0f && std::isfinite(len) ? dir / len : glm::vec2{0.0f, 1.0f};
    if (ctx.box_clear && !ctx.box_clear({x, h + 3.0f, z}, {r + 1.0f, 2.5f, r + 1.0f})) return std::nullopt;
    const glm::vec2 door = glm::vec2{x, z} + dir * (half.y + 1.5f);
    const glm::vec2 to_road{q.x - door.x, q.z - door.y};
    const float L = glm::length(to_road);
    if (L > 0.0f && std::isfinite(L) && ctx.way_clear &&
        !ctx.way_clear({door.x, h + 1.2f, door.y}, glm::vec3{to_road.x / L, 0.0f, to_road.y / L}, L))
        return std::nullopt;
    return Candidate{at, {q.x, q.z}};
}

std::vector<PlacedHome> place_homes(const PlaceContext& ctx) {
    const worldgen::IslandLayout& layout = *ctx.layout;
    std::vector<PlacedHome> out;
    if (layout.towns.empty()) return out;
    Draws draws{layout.seed ^ kPlaceSalt};
    std::vector<glm::vec3> placed;
    for (std::uint64_t kind = 0; kind < HOME_KINDS.size(); ++kind) {
        const worldgen::Town& town = layout.towns[(2 * kind + 1) % layout.towns.size()];
        std::optional<Candidate> found;
        for (int attempt = 0; attempt < kAttempts && !found; ++attempt) {
            const float angle = draws.next() * 2.0f * std::numbers::pi_v<float>;
            const float factor = attempt < 200 ? 1.1f : 1.8f;
            const float distance = std::sqrt(draws.next()) * factor * town.radius;
            const float x = town.centre.x + distance * std::cos(angle);
            const float z = town.centre.y + distance * std::sin(angle);
            found = try_spot(kind, x, z, placed, ctx);
        }
        if (!found) {
            eng::log_warn("No room for {} near {}", HOME_KINDS[kind].name, town.name);
            continue;
        }
        const float ddx = found->road_point.x - found->pos.x, ddz = found->road_point.y - found->pos.z;
        const float yaw = ddx == 0.0f && ddz == 0.0f ? 0.0f : std::atan2(ddx, ddz);
        placed.push_back(found->pos);
        out.push_back(PlacedHome{kind, found->pos, yaw});
    }
    return out;
}

}  // namespace homes
