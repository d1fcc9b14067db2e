// Building lots: every town's blocks between its streets cut into lots by the
// town's kind, a roadside gas station, the airport's hangar, and the ground
// under each lot levelled to its town.
#include "worldgen/geometry.h"
#include "worldgen/island_state.h"
#include "worldgen/queries.h"

#include <cmath>

namespace worldgen {
namespace {

struct TownFlags {
    bool supermarket = false;
    bool town_hall = false;
    bool gas_station = false;
};

struct Frame {
    glm::vec2 centre;
    float c, s;
    glm::vec2 along(float a, float b) const { return centre + a * glm::vec2{c, s} + b * glm::vec2{-s, c}; }
};

bool in_park(glm::vec2 park, const Frame& f, glm::vec2 p) {
    const glm::vec2 w = p - park;
    return std::fabs(w.x * f.c + w.y * f.s) < 16.5f && std::fabs(w.y * f.c - w.x * f.s) < 16.5f;
}

void block_candidates(LayoutStream& stream, const Town& town, const Frame& f, glm::vec2 block, float wp,
                      TownFlags& flags, std::vector<Lot>& out) {
    const auto lot = [&](glm::vec2 centre, glm::vec2 size, BuildingKind kind) {
        out.push_back(Lot{centre, size, -1, town.angle, kind});
    };
    const auto quarters = [&](float presence, float side, auto&& pick) {
        static constexpr float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& q : offsets) {
            if (!(stream.next_unit() < presence)) continue;
            const glm::vec2 at = block + (q[0] * wp * 0.25f) * glm::vec2{f.c, f.s} +
                                 (q[1] * wp * 0.25f) * glm::vec2{-f.s, f.c};
            lot(at, glm::vec2{side * wp}, pick());
        }
    };

