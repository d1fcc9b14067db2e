// The mainland's ground: graded toward every new road, banked up where the road
// to the north ends, painted by height, slope and noise, then the towns' paving,
// the airport's runway and apron, and level ground under the lots.
#include "worldgen/mainland_build.h"

#include "engine/jobs.h"
#include "worldgen/queries.h"

#include <cmath>
#include <limits>
#include <vector>

namespace mainland {
namespace {

using worldgen::GroundKind;
using worldgen::smooth;

// The grid cells of [lo, hi] in world metres, each end truncated after clamping at 0.
struct CellRange {
    std::size_t c0, c1, r0, r1;
    bool empty() const { return c0 > c1 || r0 > r1; }
};

CellRange truncated_box(const worldgen::IslandLayout& layout, float x0, float x1, float z0, float z1,
                        std::size_t first_col) {
    const auto cell = [](float v) { return eng::saturating_cast<std::size_t>(std::max((v + 1024.0f) / 2.0f, 0.0f)); };
    CellRange out{std::max(first_col, cell(x0)), std::min(layout.grid_width - 1, cell(x1)), cell(z0),
                  std::min(layout.grid_rows - 1, cell(z1))};
    return out;
}

template <typename F>
void for_each(const CellRange& box, F&& visit) {
    if (box.empty()) return;
    for (std::size_t r = box.r0; r <= box.r1; ++r)
        for (std::size_t c = box.c0; c <= box.c1; ++c) visit(c, r);
}

glm::vec2 centre_of(std::size_t c, std::size_t r) { return {worldgen::cell_centre(c), worldgen::cell_centre(r)}; }

// The combined list the ground pass works through: the roads, then the streets.
std::vector<const worldgen::Road*> combined(const MainlandBuild& b) {
    std::vector<const worldgen::Road*> out;
    for (const worldgen::Road& r : b.roads) out.push_back(&r);
    for (const worldgen::Road& r : b.streets) out.push_back(&r);
    return out;
}

float fade_of(const worldgen::Road& road, const GroundRules& rules) {
    if (road.has_pavement) return rules.paved_fade;
    return road.half_width > 6.0f ? rules.wide_fade : rules.narrow_fade;
}

float outer_reach(const worldgen::Road& road, const GroundRules& rules) {
    return road.half_width + 2.5f + fade_of(road, rules);
}

worldgen::CellBox segment_box(worldgen::GridSize size, glm::vec3 a, glm::vec3 b, float outer,
                              std::size_t first_column) {
    worldgen::CellBox box = worldgen::cell_box(size, {std::min(a.x, b.x) - outer, std::min(a.z, b.z) - outer},
                                               {std::max(a.x, b.x) + outer, std::max(a.z, b.z) + outer});
    box.x0 = std::max(box.x0, first_column);
    return box;
}

bool skipped(const worldgen::IslandLayout& layout, const GroundRules& rules, glm::vec3 a, glm::vec3 b) {
    return rules.skip_tunnels && worldgen::segment_in_tunnel(layout, a, b);
}

// The box of every cell any road segment reaches: the pass's grids cover only it.
worldgen::CellBox reach_of(const worldgen::IslandLayout& layout, std::span<const worldgen::Road* const> roads,
                           const GroundRules& rules) {
    const worldgen::GridSize size = worldgen::grid_size(layout);
    worldgen::CellBox all{1, 1, 0, 0};
    for (const worldgen::Road* road : roads) {
        const float outer = outer_reach(*road, rules);
        for (std::size_t j = 0; j + 1 < road->points.size(); ++j) {
            if (skipped(layout, rules, road->points[j], road->points[j + 1])) continue;
            const worldgen::CellBox box =
                segment_box(size, road->points[j], road->points[j + 1], outer, rules.first_column);
            if (box.empty()) continue;
            if (all.empty()) {
                all = box;
                continue;
            }
            all = {std::min(all.x0, box.x0), std::min(all.z0, box.z0), std::max(all.x1, box.x1),
                   std::max(all.z1, box.z1)};
        }
    }
    return all;
}

bool takes(const RoadGround& g, std::size_t k, std::uint32_t index, float weight, float d, float y,
           const GroundRules& rules) {
    if (g.owner[k] == index) return d < g.distance[k];
    if (weight > g.weight[k]) return true;
    switch (rules.tie) {
    case GroundTie::LowerAtFull:
        return weight >= 1.0f && g.weight[k] >= 1.0f && y < g.target[k];
    case GroundTie::BelowStored:
        break;
    }
    return weight >= 1.0f && g.target[k] > y;
}

// One road's pull on the cells of rows [row0, row1]: every cell sees the roads
// and their segments in the same order whichever rows a worker holds.
void grade_toward(const worldgen::IslandLayout& layout, RoadGround& g, std::uint32_t index,
                  const worldgen::Road& road, const GroundRules& rules, std::size_t row0, std::size_t row1) {
    const float inner = road.half_width + 2.5f;
    const float outer = outer_reach(road, rules);
    const float full = road.half_width + 0.5f;
    const std::size_t width = layout.grid_width;
    const float* heights = layout.heights.data();
    for (std::size_t j = 0; j + 1 < road.points.size(); ++j) {
        const glm::vec3 a = road.points[j];
        const glm::vec3 e = road.points[j + 1];
        worldgen::CellBox box = segment_box(worldgen::grid_size(layout), a, e, outer, rules.first_column);
        box.z0 = std::max(box.z0, row0);
        box.z1 = std::min(box.z1, row1);
        if (box.empty() || skipped(layout, rules, a, e)) continue;
        const glm::vec2 ab{e.x - a.x, e.z - a.z};
        const float len2 = ab.x * ab.x + ab.y * ab.y;
        const glm::vec2 a2{a.x, a.z};
        const auto visit = [&](std::size_t c, std::size_t r) {
            const glm::vec2 p = centre_of(c, r);
            float t = 0.0f;
            float d = 0.0f;
            if (len2 < 1e-6f) {
                d = glm::length(p - a2);
            } else {
                t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.z) * ab.y) / len2, 0.0f, 1.0f);
                d = glm::length(p - (a2 + t * ab));
            }
            if (d > outer) return;
            const float y = a.y + t * (e.y - a.y) - 0.06f;
            const float h = heights[r * width + c];
            const float wet = rules.dry_only ? smooth((h + 0.5f) / 1.3f) : 1.0f;  // no grading under water
            const float bridge = smooth((h + 7.0f - y) / 2.0f);                   // nor under a high deck
            const float q = wet * bridge;
            const float weight = d <= inner ? q : q * smooth((d - outer) / (inner - outer));
            const std::size_t k = g.at(c, r);
            if (weight > 0.0f && takes(g, k, index, weight, d, y, rules)) {
                g.weight[k] = weight;
                g.target[k] = y;
                g.distance[k] = d;
                g.owner[k] = index;
            }
            if (q > 0.5f && d <= full) g.surface[k] = 1;
        };
        const float x_lo = std::min(a.x, e.x);
        const float x_hi = std::max(a.x, e.x);
        const float z_lo = std::min(a.z, e.z);
        const float z_hi = std::max(a.z, e.z);
        if (!std::isfinite(x_lo + x_hi + z_lo + z_hi + outer)) {
            worldgen::for_each_cell(box, visit);
            continue;
        }
        for (std::size_t r = box.z0; r <= box.z1; ++r) {
            // A cell within `outer` of the segment lies within the half chord of
            // the reach circle at the row's distance from the segment's rows, of
            // some point of it; the metre over keeps rounding on the safe side.
            const float z = worldgen::cell_centre(r);
            const float off = std::max({z_lo - z, z - z_hi, 0.0f});
            const float chord = std::sqrt(std::max(outer * outer - off * off, 0.0f)) + 1.0f;
            worldgen::CellBox line = worldgen::cell_box(worldgen::grid_size(layout), {x_lo - chord, z},
                                                        {x_hi + chord, z});
            line.x0 = std::max(line.x0, box.x0);
            line.x1 = std::min(line.x1, box.x1);
            for (std::size_t c = line.x0; c <= line.x1 && !line.empty(); ++c)
                visit(c, r);
        }
    }
}

