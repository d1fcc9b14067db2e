// The island's named places, the terraced quarry, and the painting of every
// cell's ground kind once the shape of the island is final.
#include "noise/noise.h"
#include "worldgen/geometry.h"
#include "worldgen/island_state.h"
#include "worldgen/queries.h"

#include <cmath>
#include <limits>

namespace worldgen {
namespace {

glm::vec2 highest_point(const std::vector<float>& heights) {
    float best = std::numeric_limits<float>::lowest();
    std::size_t bc = 0, br = 0;
    for (std::size_t r = 0; r < island_cells; r += 8)
        for (std::size_t c = 0; c < island_cells; c += 8)
            if (heights[r * island_cells + c] > best) {
                best = heights[r * island_cells + c];
                bc = c;
                br = r;
            }
    return {cell_centre(bc), cell_centre(br)};
}

glm::vec2 find_quarry(IslandBuild& b) {
    glm::vec2 quarry{0.0f};
    float best = std::numeric_limits<float>::max();
    const glm::vec2 dir = b.shape.direction;
    for (int attempt = 0; attempt < 600; ++attempt) {
        const float theta = b.stream.next_unit() * 6.2831855f;
        const float r = std::sqrt(b.stream.next_unit()) * 716.8f;
        const glm::vec2 p{r * std::cos(theta), r * std::sin(theta)};
        const float h = b.heights[island_index(p.x, p.y)];
        if (!(h >= 18.0f && h < 45.0f)) continue;
        bool clear = true;
        for (const Town& t : b.towns)
            if (t.radius + 120.0f > glm::length(t.centre - p)) clear = false;
        if (!clear || glm::length(p - b.airport.centre) < 350.0f) continue;
        const float u = b.stream.next_unit();
        const glm::vec2 ph = unit_or(p, glm::vec2{0.0f});
        // The mountains lie along the shape direction: prefer that side.
        const float score = (ph.y * dir.y + ph.x * dir.x) * -10.0f + u * 3.0f;
        if (score < best) {
            best = score;
            quarry = p;
        }
    }
    return quarry;
}

// Up to five 4 m terraces; never raises the ground.
void dig_quarry(std::vector<float>& heights, glm::vec2 q) {
    const float hq = heights[island_index(q.x, q.y)];
    for_each_cell(cell_box(island_grid, q - 80.0f, q + 80.0f), [&](std::size_t c, std::size_t r) {
        const float d = glm::length(glm::vec2{cell_centre(c), cell_centre(r)} - q);
        if (!(d < 70.0f)) return;
        float& h = heights[r * island_cells + c];
        const float steps = std::floor((d / -70.0f + 1.0f) * 22.0f * 0.25f);
        const float dug = (steps * -4.0f + hq - h) * smooth(70.0f, 55.0f, d) + h;
        if (dug < h) h = dug;
    });
}

// The height of island cell (c, r); the caller keeps its neighbours on the grid.
float at(const std::vector<float>& h, std::size_t c, std::size_t r) { return h[r * island_cells + c]; }

void paint_base(IslandBuild& b, std::vector<GroundKind>& kinds) {
    const std::vector<float>& h = b.heights;
    const std::uint32_t seed = b.shape.noise_seed + 77u;
    const std::size_t last = island_cells - 1;
    for (std::size_t r = 0; r < island_cells; ++r) {
        const std::size_t rn = r < last ? r + 1 : r;
        const std::size_t rs = r > 0 ? r - 1 : r;
        for (std::size_t c = 0; c < island_cells; ++c) {
            const std::size_t ce = c < last ? c + 1 : c;
            const std::size_t cw = c > 0 ? c - 1 : c;
            const std::size_t i = r * island_cells + c;
            const float hc = h[i];
            const float gx = at(h, ce, r) - at(h, cw, r);
            const float gz = at(h, c, rn) - at(h, c, rs);
            const float s = std::sqrt(gx * gx + gz * gz) * 0.25f;
            const float n = noise2(cell_centre(c) * 0.02f, cell_centre(r) * 0.02f, seed);
            GroundKind base;
            if (s > n * 0.1f + 0.75f) {
                base = GroundKind::Rock;
            } else {
                base = hc < n * 0.8f + 2.2f ? GroundKind::Sand : GroundKind::Grass;
                if (hc > 40.0f && s > 0.5f) base = GroundKind::Rock;
            }
            if (b.road_mask[i]) {
                kinds[i] = GroundKind::Road;
            } else if (hc > n * 12.0f + 125.0f && s < 0.9f) {
                kinds[i] = GroundKind::Snow;
            } else {
                kinds[i] = base;
            }
        }
    }
}

void paint_islets(const IslandBuild& b, std::vector<GroundKind>& kinds) {
    for (const Islet& islet : b.islets) {
        const float reach = 1.25f * islet.radius;
        const CellBox box = cell_box(island_grid, islet.centre - reach, islet.centre + reach);
        for_each_cell(box, [&](std::size_t c, std::size_t r) {
            const std::size_t i = r * island_cells + c;
            const float q = glm::length(glm::vec2{cell_centre(c), cell_centre(r)} - islet.centre) / islet.radius;
            if (!(q <= 1.2f) || b.road_mask[i] || !(b.heights[i] >= 0.3f)) return;
            const bool middle = q < 0.86f;
            switch (islet.kind) {
                case IsletKind::Speedway: kinds[i] = middle ? GroundKind::Grass : GroundKind::Sand; break;
                case IsletKind::Dunes: kinds[i] = GroundKind::Sand; break;
                case IsletKind::Chilly: kinds[i] = middle ? GroundKind::Snow : GroundKind::Sand; break;
            }
        });
    }
}

float street_gap(float a, float spacing) { return std::fabs(a - std::round(a / spacing) * spacing); }

void paint_town(const Town& town, bool central, std::vector<GroundKind>& kinds) {
    const float reach = town.radius + 90.0f;
    const float cs = std::cos(town.angle);
    const float sn = std::sin(town.angle);
    const float spacing = street_spacing(town.kind);
    const glm::vec2 park = park_frame(town).centre;
    for_each_cell(cell_box(island_grid, town.centre - reach, town.centre + reach), [&](std::size_t c, std::size_t r) {
        const std::size_t i = r * island_cells + c;
        if (kinds[i] == GroundKind::Road) return;
        const float x = cell_centre(c);
        const float z = cell_centre(r);
        const float dx = x - town.centre.x;
        const float dz = z - town.centre.y;
        const float d = std::sqrt(dx * dx + dz * dz);
        if (d < town.radius - 2.0f) {
            if (town.kind == TownKind::Factory) {
                kinds[i] = GroundKind::TownPaint;
                return;
            }
            const float u = dz * sn + dx * cs;
            const float v = dz * cs - dx * sn;
            const float g = std::min(street_gap(u, spacing), street_gap(v, spacing));
            if (g < 7.5f && d < town.radius - 6.5f) kinds[i] = GroundKind::TownPaint;
            if (town.kind == TownKind::Capital && d < town.radius * 0.25f) {
                const float wx = x - park.x;
                const float wz = z - park.y;
                const bool in_park = central && std::fabs(wx * cs + wz * sn) < 14.5f &&
                                     std::fabs(wz * cs - wx * sn) < 14.5f;
                if (!in_park) kinds[i] = GroundKind::TownPaint;
            }
        } else if (d < town.radius + 80.0f && town.kind == TownKind::Village) {
            // Stripes aligned to the world origin, two of every three ploughed.
            const auto stripe = eng::saturating_cast<std::int64_t>(std::floor((x * cs + z * sn) / 14.0f));
            if (kinds[i] == GroundKind::Grass && stripe % 3 != 0) kinds[i] = GroundKind::Field;
        }
    });
}

void paint_runway(const Airport& airport, std::vector<GroundKind>& kinds) {
    const glm::vec2 a = airport.centre;
    const float cs = std::cos(airport.angle);
    const float sn = std::sin(airport.angle);
    for_each_cell(cell_box(island_grid, a - 270.0f, a + 270.0f), [&](std::size_t c, std::size_t r) {
        const float dx = cell_centre(c) - a.x;
        const float dz = cell_centre(r) - a.y;
        if (std::fabs(cs * dx + sn * dz) < 260.0f && std::fabs(dz * cs - dx * sn) < 17.0f)
            kinds[r * island_cells + c] = GroundKind::Runway;
    });
}

void paint_quarry(glm::vec2 q, std::vector<GroundKind>& kinds) {
    for_each_cell(cell_box(island_grid, q - 75.0f, q + 75.0f), [&](std::size_t c, std::size_t r) {
        GroundKind& k = kinds[r * island_cells + c];
        if (glm::length(glm::vec2{cell_centre(c), cell_centre(r)} - q) < 72.0f && k != GroundKind::Road)
            k = GroundKind::Dirt;
    });
}

}  // namespace

void place_landmarks(IslandBuild& b) {
    b.places.push_back(Place{"Airport (Unlicensed)", b.airport.centre, PlaceKind::Airport});
    b.places.push_back(Place{"Mount Unnecessary", highest_point(b.heights), PlaceKind::HighestPoint});
    b.quarry = find_quarry(b);
    b.places.push_back(Place{"The Quarry of Questionable Safety", b.quarry, PlaceKind::Quarry});
    dig_quarry(b.heights, b.quarry);
    place_named(b.stream, b.heights, b.towns, b.places, "The Suspiciously Large Rock", PlaceKind::Rock, 8.0f, 60.0f,
                80.0f);
    place_named(b.stream, b.heights, b.towns, b.places, "Cow Field (Unsupervised)", PlaceKind::CowField, 4.0f, 30.0f,
                40.0f);
    place_named(b.stream, b.heights, b.towns, b.places, "Stunt Ramp of Regret", PlaceKind::StuntRamp, 4.0f, 40.0f,
                60.0f);
}

void paint_ground(IslandBuild& b) {
    std::vector<GroundKind> kinds(island_cells * island_cells, GroundKind::Grass);
    if (b.road_mask.size() != kinds.size()) b.road_mask.assign(kinds.size(), 0);
    paint_base(b, kinds);
    paint_islets(b, kinds);
    for (std::size_t t = 0; t < b.towns.size(); ++t) paint_town(b.towns[t], t == 0, kinds);
    paint_runway(b.airport, kinds);
    paint_quarry(b.quarry, kinds);
    b.ground_kinds = std::move(kinds);
}

void name_islets(IslandBuild& b) {
    static constexpr const char* names[] = {"Dorvel Speedway", "Suspiciously Dorvel Dunes", "Mildly Chilly Isle"};
    for (const Islet& islet : b.islets)
        if (known_kind(islet.kind))
            b.places.push_back(Place{names[eng::code_of(islet.kind)], islet.centre, PlaceKind::Islet});
}

}  // namespace worldgen
