// The ground passes after the turning circles: main roads down streets,
// pavement backfill, embankments and cuttings, town paint, occupancy and the
// lots a main road runs through.
#include "engine/log.h"
#include "worldgen/helpers.h"
#include "worldgen/passes.h"
#include "worldgen/queries.h"
#include "worldgen/sweep.h"

#include <cmath>
#include <limits>
#include <map>

namespace worldgen {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr std::uint64_t no_road = ~0ull;

glm::vec2 lot_sample(const Lot& lot, float u, float v) {
    const float c = std::cos(lot.angle);
    const float s = std::sin(lot.angle);
    return {lot.centre.x + u * c - v * s, lot.centre.y + u * s + v * c};
}

const char* building_name(BuildingKind kind) {
    static constexpr const char* names[] = {"Tower",       "Office",     "Apartment", "House",
                                            "Shop",        "Supermarket", "GasStation", "Factory",
                                            "Warehouse",   "Barn",       "TownHall",  "Hangar"};
    return known_kind(kind) ? names[eng::code_of(kind)] : "Unknown";
}

}  // namespace

// --- main roads down streets ------------------------------------------------

void mark_main_roads_on_streets(IslandLayout& layout) {
    std::vector<const Road*> streets;
    for (const Road& r : layout.roads)
        if (is_street(r)) streets.push_back(&r);
    std::set<std::pair<std::uint64_t, std::uint64_t>> marked;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const Road& road = layout.roads[i];
        if (road.has_pavement != 0) continue;
        for (std::size_t s = 0; s + 1 < road.points.size(); ++s) {
            const glm::vec3 a = road.points[s];
            const glm::vec3 b = road.points[s + 1];
            const glm::vec2 m{(a.x + b.x) / 2.0f, (a.z + b.z) / 2.0f};
            const glm::vec2 d{b.x - a.x, b.z - a.z};
            const glm::vec2 u = d / glm::length(d);
            if (!(std::isfinite(u.x) && std::isfinite(u.y))) continue;  // never marked
            for (const Road* street : streets) {
                if (street->points.size() < 2) continue;
                const float len = total_length(*street);
                const glm::vec3 f = street->points.front();
                if (glm::length(m - glm::vec2{f.x, f.z}) > len + 10.0f) continue;
                const RoadDistance near = road_nearest(*street, m.x, m.y);
                if (!(near.d <= 1.2f && near.s >= 0.5f && near.s <= len - 0.5f)) continue;
                const glm::vec3 dir3 = road_point_at(*street, near.s).direction;
                glm::vec2 dir = glm::vec2{dir3.x, dir3.z} / glm::length(glm::vec2{dir3.x, dir3.z});
                if (!(std::isfinite(dir.x) && std::isfinite(dir.y))) dir = glm::vec2{0.0f};
                if (std::fabs(u.x * dir.x + u.y * dir.y) > 0.95f) {
                    marked.insert({i, s});
                    break;
                }
            }
        }
    }
    layout.marked_segments = std::move(marked);
    eng::log_info("Main roads down main streets: {} segments", layout.marked_segments.size());
}

// --- pavement backfill --------------------------------------------------------

namespace {

// Ceiling and floor candidates of a street (or round place) at one swept cell.
void backfill_cell(const SweptCell& cell, float l, float reach, const std::vector<float>& heights,
                   std::vector<float>& ceiling, std::vector<float>& floor) {
    const float y = cell.height;
    const float top = y + 0.19f;
    const float dist = cell.distance;
    const float ramp = (y - 0.06f) + ((top - 0.04f) - (y - 0.06f)) * std::clamp((dist - l - 0.6f) / 1.4f, 0.0f, 1.0f);
    const float cap = dist < l + 0.6f ? y - 0.06f : dist < l + 3.2f ? ramp : inf;
    ceiling[cell.index] = std::min(ceiling[cell.index], cap);
    if (cell.end_cap || dist < l + 0.6f) return;
    const float h = heights[cell.index];
    if (!(h >= 0.3f)) return;
    float candidate = -inf;
    if (dist < l + 3.2f) {
        if (h < ramp) candidate = ramp;
    } else if (h < top - 0.8f) {
        // A bank falling 1 m per 1.5 m from 0.6 m behind the pavement.
        const float target = top - 0.015f - std::max(dist - l - 3.8f, 0.0f) / 1.5f;
        if (h < target) candidate = target;
    } else {
        const float target = top - 0.015f;
        if (h < target) {
            const float w = dist <= l + 4.4f ? 1.0f : smooth((reach - dist) / (reach - l - 4.4f));
            candidate = h + w * (target - h);
        }
    }
    floor[cell.index] = std::max(floor[cell.index], candidate);
}

using BucketKey = std::pair<std::int32_t, std::int32_t>;

std::int32_t bucket_of(float v) { return eng::saturating_cast<std::int32_t>(std::floor(v / 32.0f)); }

}  // namespace