void raise_north_bank(MainlandBuild& b) {
    const auto it = std::find_if(b.roads.begin(), b.roads.end(),
                                 [](const worldgen::Road& r) { return r.to == worldgen::open_end; });
    if (it == b.roads.end() || it->points.empty()) return;
    worldgen::IslandLayout& layout = b.layout;
    const std::size_t n = it->points.size();
    const glm::vec3 e = it->points[n - 1];
    const glm::vec3 s = n >= 5 ? it->points[n - 5] : it->points[0];
    const glm::vec2 u = worldgen::unit_or(glm::vec2{e.x - s.x, e.z - s.z}, glm::vec2{0.0f});
    const CellRange box = truncated_box(layout, e.x - 110.0f, e.x + 110.0f, e.z - 110.0f, e.z + 110.0f, 1025);
    for_each(box, [&](std::size_t c, std::size_t r) {
        const glm::vec2 d = centre_of(c, r) - glm::vec2{e.x, e.z};
        const float ahead = u.x * d.x + u.y * d.y;
        if (ahead < 3.0f) return;
        const float side = std::fabs(u.x * d.y - u.y * d.x);
        const float spread = std::hypot(0.6f * ahead, side);
        const float w = smooth((ahead - 3.0f) / 6.0f) * smooth((110.0f - spread) / 49.5f);
        if (!(w > 0.0f)) return;
        const float goal = (ahead - 3.0f) * 0.35f + e.y + 15.0f;
        float& h = layout.heights[r * layout.grid_width + c];
        if (h < goal) h = h + w * (goal - h);
    });
}

