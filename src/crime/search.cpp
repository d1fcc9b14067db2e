// Where a crime can happen: a pavement spot, a car beside a road, a shop with a road by it.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

#include "crime/crime.h"

namespace crime {

std::optional<glm::vec3> pavement_spot_near(const worldgen::IslandLayout& layout, glm::vec3 point) {
    for (const worldgen::Road& road : layout.roads) {
        const float length = road.lengths.empty() ? 0.0f : road.lengths.back();
        if (!(length > 30.0f)) continue;
        const worldgen::RoadDistance near = worldgen::road_nearest(road, point.x, point.z);
        if (!(near.d < 60.0f)) continue;
        float a = std::min(near.s + 30.0f, length - 5.0f);
        if (std::isnan(a)) a = near.s + 30.0f;
        const worldgen::RoadPoint here = worldgen::road_point_at(road, a);
        glm::vec2 d{here.direction.x, here.direction.z};
        const float dl = glm::length(d);
        d = dl > 0.0f && std::isfinite(dl) ? d / dl : glm::vec2(0.0f);
        const float w = road.half_width + 2.5f;
        const glm::vec3 spot{here.point.x - w * d.y, here.point.y, here.point.z + w * d.x};
        const float off = glm::distance(spot, point);
        if (off >= 12.0f && off < 110.0f) return spot;
    }
    return std::nullopt;
}

bool stealable_kind(vehicles::VehicleKind kind) {
    using K = vehicles::VehicleKind;
    return kind != K::WashingMachine && kind != K::Tank && kind != K::PrivateJet;
}

bool beside_a_road(const worldgen::IslandLayout& layout, glm::vec3 p) {
    for (const worldgen::Road& road : layout.roads)
        if (worldgen::road_nearest(road, p.x, p.z).d < road.half_width + 5.0f) return true;
    return false;
}

std::optional<std::size_t> nearest_shop_plot(const worldgen::IslandLayout& layout, float x, float z) {
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < layout.lots.size(); ++i) {
        const worldgen::Lot& lot = layout.lots[i];
        if (lot.kind != worldgen::BuildingKind::Shop && lot.kind != worldgen::BuildingKind::Supermarket) continue;
        const float d = glm::distance(lot.centre, glm::vec2(x, z));
        if (!(d >= 60.0f && d < 260.0f)) continue;
        if (best && !eng::less_nan_last(d, best_distance)) continue;
        best = i;
        best_distance = d;
    }
    return best;
}

std::optional<std::tuple<std::uint64_t, float>> road_near_plot(const worldgen::IslandLayout& layout,
                                                               const worldgen::Lot& lot) {
    std::optional<std::tuple<std::uint64_t, float>> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        if (!(worldgen::total_length(layout.roads[i]) > 60.0f)) continue;
        const worldgen::RoadDistance near = worldgen::road_nearest(layout.roads[i], lot.centre.x, lot.centre.y);
        if (!(near.d < 40.0f)) continue;
        if (best && !eng::less_nan_last(near.d, best_distance)) continue;
        best.emplace(i, near.s);
        best_distance = near.d;
    }
    return best;
}

}  // namespace crime
