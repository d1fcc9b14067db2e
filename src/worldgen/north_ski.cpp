// The Dorvel Hill: the straightest, steadiest run down a valley side near
// Hytte Heights, carved into an even slope of snow.
#include "engine/log.h"
#include "worldgen/north_build.h"
#include "worldgen/queries.h"

#include <cmath>

namespace north {
namespace {

using worldgen::smooth;

struct Run {
    float top_x = 0.0f;
    float bottom_x = 0.0f;
    float z = 0.0f;
    float side = 1.0f;
    std::int32_t length = 0;  // metres from top to bottom along x
};

// worldgen::near_road for one margin, its road segments bucketed over the north
// so that each question tests only the segments that could answer yes.
class NearRoads {
public:
    NearRoads(const worldgen::IslandLayout& layout, float margin) : layout_(layout), margin_(margin) {
        buckets_.resize(cols * rows);
        for (std::size_t i = 0; i < layout.roads.size(); ++i) {
            const worldgen::Road& road = layout.roads[i];
            // A little more than the test's reach, so rounding never leaves a segment out.
            const float reach = road.half_width + margin + 1.0f;
            for (std::size_t j = 0; j + 1 < road.points.size(); ++j) {
                const glm::vec3 a = road.points[j];
                const glm::vec3 b = road.points[j + 1];
                const glm::vec2 low{std::min(a.x, b.x) - reach, std::min(a.z, b.z) - reach};
                const glm::vec2 high{std::max(a.x, b.x) + reach, std::max(a.z, b.z) + reach};
                if (high.x < west || high.y < south || low.x > west + cell * cols || low.y > south + cell * rows)
                    continue;
                const auto lo = cell_of(low.x, low.y);
                const auto hi = cell_of(high.x, high.y);
                if (!lo || !hi) continue;
                for (std::size_t r = lo->second; r <= hi->second; ++r)
                    for (std::size_t c = lo->first; c <= hi->first; ++c) buckets_[r * cols + c].push_back({i, j});
            }
        }
    }

    bool operator()(float x, float z) const {
        if (!(x >= west && x < west + cell * cols && z >= south && z < south + cell * rows))
            return worldgen::near_road(layout_, x, z, margin_);
        for (const worldgen::RoundPlace& rp : layout_.round_places)
            if (rp.radius + margin_ > worldgen::horizontal_distance(rp.centre, x, z)) return true;
        for (const auto& [i, j] : buckets_[static_cast<std::size_t>((z - south) / cell) * cols +
                                           static_cast<std::size_t>((x - west) / cell)]) {
            const worldgen::Road& road = layout_.roads[i];
            if (road.half_width + margin_ > worldgen::segment_fit(road.points[j], road.points[j + 1], x, z).distance)
                return true;
        }
        return false;
    }

private:
    static constexpr float west = 3072.0f;
    static constexpr float south = -1024.0f;
    static constexpr float cell = 16.0f;
    static constexpr std::size_t cols = 128;
    static constexpr std::size_t rows = 128;

    // The bucket holding a point, clamped into the grid; none for a point at infinity or NaN.
    static std::optional<std::pair<std::size_t, std::size_t>> cell_of(float x, float z) {
        const float u = std::clamp((x - west) / cell, 0.0f, static_cast<float>(cols - 1));
        const float v = std::clamp((z - south) / cell, 0.0f, static_cast<float>(rows - 1));
        if (!(std::isfinite(x) && std::isfinite(z))) return std::nullopt;
        return std::pair{static_cast<std::size_t>(u), static_cast<std::size_t>(v)};
    }