void paint_kind_rows(worldgen::IslandLayout& layout, std::uint32_t s, std::size_t first, std::size_t count) {
    const std::size_t w = layout.grid_width;
    const auto height = [&](std::size_t c, std::size_t r) { return worldgen::cell_height(layout, c, r); };
    const std::size_t last = std::min<std::size_t>(w - 1, 2048);
    for (std::size_t r = first; r < first + count; ++r) {
        const float z = worldgen::cell_centre(r);
        // z is fixed along the row: each lattice row is set up once.
        NoiseRow mottle(0.02f * z, s + 77);
        const float v = 0.006f * z + 3.0f;
        NoiseRow dunes[3] = {NoiseRow(v, s + 78), NoiseRow(2.0f * v, s + 1091), NoiseRow(4.0f * v, s + 2104)};
        for (std::size_t c = 1025; c <= last; ++c) {
            const float dz = height(c, r + 1) - height(c, r == 0 ? 0 : r - 1);
            const float dx = height(c + 1, r) - height(c - 1, r);
            const float slope = std::sqrt(dz * dz + dx * dx) * 0.25f;
            const float h = layout.heights[r * w + c];
            const float x = worldgen::cell_centre(c);
            const float m = mottle.at(0.02f * x);
            GroundKind kind = GroundKind::Dirt;
            if (slope < 0.9f && h > 12.0f * m + 135.0f) {
                kind = GroundKind::Snow;
            } else if (slope > 0.1f * m + 0.7f) {
                kind = GroundKind::Rock;
            } else if (h < 0.8f * m + 2.2f) {
                kind = GroundKind::Sand;
            } else {
                const float u = 0.006f * x - 7.0f;
                const float f =
                    (dunes[0].at(u) + 0.5f * dunes[1].at(2.0f * u) + 0.25f * dunes[2].at(4.0f * u)) / 1.75f;
                if (h < 30.0f && slope < 0.35f && f > 0.28f) kind = GroundKind::Sand;
            }
            layout.ground_kinds[r * w + c] = kind;
        }
    }
}