void backfill_pavements(IslandLayout& layout) {
    const std::size_t cells = layout.grid_width * layout.grid_rows;
    if (layout.heights.size() < cells) return;
    std::vector<float> ceiling(cells, inf);
    std::vector<float> floor(cells, -inf);

    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const Road& road = layout.roads[i];
        const std::size_t n = road.points.size();
        if (n < 2) continue;
        const float l = road.half_width;
        const bool street = is_street(road);
        const float reach = street ? l + 3.2f + 4.0f : l + 3.0f;
        for (std::size_t s = 0; s + 1 < n; ++s) {
            if (!street && layout.marked_segments.count({i, s})) continue;
            sweep_segment(layout, road.points[s], road.points[s + 1], reach, s == 0, s + 2 == n,
                          [&](const SweptCell& cell) {
                              if (!(cell.distance <= reach)) return;
                              if (!street) {
                                  ceiling[cell.index] = -inf;
                                  return;
                              }
                              backfill_cell(cell, l, reach, layout.heights, ceiling, floor);
                          });
        }
    }
    for (const RoundPlace& rp : layout.round_places) {
        const float reach = rp.radius + 7.2f;
        sweep_disc(layout, rp.centre, reach, [&](const SweptCell& cell) {
            if (!(cell.distance <= reach)) return;
            backfill_cell(cell, rp.radius, reach, layout.heights, ceiling, floor);
        });
    }

    std::map<BucketKey, std::vector<std::size_t>> buckets;
    for (std::size_t k = 0; k < layout.lots.size(); ++k) {
        const Lot& lot = layout.lots[k];
        const float b = glm::length(lot.size) / 2.0f + 1.0f;
        const std::int32_t x0 = bucket_of(lot.centre.x - b), x1 = bucket_of(lot.centre.x + b);
        const std::int32_t z0 = bucket_of(lot.centre.y - b), z1 = bucket_of(lot.centre.y + b);
        // Lots are tens of metres across; a wild one must not make a huge loop.
        if (static_cast<std::int64_t>(x1) - x0 > 64 || static_cast<std::int64_t>(z1) - z0 > 64) continue;
        for (std::int32_t bx = x0; bx <= x1; ++bx)
            for (std::int32_t bz = z0; bz <= z1; ++bz) buckets[{bx, bz}].push_back(k);
    }
    const auto in_a_lot = [&](float x, float z) {
        const auto it = buckets.find({bucket_of(x), bucket_of(z)});
        if (it == buckets.end()) return false;
        for (const std::size_t k : it->second) {
            const Lot& lot = layout.lots[k];
            const float c = std::cos(lot.angle);
            const float s = std::sin(lot.angle);
            const float dx = x - lot.centre.x;
            const float dz = z - lot.centre.y;
            if (std::fabs(dx * c + dz * s) < lot.size.x / 2.0f + 0.8f &&
                std::fabs(dz * c - dx * s) < lot.size.y / 2.0f + 0.8f)
                return true;
        }
        return false;
    };

    std::size_t count = 0;
    for (std::size_t r = 0; r < layout.grid_rows; ++r) {
        for (std::size_t c = 0; c < layout.grid_width; ++c) {
            const std::size_t i = r * layout.grid_width + c;
            const float v = std::min(floor[i], ceiling[i]);
            float& h = layout.heights[i];
            if (!(v > h + 0.005f)) continue;
            if (in_a_lot(cell_centre(c), cell_centre(r))) continue;
            h = v;
            ++count;
        }
    }
    eng::log_info("Brought the ground up behind the pavements: {} samples", count);
}

// --- embankments ----------------------------------------------------------------

