// The two painters every road marking goes through: lines that follow a road, and
// rectangles between two distances along it.
#include "terrain/road_marks.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <cmath>

namespace terrain {
namespace {

glm::vec3 normalise_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec3{0.0f};
}

struct Interval {
    float a = 0.0f;
    float b = 0.0f;
};

// The stretches of [a0, b0] that carry paint: dashes k and k + 1 only, so a piece that
// reaches into a third dash leaves that one out, and slivers of 5 cm or less are dropped.
int paint_intervals(DashPattern pattern, float a0, float b0, Interval (&out)[2]) {
    if (!pattern.dashed) {
        out[0] = {a0, b0};
        return 1;
    }
    const float period = pattern.dash + pattern.gap;
    const float k = std::floor(a0 / period);
    int count = 0;
    for (const float dash : {k, k + 1.0f}) {
        const float lo = std::max(a0, dash * period);
        const float hi = std::min(b0, dash * period + pattern.dash);
        if (hi - lo > 0.05f) out[count++] = {lo, hi};
    }
    return count;
}

}  // namespace

void paint_road_line(const RoadPaintContext& ctx, meshgen::MeshBuilder& builder, const OffsetRule& offset,
                     float w, glm::vec4 colour, DashPattern pattern, bool snowy_only, const VisibilityRule& visible,
                     float extra_lift) {
    const std::vector<glm::vec3>& p = ctx.road->points;
    const std::vector<worldgen::Road>& roads = ctx.layout->roads;
    const std::size_t n = ctx.n;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const float len = ctx.lengths[j];
        if (len < 0.01f) continue;
        const bool east = p[j].x > 5120.0f;
        const float j0 = road_jitter(ctx.lift, j, ctx.index);
        const float j1 = road_jitter(ctx.lift, j + 1, ctx.index);
        const glm::vec3 s_j = perp(p[std::min(j + 1, n - 1)] - p[j == 0 ? 0 : j - 1]);
        const glm::vec3 s_j1 = perp(p[std::min(j + 2, n - 1)] - p[j]);
        const float wanted = std::ceil(len / 3.0f);
        const std::size_t m = wanted > 1.0f ? static_cast<std::size_t>(std::min(wanted, 1e6f)) : 1;
        for (std::size_t g = 0; g < m; ++g) {
            const float a0 = ctx.cumulative[j] + static_cast<float>(g) / static_cast<float>(m) * len;
            const float b0 = ctx.cumulative[j] + static_cast<float>(g + 1) / static_cast<float>(m) * len;
            Interval paint[2];
            const int count = paint_intervals(pattern, a0, b0, paint);
            for (int q = 0; q < count; ++q) {
                const float a = paint[q].a;
                const float b = paint[q].b;
                if (!visible((a + b) * 0.5f, east)) continue;
                const float fa = (a - ctx.cumulative[j]) / len;
                const float fb = (b - ctx.cumulative[j]) / len;
                const glm::vec3 pa = p[j] + (p[j + 1] - p[j]) * fa;
                const glm::vec3 pb = p[j] + (p[j + 1] - p[j]) * fb;
                const glm::vec3 va = normalise_or_zero((1.0f - fa) * s_j + fa * s_j1);
                const glm::vec3 vb = normalise_or_zero((1.0f - fb) * s_j + fb * s_j1);
                const float oa = offset(a);
                const float ob = offset(b);
                const glm::vec3 la = pa + oa * va;
                const glm::vec3 lb = pb + ob * vb;
                const glm::vec3 mid = (la + lb) * 0.5f;
                if (other_road_near(*ctx.segments, roads, ctx.index, la, -0.6f) ||
                    other_road_near(*ctx.segments, roads, ctx.index, mid, -0.6f) ||
                    other_road_near(*ctx.segments, roads, ctx.index, lb, -0.6f))
                    continue;
                if (on_snowy_stretch(*ctx.layout, mid) != snowy_only) continue;
                // Near the edge a line gives way to a side road joining there.
                if (std::fabs(oa) > local_half_width(ctx.profile, a) - 0.6f) {
                    const float sign = oa > 0.0f ? 1.0f : (oa < 0.0f ? -1.0f : 0.0f);
                    const glm::vec3 probe = mid + sign * 1.2f * normalise_or_zero(va + vb);
                    if (other_road_near(*ctx.segments, roads, ctx.index, probe, 0.0f)) continue;
                }
                const glm::vec3 y{0.0f, j0 + (j1 - j0) * (fa + fb) * 0.5f + extra_lift, 0.0f};
                const auto base = static_cast<std::uint32_t>(builder.positions.size());
                meshgen::add_quad(builder, pa + (oa - w) * va + y, pa + (oa + w) * va + y, pb + (ob + w) * vb + y,
                                  pb + (ob - w) * vb + y, colour);
                face_up(builder, base);
            }
        }
    }
}

void paint_road_rect(const RoadRectContext& ctx, meshgen::MeshBuilder& builder, float s0, float s1, float l0,
                     float l1, glm::vec4 colour) {
    const float length = std::max(ctx.length, 0.0f);
    s0 = std::clamp(s0, 0.0f, length);
    s1 = std::clamp(s1, 0.0f, length);
    const worldgen::RoadPoint a = worldgen::road_point_at(*ctx.road, s0);
    const worldgen::RoadPoint b = worldgen::road_point_at(*ctx.road, s1);
    const glm::vec3 side0 = right_of(a.direction);
    const glm::vec3 side1 = right_of(b.direction);
    const glm::vec3 y{0.0f, ctx.lift, 0.0f};
    const auto base = static_cast<std::uint32_t>(builder.positions.size());
    meshgen::add_quad(builder, a.point + l0 * side0 + y, a.point + l1 * side0 + y, b.point + l1 * side1 + y,
                      b.point + l0 * side1 + y, colour);
    face_up(builder, base);
}

}  // namespace terrain
