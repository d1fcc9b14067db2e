// Where the open road's challenges go: traps and zones by walking each road in 10 m steps,
// boards beside the roads and barns out in the fields by seeded draws.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "horizon/sites.h"

namespace horizon {
namespace {

constexpr std::array<std::string_view, 8> kTrapNames = {
    "The Totally Legal Straight", "Mild Mile", "The Long Dorvel", "Speed Trap Of Mild Concern",
    "The Straight Bit", "Suspiciously Straight Road", "The Runway (Not The Runway)", "Quillmoor Straight"};
constexpr std::array<std::string_view, 4> kZoneNames = {"The Noodle", "Cow Corner", "The Wiggly Bit",
                                                        "Spaghetti Junction (No Junction)"};

constexpr float kStraightTurn = 0.12f, kCurveFloor = 0.35f;
constexpr float kTownKeep = 60.0f;
constexpr std::size_t kBoardAttempts = 20000, kBarnAttempts = 40000;

glm::vec2 flat_dir(const worldgen::Road& road, float s) {
    const glm::vec3 d = worldgen::road_point_at(road, s).direction;
    const glm::vec2 h{d.x, d.z};
    const float len = glm::length(h);
    return len > 0.0f ? h / len : glm::vec2(0.0f);
}

float angle_between(glm::vec2 a, glm::vec2 b) { return std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f)); }

bool near_a_town(const worldgen::IslandLayout& island, glm::vec2 p, float keep) {
    for (const worldgen::Town& t : island.towns)
        if (glm::length(t.centre - p) < t.radius + keep) return true;
    return false;
}

bool closed_loop(const worldgen::Road& road) { return road.points.size() > 2 && road.points.front() == road.points.back(); }

}  // namespace

std::string star_bar(std::uint32_t n) {
    n = std::min(n, 3u);
    return std::string(n, '*') + std::string(3 - n, '-');
}

std::string_view trap_name(std::size_t rank) { return kTrapNames[rank % kTrapNames.size()]; }
std::string_view zone_name(std::size_t rank) { return kZoneNames[rank % kZoneNames.size()]; }

bool trap_road(const worldgen::Road& road) {
    return road.has_pavement == 0 && !closed_loop(road) && road.from != worldgen::islet_end &&
           road.to != worldgen::islet_end;
}

RoadScan scan_road(const worldgen::IslandLayout& island, std::uint32_t index) {
    const worldgen::Road& road = island.roads[index];
    RoadScan scan;
    scan.road = index;
    const float len = worldgen::total_length(road);
    scan.length = len;
    const auto clamped = [&](float s) { return std::clamp(s, 0.0f, len); };
    for (int i = 0;; ++i) {
        const float s = 60.0f + 10.0f * static_cast<float>(i);
        if (!(s < len - 60.0f)) break;
        const glm::vec3 p = worldgen::road_point_at(road, s).point;
        if (near_a_town(island, {p.x, p.z}, kTownKeep)) continue;
        if (worldgen::height_at(island, p.x, p.z) < 0.5f) continue;
        const float c = s + 10.0f;
        const float turn = angle_between(flat_dir(road, clamped(c - 60.0f)), flat_dir(road, clamped(c + 60.0f)));
        if (turn < scan.min_turn) {
            scan.min_turn = turn;
            scan.min_at = c;
        }
        if (c + 300.0f < len) {
            float sum = 0.0f;
            glm::vec2 prev = flat_dir(road, clamped(c));
            for (int k = 1; k <= 10; ++k) {
                const glm::vec2 next = flat_dir(road, clamped(c + 30.0f * static_cast<float>(k)));
                sum += angle_between(prev, next);
                prev = next;
            }
            const glm::vec3 e = worldgen::road_point_at(road, c + 300.0f).point;
            if (sum > scan.best_sum && !near_a_town(island, {e.x, e.z}, kTownKeep)) {
                scan.best_sum = sum;
                scan.best_start = c;
            }
        }
    }
    return scan;
}

Ranked rank_roads(std::span<const RoadScan> scans) {
    Ranked r;
    for (const RoadScan& s : scans) {
        if (s.min_turn < kStraightTurn) r.straights.push_back(s);
        if (s.best_sum > kCurveFloor) r.curves.push_back(s);
    }
    // Longer roads rank higher among equally straight ones.
    const auto score = [](const RoadScan& s) { return s.min_turn - s.length * 0.0001f; };
    std::stable_sort(r.straights.begin(), r.straights.end(),
                     [&](const RoadScan& a, const RoadScan& b) { return score(a) < score(b); });
    std::stable_sort(r.curves.begin(), r.curves.end(),
                     [](const RoadScan& a, const RoadScan& b) { return a.best_sum > b.best_sum; });
    return r;
}