void raise_embankments(IslandLayout& layout) {
    const std::size_t cells = layout.grid_width * layout.grid_rows;
    if (layout.heights.size() < cells) return;
    // Only cells that some bank reaches can be raised, so the near-road
    // record is kept beside the bank rather than over the whole grid.
    struct Bank {
        float fill = -inf;
        std::uint64_t road = no_road;
        std::uint64_t near_road = no_road;
        float near_height = inf;
        float near_distance = far_away;
    };
    struct Nearest {
        float distance;
        float fill;
        bool skip;
    };
    CellMap<Bank> bank(cells);
    CellMap<Nearest> nearest(cells);

    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const Road& road = layout.roads[i];
        if (road.has_pavement != 0) continue;
        const float l = road.half_width;
        const float reach = l + 1.0f + 3.3f;
        const std::size_t n = road.points.size();
        nearest.clear();
        for (std::size_t s = 0; s + 1 < n; ++s) {
            const glm::vec3 a = road.points[s];
            const glm::vec3 b = road.points[s + 1];
            const float mx = (a.x + b.x) / 2.0f;
            const float mz = (a.z + b.z) / 2.0f;
            const float ym = (a.y + b.y) / 2.0f;
            const float ground = height_at(layout, mx, mz);
            // Bridges and roads over water get no bank.
            const bool skip = segment_in_tunnel(layout, a, b) || ym - ground > 2.2f || ground < 0.8f;
            sweep_segment(layout, a, b, reach, s == 0, s + 2 == n, [&](const SweptCell& cell) {
                if (!(cell.distance <= reach) || cell.end_cap) return;
                Nearest& e = nearest.at(cell.index, Nearest{inf, 0.0f, false});
                if (cell.distance < e.distance) e = Nearest{cell.distance, cell.height - 0.06f, skip};
            });
        }
        for (std::size_t k = 0; k < nearest.size(); ++k) {
            const Nearest& e = nearest.entry(k);
            if (e.skip) continue;
            const std::size_t idx = nearest.cell(k);
            const float h = layout.heights[idx];
            const float fill = e.fill - std::max(e.distance - l - 1.0f, 0.0f) / 1.5f;
            const float w = smooth((reach - e.distance) / 1.5f);
            const float value = h + w * (fill - h);
            Bank& cell = bank.at(idx, Bank{});
            if (value > cell.fill) {
                cell.fill = value;
                cell.road = i;
            }
        }
    }

    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const Road& road = layout.roads[i];
        const float reach = road.half_width + 2.5f;
        sweep_road(layout, road, reach, [&](const SweptCell& cell) {
            if (!(cell.distance < reach)) return;
            Bank* e = bank.find(cell.index);
            if (e && cell.distance < e->near_distance) {
                e->near_road = i;
                e->near_height = cell.height - 0.06f;
                e->near_distance = cell.distance;
            }
        });
    }

    std::size_t count = 0;
    for (std::size_t k = 0; k < bank.size(); ++k) {
        const Bank& e = bank.entry(k);
        float v = e.fill;
        // A bank never rises above a road that runs nearer to the cell.
        if (e.near_road != no_road && e.near_road != e.road) v = std::min(v, e.near_height);
        float& h = layout.heights[bank.cell(k)];
        if (h > -0.5f && v > h + 0.02f) {
            h = v;
            ++count;
        }
    }
    eng::log_info("Embankments under the roads: {} samples raised", count);
}

// --- cuttings ----------------------------------------------------------------------

