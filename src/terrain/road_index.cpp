#include "terrain/road_index.h"

#include "engine/numeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace terrain {
namespace {

glm::vec2 road_index_plan(glm::vec3 p) { return {p.x, p.z}; }

// Side vector (-z, 0, x) of a horizontal direction, (-1, 0, 0) when it has no usable length.
glm::vec3 side_of(glm::vec3 d) {
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    const glm::vec3 s{-d.z / len, 0.0f, d.x / len};
    if (!(len > 0.0f) || !std::isfinite(s.x) || !std::isfinite(s.z)) return {-1.0f, 0.0f, 0.0f};
    return s;
}

std::optional<RoadEndCircle> circle_beyond(glm::vec3 end, glm::vec3 neighbour, float radius) {
    const glm::vec2 c = road_index_plan(end) + 10.0f * unit_or_zero(road_index_plan(end) - road_index_plan(neighbour));
    return RoadEndCircle{{c.x, end.y, c.y}, radius};
}

}  // namespace

std::vector<RoadStripSample> road_strip_samples(const std::vector<glm::vec3>& p, float hw) {
    std::vector<RoadStripSample> out;
    const std::size_t n = p.size();
    if (n < 2) return out;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const glm::vec3 a = p[i + 1] - p[i == 0 ? 0 : i - 1];
        const glm::vec3 b = p[std::min(i + 2, n - 1)] - p[i];
        const glm::vec3 s0 = side_of(a);
        const glm::vec3 s1 = side_of(b);
        const float len = glm::length(road_index_plan(p[i + 1]) - road_index_plan(p[i]));
        const float turn = std::acos(std::clamp(glm::dot(s0, s1), -1.0f, 1.0f));
        const float c = len > 0.01f ? std::fabs(p[i + 1].y - p[i].y) * hw * turn / len : 0.0f;
        const float wanted = std::ceil(c / 0.012f);
        const std::int64_t pieces = std::clamp<std::int64_t>(eng::saturating_cast<std::int64_t>(wanted), 1, 24);
        for (std::int64_t j = 0; j < pieces; ++j) {
            const float t = static_cast<float>(j) / static_cast<float>(pieces);
            glm::vec3 side = s0 + (s1 - s0) * t;
            const float sl = glm::length(side);
            side = sl > 0.0f && std::isfinite(sl) ? side / sl : s0;
            out.push_back({i, p[i] + (p[i + 1] - p[i]) * t, side, t});
        }
    }
    out.push_back({n - 2, p[n - 1], side_of(p[n - 1] - p[n - 2]), 1.0f});
    return out;
}

void face_up(meshgen::MeshBuilder& builder, std::uint32_t first_vertex) {
    std::vector<std::uint32_t>& idx = builder.indices;
    const std::size_t whole = idx.size() / 3;
    std::size_t run_start = whole;
    while (run_start > 0) {
        const std::size_t t = run_start - 1;
        if (idx[3 * t] >= first_vertex || idx[3 * t + 1] >= first_vertex || idx[3 * t + 2] >= first_vertex)
            --run_start;
        else
            break;
    }
    if (run_start == whole) return;
    const auto corner = [&](std::size_t k) {
        const std::uint32_t v = idx[k];
        return v < builder.positions.size() ? builder.positions[v] : glm::vec3{0.0f};
    };
    const glm::vec3 a = corner(3 * run_start);
    const glm::vec3 b = corner(3 * run_start + 1);
    const glm::vec3 c = corner(3 * run_start + 2);
    if ((c.z - a.z) * (b.x - a.x) > (c.x - a.x) * (b.z - a.z))
        for (std::size_t t = run_start; t < whole; ++t) std::swap(idx[3 * t + 1], idx[3 * t + 2]);
    for (std::size_t v = first_vertex; v < builder.normals.size(); ++v) builder.normals[v] = {0.0f, 1.0f, 0.0f};
}

std::optional<RoadEndCircle> road_end_circle(const worldgen::Road& road, const worldgen::IslandLayout& layout) {
    const std::vector<glm::vec3>& p = road.points;
    const std::size_t n = p.size();
    if (n < 2) return std::nullopt;
    // The airport road: it ends at the runway or in front of a further one.
    if (road.to == worldgen::no_town && road.has_pavement == 0 && road.from != worldgen::islet_end) {
        const glm::vec3 e = p[n - 1];
        const worldgen::Footprint& main = layout.runway;
        if (glm::length(road_index_plan(e) - main.centre) <= main.width * 0.5f + 45.0f) return circle_beyond(e, p[n - 2], 10.0f);
        for (const worldgen::Footprint& f : layout.footprints) {
            const glm::vec2 front = f.centre + (f.width * 0.5f + 179.0f) * glm::vec2{-f.axis.y, f.axis.x};
            if (glm::length(road_index_plan(e) - front) <= 3.0f) return circle_beyond(e, p[n - 2], 10.0f);
        }
    }
    // A bridge to one of the outer islets (the speedway has its track).
    if (road.from == worldgen::islet_end) {
        for (const worldgen::Islet& islet : layout.islets)
            if (islet.kind != worldgen::IsletKind::Speedway && glm::length(road_index_plan(p[0]) - islet.bridge_start) <= 3.0f)
                return circle_beyond(p[0], p[1], 0.0f);
    }
    return std::nullopt;
}

}  // namespace terrain
