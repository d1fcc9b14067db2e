// The north's three villages: placed along the valley, levelled, linked,
// given streets, lots and paved street bands.
#include "worldgen/north_build.h"
#include "worldgen/queries.h"

#include <cmath>
#include <numbers>

namespace north {
namespace {

using worldgen::smooth;

glm::vec2 north_villages_cell_point(std::size_t c, std::size_t r) { return {worldgen::cell_centre(c), worldgen::cell_centre(r)}; }

bool allowed(float z, float radius, std::uint32_t seed, const std::vector<worldgen::Town>& placed) {
    if (!(std::fabs(z) < 800.0f - radius) || !(std::fabs(z - lake_z) > 170.0f + radius + 30.0f)) return false;
    const glm::vec2 c{valley_x(seed, z), z};
    for (const worldgen::Town& v : placed)
        if (!(glm::length(c - v.centre) > v.radius + radius + 160.0f)) return false;
    return true;
}

// The villages' one generator; only the lots draw from it.
SplitMix64 lot_stream(std::uint64_t world_seed) {
    constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15ull;
    return SplitMix64{(((world_seed ^ 0x5B0ull) * 0x2545F4914F6CDD1Dull) ^ 0x9E3779BD2CCE281Aull) + gamma};
}

glm::vec2 rotated(float th, float u, float v) {
    const float c = std::cos(th);
    const float s = std::sin(th);
    return {u * c - v * s, u * s + v * c};
}

bool clear_of_roads(const NorthBuild& b, const worldgen::Lot& lot) {
    const float reach = 0.5f * std::sqrt(lot.size.x * lot.size.x + lot.size.y * lot.size.y) + 4.0f;
    for (const worldgen::Road& road : b.roads)
        if (worldgen::road_nearest(road, lot.centre.x, lot.centre.y).d < road.half_width + reach) return false;
    return true;
}

}  // namespace

std::vector<float> village_candidates() {
    std::vector<float> out;
    for (int k = 0; k <= 76; ++k) out.push_back(static_cast<float>(k * 20 - 760));
    return out;
}

float village_score(std::size_t row, float z, std::uint32_t seed, float channel_z,
                    const std::vector<worldgen::Town>& placed) {
    const glm::vec2 c{valley_x(seed, z), z};
    if (row == 0 || placed.empty()) return std::fabs(z - channel_z);
    if (row == 1) {
        const float clear = 170.0f + NORTH_TOWNS[1].radius + 30.0f;
        return 0.1f * glm::length(c - placed.front().centre) + std::fabs(std::fabs(z - lake_z) - clear);
    }
    float nearest = std::numeric_limits<float>::max();
    for (const worldgen::Town& v : placed) nearest = std::min(nearest, glm::length(c - v.centre));
    return -nearest;
}

std::optional<float> best_village_z(std::size_t row, std::uint32_t seed, float channel_z,
                                    const std::vector<worldgen::Town>& placed) {
    std::optional<float> best;
    float best_score = 0.0f;
    for (const float z : village_candidates()) {
        if (!allowed(z, NORTH_TOWNS[row].radius, seed, placed)) continue;
        const float s = village_score(row, z, seed, channel_z, placed);
        if (!best || s < best_score) {
            best = z;
            best_score = s;
        }
    }
    return best;
}

void place_villages(NorthBuild& b) {
    const std::uint32_t seed = b.seed();
    const float channel_z = b.portal.z + 160.0f;
    for (std::size_t row = 0; row < NORTH_TOWNS.size(); ++row) {
        const std::optional<float> z = best_village_z(row, seed, channel_z, b.villages);
        if (!z) continue;
        const VillageRow& t = NORTH_TOWNS[row];
        worldgen::Town v;
        v.name = std::string(t.name);
        v.centre = {valley_x(seed, *z), *z};
        v.radius = t.radius;
        float height = 0.0f;
        for (int i = 0; i < 9; ++i) {
            glm::vec2 p = v.centre;
            if (i > 0) {
                const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 9.0f;
                p += 0.4f * t.radius * glm::vec2{std::cos(a), std::sin(a)};
            }
            height += worldgen::height_at(b.layout, p.x, p.y) / 9.0f;
        }
        v.base_height = height;
        v.angle = -std::atan((valley_edge(seed, *z + 10.0f) - valley_edge(seed, *z - 10.0f)) / 20.0f);
        v.kind = t.kind;
        v.culture = nordic_culture;
        v.ground_style = worldgen::GroundStyle::Snow;
        b.villages.push_back(std::move(v));
    }
}

void flatten_villages(NorthBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    for (const worldgen::Town& v : b.villages) {
        const float reach = v.radius + 60.0f;
        worldgen::for_each_cell(rounded_box(layout, v.centre, v.centre, reach, first_column),
                                [&](std::size_t c, std::size_t r) {
                                    const float w = smooth((reach - glm::length(north_villages_cell_point(c, r) - v.centre)) / 60.0f);
                                    if (!(w > 0.0f)) return;
                                    float& h = layout.heights[r * layout.grid_width + c];
                                    h = h + w * (v.base_height - h);
                                });
    }
}

void link_villages(NorthBuild& b) {
    const worldgen::Router router = mainland::region_router(b.grid, b.circles);
    for (std::size_t i = 1; i < b.villages.size(); ++i) {
        std::size_t j = 0;
        if (i > 1) {
            float nearest = std::numeric_limits<float>::max();
            for (std::size_t k = 0; k < i; ++k) {
                const float d = glm::length(b.villages[k].centre - b.villages[i].centre);
                if (d < nearest) {
                    nearest = d;
                    j = k;
                }
            }
        }
        const worldgen::Town& from = b.villages[j];
        const worldgen::Town& to = b.villages[i];
        const mainland::Route points =
            b.exits_fresh() ? worldgen::link_towns(from, to, router)
                            : mainland::find_road_path(b.grid, from.centre, to.centre, 400.0f,
                                                       circles_clear_of(b.circles, from.centre, to.centre));
        mainland::build_road(b.roads, points, b.layout, 5.0f, static_cast<std::int64_t>(b.base + j),
                             static_cast<std::int64_t>(b.base + i), 0, 0);
    }
    for (std::size_t k = 0; k < b.villages.size(); ++k) {
        std::vector<worldgen::Road> streets = mainland::town_streets(b.villages[k], b.base + k);
        b.streets.insert(b.streets.end(), std::make_move_iterator(streets.begin()),
                         std::make_move_iterator(streets.end()));
    }
}

void lay_out_village_lots(NorthBuild& b) {
    SplitMix64 stream = lot_stream(b.layout.seed);
    worldgen::IslandLayout& layout = b.layout;
    for (std::size_t k = 0; k < b.villages.size(); ++k) {
        const worldgen::Town& v = b.villages[k];
        const bool hytte = v.name == "Hytte Heights";
        const float p = hytte ? 0.7f : 0.85f;
        const glm::vec2 size = hytte ? glm::vec2{7.0f, 6.0f} : glm::vec2{14.4f, 14.4f};
        const auto n = static_cast<int>(std::ceil(v.radius / 52.0f));
        int shops = 0;
        bool central = v.kind == worldgen::TownKind::Town;
        const auto lot = [&](glm::vec2 centre, glm::vec2 s, worldgen::BuildingKind kind) {
            return worldgen::Lot{centre, s, static_cast<std::int64_t>(b.base + k), v.angle, kind};
        };
        for (int i = -n - 1; i <= n; ++i)
            for (int j = -n - 1; j <= n; ++j) {
                const glm::vec2 block = v.centre + rotated(v.angle, (static_cast<float>(i) + 0.5f) * 52.0f,
                                                           (static_cast<float>(j) + 0.5f) * 52.0f);
                const float d = glm::length(block - v.centre);
                if (d > v.radius - 12.0f) continue;
                std::vector<worldgen::Lot> lots;
                if (central && d < 0.6f * v.radius) {
                    lots.push_back(lot(block, {18.0f, 32.0f}, worldgen::BuildingKind::TownHall));
                    central = false;
                } else {
                    for (const glm::vec2 q : {glm::vec2{-1, -1}, glm::vec2{1, -1}, glm::vec2{-1, 1}, glm::vec2{1, 1}}) {
                        if (!(stream.next_unit() < p)) continue;
                        worldgen::Lot l = lot(block + rotated(v.angle, 10.0f * q.x, 10.0f * q.y), size,
                                              worldgen::BuildingKind::House);
                        if (shops < 4 && !hytte && stream.next_unit() < 0.3f) {
                            l.kind = worldgen::BuildingKind::Shop;
                            ++shops;
                        }
                        lots.push_back(l);
                    }
                }
                for (const worldgen::Lot& l : lots)
                    if (clear_of_roads(b, l)) layout.lots.push_back(l);
            }
    }
    // Level ground under each lot, except where a road holds it.
    for (std::size_t i = b.first_lot; i < layout.lots.size(); ++i) {
        const worldgen::Lot& l = layout.lots[i];
        const float level = b.villages[static_cast<std::size_t>(l.town) - b.base].base_height;
        const float r = 0.5f * std::sqrt(l.size.x * l.size.x + l.size.y * l.size.y) + 3.0f;
        worldgen::for_each_cell(truncated_box(layout, l.centre, l.centre, r + 8.0f, first_column),
                                [&](std::size_t c, std::size_t row) {
                                    const float f = smooth((r + 8.0f - glm::length(north_villages_cell_point(c, row) - l.centre)) / 8.0f);
                                    const float w = f * (1.0f - b.ground.weight_at(c, row));
                                    const bool surface = b.ground.holds(c, row) && b.ground.surface[b.ground.at(c, row)];
                                    if (!(w > 0.0f) || surface) return;
                                    float& h = layout.heights[row * layout.grid_width + c];
                                    h = h + w * (level - h);
                                });
    }
}

void pave_villages(NorthBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    for (const worldgen::Town& v : b.villages) {
        const float ca = std::cos(v.angle);
        const float sa = std::sin(v.angle);
        worldgen::for_each_cell(truncated_box(layout, v.centre, v.centre, v.radius, first_column),
                                [&](std::size_t c, std::size_t r) {
                                    const glm::vec2 d = north_villages_cell_point(c, r) - v.centre;
                                    const float dist = glm::length(d);
                                    worldgen::GroundKind& kind = layout.ground_kinds[r * layout.grid_width + c];
                                    if (!(dist < v.radius - 2.0f) || kind == worldgen::GroundKind::Road) return;
                                    const float u = d.x * ca + d.y * sa;
                                    const float w = d.y * ca - d.x * sa;
                                    const float m = std::min(std::fabs(u - 52.0f * std::round(u / 52.0f)),
                                                             std::fabs(w - 52.0f * std::round(w / 52.0f)));
                                    kind = dist < v.radius - 6.5f && m < 7.0f ? worldgen::GroundKind::TownPaint
                                                                              : worldgen::GroundKind::Snow;
                                });
    }
}

}  // namespace north