void clear_ground_off_roads(IslandLayout& layout) {
    const std::size_t cells = layout.grid_width * layout.grid_rows;
    if (layout.heights.size() < cells) return;
    std::vector<std::uint8_t> street_mask(cells, 0);
    for (const Road& road : layout.roads) {
        if (!is_street(road)) continue;
        const float reach = road.half_width + 4.0f;
        sweep_road(layout, road, reach, [&](const SweptCell& cell) {
            if (cell.distance < reach) street_mask[cell.index] = 1;
        });
    }

    struct Cut {
        float distance;
        float target;
        float weight;
        float cap;
    };
    CellMap<Cut> cut(cells);
    std::size_t count = 0;
    for (const Road& road : layout.roads) {
        const float l = road.half_width;
        const std::size_t n = road.points.size();
        cut.clear();
        for (std::size_t s = 0; s + 1 < n; ++s) {
            const glm::vec3 a = road.points[s];
            const glm::vec3 b = road.points[s + 1];
            if (segment_in_tunnel(layout, a, b)) continue;
            const glm::vec2 m{(a.x + b.x) / 2.0f, (a.z + b.z) / 2.0f};
            bool hard = is_street(road);
            for (const Tunnel& t : layout.tunnels)
                if (glm::length(glm::vec2{t.start.x, t.start.z} - m) < 40.0f ||
                    glm::length(glm::vec2{t.end.x, t.end.z} - m) < 40.0f)
                    hard = true;
            const float reach = hard ? l + 0.5f : l + 1.2f + 2.0f + 4.0f;
            const glm::vec2 d{b.x - a.x, b.z - a.z};
            const float d2 = std::max(d.x * d.x + d.y * d.y, 1e-6f);
            sweep_segment(layout, a, b, reach, s == 0, s + 2 == n, [&](const SweptCell& cell) {
                if (!(cell.distance <= reach) || cell.end_cap) return;
                if (cell.distance > l + 0.5f && street_mask[cell.index]) return;
                const float ys = cell.height - 0.06f;
                float target = ys;
                float weight = 1.0f;
                if (!hard) {
                    target = ys + std::max(cell.distance - l - 1.2f, 0.0f) / 1.2f;
                    weight = smooth((reach - cell.distance) / 4.0f);
                }
                Cut& e = cut.at(cell.index, Cut{inf, 0.0f, 0.0f, inf});
                if (cell.distance < e.distance) {
                    e.distance = cell.distance;
                    e.target = target;
                    e.weight = weight;
                }
                if (cell.distance <= l + 0.5f) {
                    const float tu = ((cell.x - a.x) * d.x + (cell.z - a.z) * d.y) / d2;
                    // The ground under the carriageway goes to the lowest surface covering it.
                    if (tu >= -0.05f && tu <= 1.05f) e.cap = std::min(e.cap, ys);
                }
            });
        }
        for (std::size_t k = 0; k < cut.size(); ++k) {
            const std::size_t idx = cut.cell(k);
            const Cut& e = cut.entry(k);
            float use = e.target;
            float weight = e.weight;
            if (e.target > e.cap) {
                use = e.cap;
                weight = 1.0f;
            }
            float& h = layout.heights[idx];
            if (h > use + 0.02f) {
                h = h - weight * (h - use);
                ++count;
            }
        }
    }
    if (count != 0) eng::log_info("Cleared the ground off the roads: {} samples lowered", count);
}

// --- town paint -----------------------------------------------------------------------

void tidy_town_paint(IslandLayout& layout) {
    const std::size_t cells = layout.grid_width * layout.grid_rows;
    if (layout.ground_kinds.size() < cells) return;
    std::vector<std::uint8_t> keep(cells, 0);
    for (const Road& road : layout.roads) {
        const float reach = road.half_width + (is_street(road) ? 4.7f : 2.0f);
        sweep_road(layout, road, reach, [&](const SweptCell& cell) {
            if (cell.distance < reach) keep[cell.index] = 1;
        });
    }
    for (const RoundPlace& rp : layout.round_places) {
        const float reach = rp.radius + 3.2f + 1.5f;
        sweep_disc(layout, rp.centre, reach, [&](const SweptCell& cell) {
            if (cell.distance < reach) keep[cell.index] = 1;
        });
    }

    std::size_t count = 0;
    for (const Town& town : layout.towns) {
        if (town.kind == TownKind::Factory) continue;  // the factory district is paved through
        const bool north = town.centre.x > 3072.0f && town.centre.x <= 5120.0f;
        const GroundKind back = north ? GroundKind::Snow : town.culture == 6 ? GroundKind::Dirt : GroundKind::Grass;
        const float reach = town.radius + 4.0f;
        const CellBox box = cell_box(grid_size(layout), town.centre - town.radius - 4.0f,
                                     town.centre + town.radius + 4.0f);
        for_each_cell(box, [&](std::size_t c, std::size_t r) {
            const std::size_t i = r * layout.grid_width + c;
            const float d = glm::length(glm::vec2{cell_centre(c), cell_centre(r)} - town.centre);
            if (!(d <= reach) || keep[i] || layout.ground_kinds[i] != GroundKind::TownPaint) return;
            if (town.kind == TownKind::Capital && d < town.radius / 4.0f) return;  // the capital's square stays
            layout.ground_kinds[i] = back;
            ++count;
        });
    }
    eng::log_info("Town paint tidied: {} samples back to the ground round them", count);
}