    const worldgen::IslandLayout& layout_;
    float margin_;
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> buckets_;
};

bool near_town(const worldgen::IslandLayout& layout, float x, float z) {
    for (const worldgen::Town& t : layout.towns)
        if (glm::length(glm::vec2{x, z} - t.centre) < t.radius + 20.0f) return true;
    return false;
}

// Walks down from the top in 4 m steps; the grade when the valley is reached cleanly.
std::optional<float> walk_down(const worldgen::IslandLayout& layout, const NearRoads& near_road,
                               const std::optional<FrozenLake>& lake, float xt, float zc, float side, float valley,
                               std::int32_t& reached) {
    const float ht = worldgen::height_at(layout, xt, zc);
    float previous = ht;
    for (std::int32_t j = 4; j <= 316; j += 4) {
        const float x = xt - side * static_cast<float>(j);
        const float h = worldgen::height_at(layout, x, zc);
        if (h > previous + 0.6f || near_road(x, zc) || near_town(layout, x, zc) ||
            (lake && lake_holds(*lake, {x, h, zc})))
            return std::nullopt;
        if (h < valley) {
            const float g = (ht - h) / static_cast<float>(j);
            if (j < 110 || !(ht - h >= 40.0f) || !(g >= 0.22f && g < 0.48f) ||
                near_road(xt, zc))
                return std::nullopt;
            reached = j;
            return g;
        }
        previous = h;
    }
    return std::nullopt;
}

std::optional<Run> find_run(const worldgen::IslandLayout& layout, std::uint32_t seed) {
    glm::vec2 anchor{4072.0f, 400.0f};
    for (const worldgen::Town& t : layout.towns)
        if (t.name == "Hytte Heights") {
            anchor = t.centre;
            break;
        }
    const std::optional<FrozenLake>& lake = layout.frozen_lake;
    const NearRoads near_road(layout, 14.0f);
    std::optional<Run> best;
    float best_score = 0.0f;
    for (std::int32_t i = 0; i < 1200; ++i) {
        const float zc = static_cast<float>(i / 40 - 15) * 22.0f + anchor.y;
        if (std::fabs(zc) > 760.0f) continue;
        const float side = i % 2 == 0 ? 1.0f : -1.0f;
        const std::int32_t k = (i / 2) % 20;
        const float xt = valley_x(seed, zc) + side * static_cast<float>(170 + 9 * k);
        std::int32_t j = 0;
        const std::optional<float> g = walk_down(layout, near_road, lake, xt, zc, side, valley_floor(zc) + 8.0f, j);
        if (!g) continue;
        const float score = std::fabs(*g - 0.34f) * 200.0f + 0.02f * glm::length(glm::vec2{xt, zc} - anchor);
        if (best && !(score < best_score)) continue;
        best = Run{xt, xt - side * static_cast<float>(j), zc, side, j};
        best_score = score;
    }
    return best;
}

void carve(worldgen::IslandLayout& layout, const SkiSlope& s) {
    const glm::vec2 t{s.top.x, s.top.z};
    const glm::vec2 b{s.bottom.x, s.bottom.z};
    const glm::vec2 tb = b - t;
    const float l2 = tb.x * tb.x + tb.y * tb.y;
    const float m = glm::length(glm::vec2{s.middle.x, s.middle.z} - t) / std::max(1.0f, glm::length(tb));
    worldgen::for_each_cell(truncated_box(layout, glm::min(t, b), glm::max(t, b), 20.0f, first_column),
                            [&](std::size_t c, std::size_t r) {
                                const glm::vec2 x{worldgen::cell_centre(c), worldgen::cell_centre(r)};
                                float f = 0.0f;
                                float d = 0.0f;
                                if (l2 < 1e-6f) {
                                    d = glm::length(x - t);
                                } else {
                                    f = std::clamp(((x.x - t.x) * tb.x + (x.y - t.y) * tb.y) / l2, 0.0f, 1.0f);
                                    d = glm::length(x - (t + f * tb));
                                }
                                if (d > 16.0f) return;
                                const float target = f < m ? s.top.y + (s.middle.y - s.top.y) * f / m
                                                           : s.middle.y + (s.bottom.y - s.middle.y) * (f - m) / (1.0f - m);
                                const std::size_t i = r * layout.grid_width + c;
                                layout.heights[i] = layout.heights[i] + (target - layout.heights[i]) * smooth((16.0f - d) / 7.0f);
                                if (d < 12.0f) layout.ground_kinds[i] = worldgen::GroundKind::Snow;
                            });
}

}  // namespace

void build_ski_hill(NorthBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    const std::optional<Run> run = find_run(layout, b.seed());
    if (!run) {
        SKI_SLOPE.replace(std::nullopt);
        return;
    }
    const auto at = [&](float x) { return glm::vec3{x, worldgen::height_at(layout, x, run->z), run->z}; };
    SkiSlope slope{at(run->top_x), at(run->top_x - run->side * 0.45f * static_cast<float>(run->length)),
                   at(run->bottom_x)};
    carve(layout, slope);
    const auto v = [](glm::vec3 p) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z); };
    eng::log_info("The North: THE DORVEL HILL from {} over {} to {}", v(slope.top), v(slope.middle), v(slope.bottom));
    SKI_SLOPE.replace(slope);
}

}  // namespace north
