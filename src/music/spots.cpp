// Where a musician stands: on the pavement's edge beside a street, clear of buildings and of
// every other road, searched outward from a point along the street.
#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "music/music.h"
#include "worldgen/queries.h"

namespace music {
namespace {

constexpr float kOutset = 1.9f;   // beyond the road's half width
constexpr float kEndGap = 8.0f;   // never this close to either end of the street
constexpr float kStep = 7.0f;
constexpr int kTries = 24;
constexpr float kLotMargin = 0.5f;
constexpr float kRoadMargin = 3.0f;
constexpr float kPavement = 0.19f;  // the pavement's top above the road
constexpr std::size_t kStreetsTried = 4;

bool in_lot(const worldgen::Lot& lot, glm::vec2 p) {
    const float s = std::sin(lot.angle), c = std::cos(lot.angle);
    const float dx = p.x - lot.centre.x, dz = p.y - lot.centre.y;
    return std::fabs(s * dz + c * dx) <= lot.size.x / 2.0f + kLotMargin &&
           std::fabs(c * dz - s * dx) <= lot.size.y / 2.0f + kLotMargin;
}

bool spot_clear(const worldgen::IslandLayout& layout, std::size_t road, glm::vec2 p) {
    for (const worldgen::Lot& lot : layout.lots)
        if (in_lot(lot, p)) return false;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        if (i == road) continue;
        const worldgen::Road& other = layout.roads[i];
        if (!(worldgen::road_nearest(other, p.x, p.y).d > other.half_width + kRoadMargin)) return false;
    }
    return true;
}

std::string bracketed(glm::vec3 v, int decimals) {
    return fmt::format("[{:.{}f}, {:.{}f}, {:.{}f}]", v.x, decimals, v.y, decimals, v.z, decimals);
}

}  // namespace

std::optional<Spot> street_spot_on_road(const worldgen::IslandLayout& layout, std::size_t road, glm::vec2 point,
                                        float shift) {
    if (road >= layout.roads.size()) return std::nullopt;
    const worldgen::Road& r = layout.roads[road];
    const float length = worldgen::total_length(r);
    const float base = worldgen::road_nearest(r, point.x, point.y).s + shift;
    const float offset = r.half_width + kOutset;
    for (int i = 0; i < kTries; ++i) {
        const float step = kStep * static_cast<float>(i / 2);
        const float s = i % 2 == 0 ? base + step : base - step;
        if (!(s >= kEndGap && s < length - kEndGap)) continue;
        const worldgen::RoadPoint at = worldgen::road_point_at(r, s);
        glm::vec2 d{0.0f};
        const float len = std::hypot(at.direction.x, at.direction.z);
        if (len > 0.0f && std::isfinite(1.0f / len)) d = glm::vec2{at.direction.x, at.direction.z} / len;
        const glm::vec2 side{-d.y, d.x};
        const glm::vec2 p{at.point.x, at.point.z};
        for (const float sign : {1.0f, -1.0f}) {
            const glm::vec2 q = p + sign * offset * side;
            if (!spot_clear(layout, road, q)) continue;
            const float y = std::max(worldgen::height_at(layout, q.x, q.y), at.point.y + kPavement);
            const glm::vec2 back = p - q;
            const float bl = glm::length(back);
            const glm::vec2 u = bl > 0.0f ? back / bl : glm::vec2{0.0f};
            return Spot{{q.x, y, q.y}, {u.x, 0.0f, u.y}};
        }
    }
    return std::nullopt;
}

std::optional<Spot> street_spot_in_town(const worldgen::IslandLayout& layout, std::size_t town, float shift) {
    if (town >= layout.towns.size()) return std::nullopt;
    const glm::vec2 centre = layout.towns[town].centre;
    struct Street {
        std::size_t road;
        float distance;
    };
    std::vector<Street> streets;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& r = layout.roads[i];
        if (r.has_pavement && r.from == static_cast<std::int64_t>(town))
            streets.push_back({i, worldgen::road_nearest(r, centre.x, centre.y).d});
    }
    std::stable_sort(streets.begin(), streets.end(),
                     [](const Street& a, const Street& b) { return a.distance < b.distance; });
    for (std::size_t k = 0; k < std::min(streets.size(), kStreetsTried); ++k)
        if (auto spot = street_spot_on_road(layout, streets[k].road, centre, shift)) return spot;
    return std::nullopt;
}

std::string spot_log_line(std::string_view instrument, std::string_view town, const Spot& spot) {
    return fmt::format("Street music: {} in {} at {}, facing {}", instrument, town, bracketed(spot.position, 0),
                       bracketed(spot.direction, 2));
}

}  // namespace music