// --- occupancy -------------------------------------------------------------------------

void rebuild_occupancy(IslandLayout& layout) {
    std::vector<std::uint8_t> grid(layout.grid_width * layout.grid_rows, 0);
    for (const Road& road : layout.roads) {
        const float reach = road.half_width + 1.0f;
        sweep_road(layout, road, reach, [&](const SweptCell& cell) {
            if (cell.distance < reach) grid[cell.index] = 1;
        });
    }
    for (const RoundPlace& rp : layout.round_places) {
        const float reach = rp.radius + 1.0f;
        sweep_disc(layout, rp.centre, reach, [&](const SweptCell& cell) {
            if (cell.distance < reach) grid[cell.index] = 1;
        });
    }
    layout.occupancy = std::move(grid);
}

// --- crossed lots ------------------------------------------------------------------------

bool lot_row_near_road(const Lot& lot, const Road& road, std::size_t row) {
    const float a = static_cast<float>(row);
    for (int i = 0; i <= 6; ++i) {
        const float u = a * lot.size.x / 6.0f - lot.size.x / 2.0f;
        const float v = static_cast<float>(i) * lot.size.y / 6.0f - lot.size.y / 2.0f;
        const glm::vec2 p = lot_sample(lot, u, v);
        if (road_nearest(road, p.x, p.y).d < 1.0f) return true;
    }
    return false;
}

bool lot_crossed_by_road(const Lot& lot, const std::vector<const Road*>& main_roads) {
    for (const Road* road : main_roads) {
        const float coarse = road_nearest(*road, lot.centre.x, lot.centre.y).d;
        if (!(coarse <= road->half_width + glm::length(lot.size) / 2.0f)) continue;
        for (std::size_t a = 0; a <= 6; ++a)
            if (lot_row_near_road(lot, *road, a)) return true;
    }
    return false;
}

void give_up_crossed_lots(IslandLayout& layout) {
    std::vector<const Road*> main_roads;
    for (const Road& r : layout.roads)
        if (r.has_pavement == 0) main_roads.push_back(&r);
    std::vector<std::uint8_t> flags(layout.lots.size(), 0);
    std::size_t flagged = 0;
    if (!main_roads.empty())
        for (std::size_t k = 0; k < layout.lots.size(); ++k)
            if (lot_crossed_by_road(layout.lots[k], main_roads)) {
                flags[k] = 1;
                ++flagged;
            }
    if (flagged == 0) return;

    for (std::size_t k = 0; k < layout.lots.size() && eng::log_debug_enabled(); ++k) {
        if (!flags[k]) continue;
        const Lot& lot = layout.lots[k];
        float nearest = far_away;
        for (const Road* road : main_roads)
            for (int f = 0; f <= 12; ++f)
                for (int g = 0; g <= 12; ++g) {
                    const glm::vec2 p = lot_sample(lot, static_cast<float>(f) * lot.size.x / 12.0f - lot.size.x / 2.0f,
                                                   static_cast<float>(g) * lot.size.y / 12.0f - lot.size.y / 2.0f);
                    nearest = std::min(nearest, road_nearest(*road, p.x, p.y).d);
                }
        eng::log_debug("[lots] gave up a {} lot at ({}, {}) ({}, {}), {:.1f} m from a road's middle",
                       building_name(lot.kind), lot.centre.x, lot.centre.y, lot.size.x, lot.size.y, nearest);
    }

    std::size_t island_dropped = 0;
    std::vector<Lot> kept;
    kept.reserve(layout.lots.size() - flagged);
    for (std::size_t k = 0; k < layout.lots.size(); ++k) {
        if (flags[k]) {
            if (k < layout.island_lot_count) ++island_dropped;
        } else {
            kept.push_back(layout.lots[k]);
        }
    }
    layout.lots = std::move(kept);
    layout.island_lot_count -= std::min(island_dropped, layout.island_lot_count);
    eng::log_info("Gave up {} building lots a road ran through", flagged);
}

}  // namespace worldgen