void paint_kinds(MainlandBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    if (layout.grid_width <= worldgen::island_cells) return;
    const std::size_t w = layout.grid_width;
    // Each row reads the heights and writes only its own kinds.
    const std::size_t per_chunk = eng::rows_per_chunk(layout.grid_rows, eng::machine_worker_count());
    eng::for_each_chunk("mainland kinds", layout.grid_rows, per_chunk, [&](std::size_t first, std::size_t count) {
        paint_kind_rows(layout, b.seed, first, count);
    });
    const RoadGround& g = b.ground;
    worldgen::for_each_cell(g.box, [&](std::size_t c, std::size_t r) {
        if (g.surface[g.at(c, r)]) layout.ground_kinds[r * w + c] = GroundKind::Road;
    });
}

void paint_towns(MainlandBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    for (const worldgen::Town& t : b.towns) {
        const CellRange box = truncated_box(layout, t.centre.x - t.radius, t.centre.x + t.radius,
                                            t.centre.y - t.radius, t.centre.y + t.radius, 0);
        const float spacing = worldgen::street_spacing(t.kind);
        const float ca = std::cos(t.angle);
        const float sa = std::sin(t.angle);
        for_each(box, [&](std::size_t c, std::size_t r) {
            const glm::vec2 d = centre_of(c, r) - t.centre;
            const float dist = glm::length(d);
            GroundKind& kind = layout.ground_kinds[r * layout.grid_width + c];
            if (!(dist < t.radius - 2.0f) || kind == GroundKind::Road) return;
            if (t.kind == worldgen::TownKind::Capital && dist < 0.25f * t.radius) {
                kind = GroundKind::TownPaint;
                return;
            }
            const float p = d.x * ca + d.y * sa;
            const float q = d.y * ca - d.x * sa;
            const float e = std::min(std::fabs(p - std::round(p / spacing) * spacing),
                                     std::fabs(q - std::round(q / spacing) * spacing));
            if (e < 7.5f && dist < t.radius - 6.5f) {
                kind = GroundKind::TownPaint;
            } else if (t.kind == worldgen::TownKind::Factory) {
                kind = GroundKind::TownPaint;
            } else {
                kind = t.culture == 6 ? GroundKind::Dirt : GroundKind::Grass;
            }
        });
    }
}

bool inside(const worldgen::Footprint& f, glm::vec2 centre, float length, float width, glm::vec2 p) {
    const glm::vec2 d = p - centre;
    const float along = f.axis.x * d.x + f.axis.y * d.y;
    const float across = f.axis.x * d.y - f.axis.y * d.x;
    return std::fabs(along) < length / 2.0f && std::fabs(across) < width / 2.0f;
}

bool inside(const worldgen::Footprint& f, glm::vec2 p) { return inside(f, f.centre, f.length, f.width, p); }

bool inside_apron(const worldgen::Footprint& f, glm::vec2 p) {
    const float o = f.width / 2.0f + 105.0f;
    return inside(f, f.centre + o * glm::vec2{-f.axis.y, f.axis.x}, 420.0f, 180.0f, p);
}

void paint_footprints(MainlandBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    for (const worldgen::Footprint& f : layout.footprints) {
        const float reach = f.length / 2.0f + 220.0f;
        const CellRange box = truncated_box(layout, f.centre.x - reach, f.centre.x + reach, f.centre.y - reach,
                                            f.centre.y + reach, 1025);
        for_each(box, [&](std::size_t c, std::size_t r) {
            const glm::vec2 p = centre_of(c, r);
            GroundKind& kind = layout.ground_kinds[r * layout.grid_width + c];
            if (inside(f, p)) {
                kind = GroundKind::Runway;
                return;
            }
            if (kind == GroundKind::Road) return;
            bool paved = inside(layout.runway, p);
            for (const worldgen::Footprint& other : layout.footprints)
                paved = paved || inside(other, p) || inside_apron(other, p);
            if (paved) kind = GroundKind::TownPaint;
        });
    }
}

}  // namespace

