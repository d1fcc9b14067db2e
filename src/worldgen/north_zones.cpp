// The north's process-wide records and the two zone queries.
#include "worldgen/north.h"

#include <cmath>

namespace north {

SharedRecord<std::optional<SkiSlope>> SKI_SLOPE;
SharedRecord<std::vector<worldgen::Tunnel>> TUNNEL_REGISTRY;

void publish_tunnels(const worldgen::IslandLayout& layout) { TUNNEL_REGISTRY.replace(layout.tunnels); }

bool lake_holds(const FrozenLake& lake, glm::vec3 p) {
    const float u = (p.x - lake.centre_x) / lake.half_width;
    const float v = (p.z - lake.centre_z) / lake.half_length;
    const float above = p.y - lake.ice_level;
    return u * u + v * v < 1.25f && above >= -0.4f && above < 0.5f;
}

bool on_frozen_lake(const worldgen::IslandLayout& layout, glm::vec3 point) {
    return layout.frozen_lake && lake_holds(*layout.frozen_lake, point);
}

bool on_ski_slope(float x, float z) {
    const std::optional<SkiSlope> slope = SKI_SLOPE.copy();
    if (!slope) return false;
    const glm::vec2 t{slope->top.x, slope->top.z};
    const glm::vec2 b{slope->bottom.x, slope->bottom.z};
    const float inv = 1.0f / glm::length(slope->bottom - slope->top);
    // Only past the bottom: the run-out, never above the start.
    const glm::vec2 e = std::isfinite(inv) && inv > 0.0f ? b + 25.0f * (b - t) * inv : b;
    const glm::vec2 p{x, z};
    const glm::vec2 te = e - t;
    const float l2 = te.x * te.x + te.y * te.y;
    float d = 0.0f;
    if (l2 < 1e-6f) {
        d = glm::length(p - t);
    } else {
        const float s = std::clamp(((p.x - t.x) * te.x + (p.y - t.y) * te.y) / l2, 0.0f, 1.0f);
        d = glm::length(p - (t + s * te));
    }
    return d < 17.0f;
}

}  // namespace north