    switch (town.kind) {
        case TownKind::Factory: {
            const float u = stream.next_unit();
            lot(block, {0.85f * wp, 0.7f * wp}, u < 0.5f ? BuildingKind::Factory : BuildingKind::Warehouse);
            return;
        }
        case TownKind::Town:
        case TownKind::Village: {
            if (town.kind == TownKind::Town && !flags.supermarket && stream.next_unit() < 0.25f) {
                lot(block, {0.9f * wp, 0.7f * wp}, BuildingKind::Supermarket);
                flags.supermarket = true;
                return;
            }
            if (!flags.gas_station && stream.next_unit() < 0.25f) {
                lot(block, {0.8f * wp, 0.6f * wp}, BuildingKind::GasStation);
                flags.gas_station = true;
                return;
            }
            if (town.kind == TownKind::Village) {
                quarters(0.75f, 0.38f,
                         [&] { return stream.next_unit() < 0.2f ? BuildingKind::Barn : BuildingKind::House; });
            } else {
                quarters(0.75f, 0.38f, [&] {
                    if (stream.next_unit() < 0.3f) return BuildingKind::Apartment;
                    return stream.next_unit() < 0.3f ? BuildingKind::Shop : BuildingKind::House;
                });
            }
            return;
        }
        case TownKind::Capital: {
            const float rho = 1.0f - glm::length(block - f.centre) / town.radius;
            if (rho > 0.55f && stream.next_unit() < 0.8f) {
                const float w = stream.next_unit();
                const float v = stream.next_unit();
                lot(block, glm::vec2{(v * 0.19999999f + 0.6f) * wp},
                    w < 0.6f ? BuildingKind::Tower : BuildingKind::Office);
                return;
            }
            if (!flags.supermarket && stream.next_unit() < 0.3f) {
                lot(block, {0.9f * wp, 0.7f * wp}, BuildingKind::Supermarket);
                flags.supermarket = true;
                return;
            }
            if (rho > 0.3f && !flags.town_hall && stream.next_unit() < 0.3f) {
                lot(block, {0.8f * wp, 0.6f * wp}, BuildingKind::TownHall);
                flags.town_hall = true;
                return;
            }
            quarters(0.85f, 0.42f,
                     [&] { return stream.next_unit() < 0.5f ? BuildingKind::Apartment : BuildingKind::Shop; });
            return;
        }
        default: return;
    }
}

void town_lots(LayoutStream& stream, const IslandLayout& layout, std::size_t t, std::vector<Lot>& lots) {
    const Town& town = layout.towns[t];
    const Frame f{town.centre, std::cos(town.angle), std::sin(town.angle)};
    const glm::vec2 park = park_frame(town).centre;
    const float spacing = street_spacing(town.kind);
    const float wp = spacing - 12.0f;
    TownFlags flags;
    // Island towns need m of 4 at most; the bound only keeps a wild radius finite.
    const std::int64_t m =
        std::clamp<std::int64_t>(eng::saturating_cast<std::int64_t>(std::ceil(town.radius / spacing)), 0, 1024);
    std::vector<Lot> candidates;
    for (std::int64_t i = -m - 1; i <= m; ++i) {
        for (std::int64_t j = -m - 1; j <= m; ++j) {
            const glm::vec2 block = f.along((static_cast<float>(i) + 0.5f) * spacing,
                                            (static_cast<float>(j) + 0.5f) * spacing);
            if (glm::length(block - f.centre) > town.radius - 12.0f) continue;
            candidates.clear();
            block_candidates(stream, town, f, block, wp, flags, candidates);
            for (Lot& lot : candidates) {
                if (t == 0 && in_park(park, f, lot.centre)) {
                    // A later block may take it instead.
                    if (lot.kind == BuildingKind::Supermarket) flags.supermarket = false;
                    if (lot.kind == BuildingKind::TownHall) flags.town_hall = false;
                    continue;
                }
                const float half_diagonal = 0.5f * std::sqrt(lot.size.x * lot.size.x + lot.size.y * lot.size.y);
                bool clear = true;
                for (const Road& road : layout.roads) {
                    if (road.has_pavement != 0 || road.points.size() < 2) continue;
                    if (road.half_width + (half_diagonal + 4.0f) > road_nearest(road, lot.centre.x, lot.centre.y).d) {
                        clear = false;
                        break;
                    }
                }
                if (!clear) continue;
                lot.town = static_cast<std::int64_t>(t);
                lots.push_back(lot);
            }
        }
    }

    if (flags.gas_station || town.kind == TownKind::Factory) return;
    for (const Road& road : layout.roads) {
        if (road.has_pavement != 0) continue;
        if (road.from != static_cast<std::int64_t>(t) && road.to != static_cast<std::int64_t>(t)) continue;
        if (road.points.empty()) break;
        const float l = town.radius + 24.0f;
        const glm::vec3 first = road.points.front();
        const glm::vec3 last = road.points.back();
        const bool leaves_at_first = glm::length(glm::vec2{last.x, last.z} - town.centre) >
                                     glm::length(glm::vec2{first.x, first.z} - town.centre);
        const RoadPoint spot = road_point_at(road, leaves_at_first ? l : total_length(road) - l);
        const glm::vec2 n = unit_or(glm::vec2{-spot.direction.z, spot.direction.x}, glm::vec2{0.0f});
        lots.push_back(Lot{glm::vec2{spot.point.x, spot.point.z} + n * (road.half_width + 16.0f),
                           {26.0f, 18.0f},
                           static_cast<std::int64_t>(t),
                           std::atan2(-spot.direction.x, -spot.direction.z) + 1.5707964f,
                           BuildingKind::GasStation});
        break;
    }
}

void lay_foundations(const IslandBuild& b, IslandLayout& layout) {
    for (const Lot& lot : layout.lots) {
        const bool own_town = lot.town >= 0 && static_cast<std::uint64_t>(lot.town) < layout.towns.size();
        const float base = own_town ? layout.towns[static_cast<std::size_t>(lot.town)].base_height : b.airport.level;
        const float inner = 0.5f * std::sqrt(lot.size.x * lot.size.x + lot.size.y * lot.size.y) + 3.0f;
        const float outer = inner + 8.0f;
        for_each_cell(cell_box(island_grid, lot.centre - outer, lot.centre + outer), [&](std::size_t c, std::size_t r) {
                const std::size_t i = r * island_cells + c;
                const float d = glm::length(glm::vec2{cell_centre(c), cell_centre(r)} - lot.centre);
                // Full-strength road imprint keeps the road where it is.
                const float a = (1.0f - b.road_weight[i]) * smooth(outer, inner, d);
                if (a > 0.0f && layout.ground_kinds[i] != GroundKind::Road)
                    layout.heights[i] = layout.heights[i] + a * (base - layout.heights[i]);
        });
    }
}

}  // namespace

void lay_out_lots(IslandBuild& b, IslandLayout& layout) {
    for (std::size_t t = 0; t < layout.towns.size(); ++t) town_lots(b.stream, layout, t, layout.lots);

    const float cs = std::cos(b.airport.angle);
    const float sn = std::sin(b.airport.angle);
    const glm::vec2 hangar = b.airport.centre + 65.0f * glm::vec2{-sn, cs} - 120.0f * glm::vec2{cs, sn};
    layout.lots.push_back(Lot{hangar, {36.0f, 28.0f}, -1, std::atan2(sn, cs), BuildingKind::Hangar});

    if (b.road_weight.size() == layout.heights.size() && layout.ground_kinds.size() == layout.heights.size())
        lay_foundations(b, layout);
}

}  // namespace worldgen