void grade_road_ground(worldgen::IslandLayout& layout, RoadGround& g, std::span<const worldgen::Road* const> roads,
                       const GroundRules& rules) {
    g.box = reach_of(layout, roads, rules);
    if (g.box.empty()) return;
    const std::size_t cells = (g.box.x1 - g.box.x0 + 1) * (g.box.z1 - g.box.z0 + 1);
    g.weight.assign(cells, 0.0f);
    g.target.assign(cells, 0.0f);
    g.distance.assign(cells, std::numeric_limits<float>::max());
    g.owner.assign(cells, std::numeric_limits<std::uint32_t>::max());
    g.surface.assign(cells, 0);
    // Rows never share a cell, so each worker grades bands of them; the heights
    // are read while grading and pulled only once the band's roads are done. The
    // towns' streets crowd a few bands, so there are more bands than workers.
    const std::size_t rows = g.box.z1 - g.box.z0 + 1;
    const std::size_t workers = eng::machine_worker_count();
    const std::vector<eng::RowChunk> bands = eng::split_rows(rows, eng::rows_per_chunk(rows, 4 * workers));
    eng::for_each_task("road ground", bands.size(), workers, [&](std::size_t i) {
        const std::size_t row0 = g.box.z0 + bands[i].first;
        const std::size_t row1 = row0 + bands[i].count - 1;
        for (std::size_t i = 0; i < roads.size(); ++i)
            grade_toward(layout, g, static_cast<std::uint32_t>(i), *roads[i], rules, row0, row1);
        worldgen::CellBox band = g.box;
        band.z0 = row0;
        band.z1 = row1;
        worldgen::for_each_cell(band, [&](std::size_t c, std::size_t r) {
            const std::size_t k = g.at(c, r);
            if (!(g.weight[k] > 0.0f)) return;
            float& h = layout.heights[r * layout.grid_width + c];
            h = h + g.weight[k] * (g.target[k] - h);
        });
    });
}

void grade_mainland_ground(MainlandBuild& b) {
    // Water is never graded, and every unpaved road fades over 14 m.
    constexpr GroundRules rules{3.0f, 14.0f, 14.0f, true, GroundTie::BelowStored, 0, false};
    grade_road_ground(b.layout, b.ground, combined(b), rules);
    raise_north_bank(b);
}

void paint_mainland_ground(MainlandBuild& b) {
    paint_kinds(b);
    paint_towns(b);
    paint_footprints(b);
}

void level_mainland_lots(MainlandBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    for (std::size_t i = b.first_lot; i < layout.lots.size(); ++i) {
        const worldgen::Lot& lot = layout.lots[i];
        const std::size_t ti = static_cast<std::size_t>(lot.town) - b.first_town;
        if (ti >= b.towns.size()) continue;
        const float level = b.towns[ti].base_height;
        const float reach = std::sqrt(lot.size.x * lot.size.x + lot.size.y * lot.size.y) / 2.0f + 3.0f + 8.0f;
        const CellRange box = truncated_box(layout, lot.centre.x - reach, lot.centre.x + reach,
                                            lot.centre.y - reach, lot.centre.y + reach, 1025);
        for_each(box, [&](std::size_t c, std::size_t r) {
            const float d = glm::length(centre_of(c, r) - lot.centre);
            const float w = (1.0f - b.ground.weight_at(c, r)) * smooth((reach - d) / 8.0f);
            const std::size_t k = r * layout.grid_width + c;
            if (!(w > 0.0f) || layout.ground_kinds[k] == GroundKind::Road) return;
            layout.heights[k] = layout.heights[k] + w * (level - layout.heights[k]);
        });
    }
}

}  // namespace mainland
