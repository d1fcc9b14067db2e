#include "worldgen/segment_index.h"

#include "engine/numeric.h"
#include "worldgen/helpers.h"

#include <algorithm>
#include <cmath>

namespace worldgen {
namespace {

}  // namespace

SegmentCell segment_cell(float x, float z) {
    return {eng::saturating_cast<std::int32_t>(std::floor(x / 8.0f)),
            eng::saturating_cast<std::int32_t>(std::floor(z / 8.0f))};
}

RoadSegmentIndex road_segment_index(const std::vector<Road>& roads) {
    RoadSegmentIndex index;
    for (std::size_t n = 0; n < roads.size(); ++n) {
        const std::vector<glm::vec3>& p = roads[n].points;
        for (std::size_t s = 0; s + 1 < p.size(); ++s) {
            const float len = glm::length(plan(p[s + 1]) - plan(p[s]));
            // At most one sample every 4 m; a wild length stays bounded.
            const float wanted = std::ceil(len * 0.25f);
            const std::int64_t steps =
                std::clamp<std::int64_t>(eng::saturating_cast<std::int64_t>(wanted), 1, 1 << 20);
            const SegmentRef ref{n, s};
            for (std::int64_t l = 0; l <= steps; ++l) {
                const glm::vec3 at = p[s] + (p[s + 1] - p[s]) * (static_cast<float>(l) / static_cast<float>(steps));
                const SegmentCell cell = segment_cell(at.x, at.z);
                for (int dz = -1; dz <= 1; ++dz)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Saturated cells at the i32 limits stay there rather than wrap.
                        const SegmentCell around{
                            static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                std::int64_t{cell.x} + dx, INT32_MIN, INT32_MAX)),
                            static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                std::int64_t{cell.z} + dz, INT32_MIN, INT32_MAX))};
                        std::vector<SegmentRef>& list = index.cells[around];
                        if (std::find(list.begin(), list.end(), ref) == list.end()) list.push_back(ref);
                    }
            }
        }
    }
    return index;
}

bool other_road_near(const RoadSegmentIndex& index, const std::vector<Road>& roads, std::size_t excluded,
                     glm::vec3 point, float margin) {
    return other_segment_near(index, roads, excluded, point, margin, [](glm::vec3, glm::vec3) { return true; });
}

glm::vec2 unit_or_zero(glm::vec2 v) {
    const float len = glm::length(v);
    const glm::vec2 u = v / len;
    return len > 0.0f && std::isfinite(u.x) && std::isfinite(u.y) ? u : glm::vec2{0.0f};
}

}  // namespace worldgen