PlaceCounts place_boards(const worldgen::IslandLayout& island, std::span<const worldgen::SiteCircle> rooms,
                         const landmarks::RoadGrid& roads, attractions::SplitMix& draws, std::vector<SitePose>& out) {
    std::vector<std::uint32_t> candidates;
    for (std::size_t i = 0; i < island.roads.size(); ++i) {
        const worldgen::Road& r = island.roads[i];
        if (r.has_pavement == 0 && !closed_loop(r) && worldgen::total_length(r) > 150.0f)
            candidates.push_back(static_cast<std::uint32_t>(i));
    }
    PlaceCounts counts;
    while (out.size() < kMaxBoards && counts.board_attempts < kBoardAttempts && !candidates.empty()) {
        ++counts.board_attempts;
        const worldgen::Road& road = island.roads[candidates[draws.next() % candidates.size()]];
        const float u1 = draws.uniform(), u2 = draws.uniform(), u3 = draws.uniform();
        const float len = worldgen::total_length(road);
        const float d = 20.0f + u1 * (len - 40.0f);
        const glm::vec3 p = worldgen::road_point_at(road, d).point;
        const glm::vec2 dir = flat_dir(road, d);
        const float side = u2 < 0.5f ? 1.0f : -1.0f;
        glm::vec2 n = side * glm::vec2(-dir.y, dir.x);
        const float nl = glm::length(n);
        n = nl > 0.0f ? n / nl : glm::vec2(0.0f);
        const float offset = u3 * 8.0f + 6.0f + road.half_width;
        const glm::vec2 spot = glm::vec2(p.x, p.z) + offset * n;
        bool clear = true;
        for (const SitePose& b : out)
            if (!(glm::length(glm::vec2(b.x, b.z) - spot) > 80.0f)) clear = false;
        if (!clear || !worldgen::road_sides_level(island, rooms, spot.x, spot.y, 6.0f) ||
            roads.near_road_line(spot.x, spot.y, 4.0f))
            continue;
        out.push_back({spot.x, worldgen::height_at(island, spot.x, spot.y), spot.y, std::atan2(-n.x, -n.y)});
    }
    // Out of the building plots, 4 m at a time.
    for (SitePose& b : out)
        for (int step = 0; step < 10; ++step) {
            const worldgen::Lot* in = nullptr;
            for (const worldgen::Lot& lot : island.lots) {
                const float ox = b.x - lot.centre.x, oz = b.z - lot.centre.y;
                const float sa = std::sin(lot.angle), ca = std::cos(lot.angle);
                if (std::abs(sa * oz + ca * ox) < lot.size.x * 0.5f + 3.0f &&
                    std::abs(ca * oz - sa * ox) < lot.size.y * 0.5f + 3.0f) {
                    in = &lot;
                    break;
                }
            }
            if (!in) break;
            glm::vec2 away{b.x - in->centre.x, b.z - in->centre.y};
            const float len = glm::length(away);
            away = len > 0.0f ? away / len : glm::vec2(1.0f, 0.0f);
            b.x += 4.0f * away.x;
            b.z += 4.0f * away.y;
            b.y = worldgen::height_at(island, b.x, b.z);
        }
    return counts;
}

std::size_t place_barns(const worldgen::IslandLayout& island, std::span<const worldgen::SiteCircle> rooms,
                        const landmarks::RoadGrid& roads, attractions::SplitMix& draws, std::vector<SitePose>& out) {
    std::size_t attempts = 0;
    while (out.size() < kMaxBarns && attempts < kBarnAttempts) {
        ++attempts;
        const float x = draws.uniform() * 1800.0f - 900.0f;
        const float z = draws.uniform() * 1800.0f - 900.0f;
        const glm::vec2 p{x, z};
        bool clear = true;
        for (const SitePose& b : out)
            if (!(glm::length(glm::vec2(b.x, b.z) - p) > 500.0f)) clear = false;
        if (!clear || near_a_town(island, p, 200.0f)) continue;
        if (!worldgen::road_sides_level(island, rooms, x, z, 20.0f) || roads.near_road_line(x, z, 25.0f)) continue;
        const float h = worldgen::height_at(island, x, z);
        for (int k = 0; k < 8 && clear; ++k) {
            const float a = static_cast<float>(k) * (std::numbers::pi_v<float> / 4.0f);
            if (!(std::abs(worldgen::height_at(island, x + 9.0f * std::cos(a), z + 9.0f * std::sin(a)) - h) < 0.8f))
                clear = false;
        }
        if (!clear) continue;
        out.push_back({x, h, z, draws.uniform() * 2.0f * std::numbers::pi_v<float>});
    }
    return attempts;
}

PlaceCounts plan_sites(const worldgen::IslandLayout& island, std::span<const worldgen::SiteCircle> rooms,
                       HorizonSites& sites) {
    std::vector<RoadScan> scans;
    for (std::size_t i = 0; i < island.roads.size(); ++i)
        if (trap_road(island.roads[i])) scans.push_back(scan_road(island, static_cast<std::uint32_t>(i)));
    const Ranked ranked = rank_roads(scans);
    for (std::size_t i = 0; i < ranked.straights.size() && i < kMaxTraps; ++i) {
        const RoadScan& s = ranked.straights[i];
        const worldgen::Road& road = island.roads[s.road];
        const glm::vec2 d = flat_dir(road, s.min_at);
        const glm::vec3 dir = glm::length(d) > 0.0f ? glm::vec3(d.x, 0.0f, d.y) : glm::vec3(0.0f, 0.0f, 1.0f);
        sites.traps.push_back({std::string(trap_name(i)), s.road, worldgen::road_point_at(road, s.min_at).point, dir,
                               s.min_at});
    }
    for (std::size_t i = 0; i < ranked.curves.size() && i < kMaxZones; ++i) {
        const RoadScan& s = ranked.curves[i];
        sites.zones.push_back({std::string(zone_name(i)), s.road, s.best_start, s.best_start + 300.0f,
                               worldgen::road_point_at(island.roads[s.road], s.best_start).point});
    }
    const landmarks::RoadGrid roads(island, 25.0f);
    attractions::SplitMix draws{island.seed ^ kSiteSalt};
    PlaceCounts counts = place_boards(island, rooms, roads, draws, sites.board_sites);
    counts.barn_attempts = place_barns(island, rooms, roads, draws, sites.barn_sites);
    return counts;
}

}  // namespace horizon
