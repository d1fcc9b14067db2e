// The trees of the island, the north and the woods. Each grid cell has its own random
// stream of the world seed and its id, so the candidate tests run on any number of
// workers and the same world always grows the same trees.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "common/common.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "props/helpers.h"
#include "props/pieces.h"
#include "props/planting.h"
#include "props/play.h"
#include "worldgen/north.h"
#include "worldgen/power_routes.h"
#include "worldgen/pristine.h"
#include "worldgen/queries.h"
#include "worldgen/road_cells.h"
#include "worldgen/woods.h"

namespace props {
namespace {

constexpr std::uint32_t kIslandSide = 292, kNorthSide = 372, kWoodsSide = 341;
constexpr std::uint32_t kNorthIds = 3'000'000, kWoodsIds = 4'000'000;
// An old oak's scale, 0.95 plus up to 0.5, and the room it keeps from the road beyond its trunk.
constexpr float kOakScale = 0.95f, kOakScaleSpread = 0.5f, kOakRoadRoom = 1.2f;

std::uint64_t finalise(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A cell's own stream: draws numbered from 2, one number per draw taken.
struct CellDraws {
    std::uint64_t base;
    std::uint64_t k = 2;

    CellDraws(std::uint64_t seed, std::uint64_t salt, std::uint32_t id)
        : base((static_cast<std::uint64_t>(id) * 0x9E3779B9ull) ^ kGolden ^ ((seed ^ salt) * 0x2545F4914F6CDD1Dull)) {}
    std::uint64_t next() { return finalise(base + (k++) * kGolden); }
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    // Only ever asked with n > 0.
    std::uint64_t index(std::uint64_t n) { return next() % n; }
};

float trees_distance2d(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

glm::vec3 ground_perpendicular(const worldgen::IslandLayout& l, float x, float z) {
    return glm::normalize(glm::vec3(worldgen::height_at(l, x - 2.0f, z) - worldgen::height_at(l, x + 2.0f, z), 4.0f,
                                    worldgen::height_at(l, x, z - 2.0f) - worldgen::height_at(l, x, z + 2.0f)));
}

// Within 4 m of the height grid's borders.
bool at_edge(const worldgen::IslandLayout& l, float x, float z) {
    const float cols = static_cast<float>(l.grid_width);
    const float rows = static_cast<float>(l.grid_rows);
    return x <= -1020.0f || z <= -1020.0f || x >= -1024.0f + 2.0f * (cols - 1.0f) - 4.0f ||
           z >= -1024.0f + 2.0f * (rows - 1.0f) - 4.0f;
}

bool trees_near_town(const worldgen::IslandLayout& l, float x, float z, float margin) {
    for (const worldgen::Town& t : l.towns)
        if (trees_distance2d(x, z, t.centre.x, t.centre.y) < t.radius + margin) return true;
    return false;
}

// In a tunnel's corridor (with 5 % beyond either end) within its half width + 9 m.
bool over_tunnel(const worldgen::IslandLayout& l, float x, float z) {
    for (const worldgen::Tunnel& t : l.tunnels) {
        const float dx = t.end.x - t.start.x, dz = t.end.z - t.start.z;
        const float along = ((x - t.start.x) * dx + (z - t.start.z) * dz) / std::max(dx * dx + dz * dz, 0.0001f);
        if (!(along >= -0.05f && along <= 1.05f)) continue;
        const float c = std::clamp(along, 0.0f, 1.0f);
        if (trees_distance2d(x, z, t.start.x + c * dx, t.start.z + c * dz) < t.half_width + 9.0f) return true;
    }
    return false;
}

// In front of a footprint: 500 m along its axis and 260 m across, centred D / 2 + 105 m out.
bool before_footprint(const worldgen::IslandLayout& l, float x, float z) {
    for (const worldgen::Footprint& f : l.footprints) {
        const float ax = f.axis.x, az = f.axis.y;
        const float e = f.width / 2.0f + 105.0f;
        const float dx = x - (f.centre.x - az * e), dz = z - (f.centre.y + ax * e);
        if (std::fabs(ax * dx + az * dz) < 250.0f && std::fabs(ax * dz - az * dx) < 130.0f) return true;
    }
    return false;
}

// The variants of a species, by their index in tree_variants.
std::vector<std::uint32_t> variants_of(const std::vector<TreeVariant>& all, std::uint8_t species) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].species == species) out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

struct Prepared {
    const PlantInputs* in;
    std::uint64_t seed;
    std::uint32_t seed32;
    std::vector<std::uint32_t> by_species[10];
    std::optional<glm::vec2> ramp;  // the north ramp, kept clear when there are tunnels
    // The woods.
    worldgen::WoodsArea woods;
    std::vector<float> road_field;
    std::uint32_t woods_base = 0;
    std::optional<worldgen::RoadCells> road_cells;  // for the old oaks' room from the roads
};

Prepared prepare(const PlantInputs& in) {
    Prepared p{&in, in.layout->seed, static_cast<std::uint32_t>(in.layout->seed), {}, std::nullopt, {}, {}, 0,
               std::nullopt};
    for (std::uint8_t s = 0; s < 10; ++s) p.by_species[s] = variants_of(*in.variants, s);
    if (!in.layout->tunnels.empty()) p.ramp = north_ramp_spot(*in.layout);
    return p;
}

// Picks a variant of the species or none when it has none.
std::optional<std::uint32_t> pick_variant(const Prepared& p, std::uint8_t species, CellDraws& d) {
    const std::vector<std::uint32_t>& list = p.by_species[species];
    if (list.empty()) return std::nullopt;
    return list[d.index(list.size())];
}

std::optional<TreePlant> island_cell(const Prepared& p, std::uint32_t r, std::uint32_t c) {
    const worldgen::IslandLayout& l = *p.in->layout;
    const std::uint32_t id = r * kIslandSide + c;
    CellDraws d(p.seed, 0x7EE, id);
    const float x = -1024.0f + 7.0f * static_cast<float>(c) + 0.5f + 6.0f * d.unit();
    const float z = -1024.0f + 7.0f * static_cast<float>(r) + 0.5f + 6.0f * d.unit();
    const float h = worldgen::height_at(l, x, z);
    if (h < 1.2f || h > 150.0f || at_edge(l, x, z)) return std::nullopt;
    const float cf = worldgen::forest_mask_at(p.seed32, x, z);
    std::uint8_t species = 0;
    float chance = 0.0f;
    switch (worldgen::ground_kind_at(l, x, z)) {
        case worldgen::GroundKind::Grass:
            if (h > 70.0f) {
                species = 0;
            } else if (d.unit() < 0.25f) {
                species = 2;
            } else if (cf > 0.5f) {
                species = d.unit() < 0.5f ? 0 : 1;
            } else {
                species = 1;
            }
            chance = 0.85f * cf + 0.03f;
            break;
        case worldgen::GroundKind::Sand:
            species = 3;
            chance = h < 4.0f ? 0.04f : 0.0f;
            break;
        case worldgen::GroundKind::Rock:
            species = 4;
            chance = 0.03f * cf;
            break;
        case worldgen::GroundKind::Snow:
            species = 0;
            chance = 0.02f;
            break;
        case worldgen::GroundKind::Dirt:
            species = 4;
            chance = 0.01f;
            break;
        default: return std::nullopt;
    }
    if (!(chance > d.unit())) return std::nullopt;
    if (!worldgen::spot_is_open(l, x, z, 5.0f)) return std::nullopt;
    if (landmarks::inside_any_site(*p.in->sites, x, z)) return std::nullopt;
    if (p.in->spans && p.in->spans->near_span(x, z, 6.5f)) return std::nullopt;
    if (trees_near_town(l, x, z, 6.0f)) return std::nullopt;
    if (trees_distance2d(x, z, l.runway.centre.x, l.runway.centre.y) < 0.6f * l.runway.width) return std::nullopt;
    if (worldgen::in_any_footprint(l, x, z, 40.0f) || before_footprint(l, x, z)) return std::nullopt;
    for (const worldgen::Islet& islet : l.islets) {
        const float k = islet.kind == worldgen::IsletKind::Speedway ? 1.1f : 0.5f;
        if (trees_distance2d(x, z, islet.centre.x, islet.centre.y) < islet.radius * k) return std::nullopt;
    }
    const glm::vec3 n = ground_perpendicular(l, x, z);
    if (n.y < 0.72f) return std::nullopt;
    const std::optional<std::uint32_t> variant = pick_variant(p, species, d);
    if (!variant) return std::nullopt;
    TreePlant t;
    t.id = id;
    t.at = {x, h, z};
    t.normal = n;
    t.variant = *variant;
    t.scale = 0.75f + 0.6f * d.unit();
    t.yaw = kTau * d.unit();
    t.species = species;
    t.region = TreeRegion::Island;
    return t;
}

std::optional<TreePlant> north_cell(const Prepared& p, std::uint32_t r, std::uint32_t c) {
    const worldgen::IslandLayout& l = *p.in->layout;
    const std::uint32_t id = kNorthIds + r * kNorthSide + c;
    CellDraws d(p.seed, 0x5B0, id);
    const float x = 3072.0f + 5.5f * static_cast<float>(c) + 0.4f + 4.7f * d.unit();
    const float z = -1024.0f + 5.5f * static_cast<float>(r) + 0.4f + 4.7f * d.unit();
    if (at_edge(l, x, z)) return std::nullopt;
    const float cover = worldgen::snow_cover_at(p.seed32 ^ 0x5A04F12u, l, x, z);
    if (!(cover > d.unit())) return std::nullopt;
    if (!worldgen::spot_is_open(l, x, z, 5.5f)) return std::nullopt;
    if (landmarks::inside_any_site(*p.in->sites, x, z)) return std::nullopt;
    if (trees_near_town(l, x, z, 4.0f)) return std::nullopt;
    if (p.ramp && trees_distance2d(x, z, p.ramp->x, p.ramp->y) < 18.0f) return std::nullopt;
    if (over_tunnel(l, x, z) || north::on_ski_slope(x, z)) return std::nullopt;
    const glm::vec3 n = ground_perpendicular(l, x, z);
    if (n.y < 0.74f) return std::nullopt;
    const std::optional<std::uint32_t> variant = pick_variant(p, 7, d);
    if (!variant) return std::nullopt;
    TreePlant t;
    t.id = id;
    t.at = {x, worldgen::height_at(l, x, z), z};
    t.normal = n;
    t.variant = *variant;
    t.scale = 0.7f + 0.7f * d.unit();
    t.yaw = kTau * d.unit();
    t.species = 7;
    t.region = TreeRegion::North;
    return t;
}

float core_weight(const worldgen::WoodsArea& w, float x, float z) {
    const float e = glm::length(glm::vec2((x - w.centre.x) / w.radii.x, (z - w.centre.y) / w.radii.y));
    return smoothstep((e - 1.06f) / -0.16f);
}

float noise_at(float x, float z, float f, std::uint32_t s) { return noise2(x * f, z * f, s); }

std::optional<TreePlant> woods_cell(const Prepared& p, std::uint32_t r, std::uint32_t c) {
    const worldgen::IslandLayout& l = *p.in->layout;
    const std::uint32_t id = kWoodsIds + r * kWoodsSide + c;
    CellDraws d(p.seed, 0xA07, id);
    const float x = 5120.0f + 6.0f * static_cast<float>(c) + 0.4f + 5.2f * d.unit();
    const float z = -1024.0f + 6.0f * static_cast<float>(r) + 0.4f + 5.2f * d.unit();
    if (at_edge(l, x, z)) return std::nullopt;
    const worldgen::GroundKind kind = worldgen::ground_kind_at(l, x, z);
    if (kind == worldgen::GroundKind::Rock || kind == worldgen::GroundKind::Road ||
        kind == worldgen::GroundKind::TownPaint)
        return std::nullopt;
    const float kc = core_weight(p.woods, x, z);
    const float h = worldgen::height_at(l, x, z);
    const std::uint32_t base = p.woods_base;
    std::uint8_t species = 8;
    float chance = 0.0f;
    if (kc > 0.5f) {
        if (d.unit() < 0.27f) {
            species = 9;
            chance = 1.0f;
        } else {
            chance = 0.08f;
        }
    } else {
        const float hill =
            (noise_at(x, z, 0.006f, base + 32u) + 0.5f * noise_at(x, z, 0.012f, base + 1045u)) / 1.5f * 30.0f;
        const float dd = smoothstep(
            ((noise_at(x, z, 0.012f, base + 31u) + 0.5f * noise_at(x, z, 0.024f, base + 1044u)) / 1.5f + 0.3f) / 0.65f);
        const float hh = h - p.woods.level + hill;
        if (hh > 75.0f) {
            species = 0;
            chance = (0.4f * dd + 0.12f) * smoothstep((hh - 240.0f) / -60.0f);
        } else {
            chance = 0.36f * dd + 0.03f;
        }
    }
    const float a = d.unit();
    if (kc < 0.3f) {
        float bonus = 0.0f;
        if (species == 8 && a >= chance) bonus = 0.7f * smoothstep((p.road_field[r * kWoodsSide + c] - 15.0f) / -7.0f);
        if (a >= chance + bonus) return std::nullopt;
    } else if (a >= chance) {
        return std::nullopt;
    }
    if (!worldgen::spot_is_open(l, x, z, species == 9 ? 3.2f : 4.5f)) return std::nullopt;
    if (landmarks::inside_any_site(*p.in->sites, x, z) || trees_near_town(l, x, z, 6.0f)) return std::nullopt;
    if (p.in->woods_square && trees_distance2d(x, z, p.in->woods_square->x, p.in->woods_square->y) < 52.0f)
        return std::nullopt;
    if (p.in->woods_spot && trees_distance2d(x, z, p.in->woods_spot->x, p.in->woods_spot->y) < 24.0f) return std::nullopt;
    if (over_tunnel(l, x, z)) return std::nullopt;
    const glm::vec3 n = ground_perpendicular(l, x, z);
    if (n.y < 0.74f) return std::nullopt;
    const std::optional<std::uint32_t> variant = pick_variant(p, species, d);
    if (!variant) return std::nullopt;
    float scale = 0.0f;
    if (species == 9) {
        scale = kOakScale + kOakScaleSpread * d.unit();
        const float trunk = (*p.in->variants)[*variant].trunk_radius;
        if (worldgen::near_road(l, *p.road_cells, x, z, trunk * scale + kOakRoadRoom)) return std::nullopt;
    } else {
        scale = 0.75f + 0.55f * d.unit();
    }
    TreePlant t;
    t.id = id;
    t.at = {x, h, z};
    t.normal = n;
    t.variant = *variant;
    t.scale = scale;
    t.yaw = kTau * d.unit();
    t.core = kc;
    t.species = species;
    t.region = TreeRegion::Woods;
    t.along_road = a >= chance;
    return t;
}

using CellFn = std::optional<TreePlant> (*)(const Prepared&, std::uint32_t, std::uint32_t);

// Rows dealt round the workers, so that a costly band (the woods' core) is shared by them all;
// each row's trees kept apart and joined in row order.
std::vector<TreePlant> run_grid(const Prepared& p, std::uint32_t side, CellFn cell, std::size_t workers,
                                const char* name) {
    std::vector<std::vector<TreePlant>> rows(side);
    auto row = [&](std::size_t r) {
        for (std::uint32_t c = 0; c < side; ++c)
            if (auto t = cell(p, static_cast<std::uint32_t>(r), c)) rows[r].push_back(*t);
    };
    if (workers <= 1) {
        for (std::size_t r = 0; r < side; ++r) row(r);
    } else {
        eng::for_each_index(name, side, workers, row);
    }
    std::vector<TreePlant> out;
    for (std::vector<TreePlant>& trees : rows) out.insert(out.end(), trees.begin(), trees.end());
    return out;
}

bool woods_planted(const worldgen::IslandLayout& l) { return l.woods_area.has_value() && l.grid_width >= 3074; }

}  // namespace

SpanGrid::SpanGrid(const std::vector<std::vector<glm::vec3>>& runs) {
    for (const std::vector<glm::vec3>& run : runs)
        for (std::size_t i = 1; i < run.size(); ++i) {
            const glm::vec2 a{run[i - 1].x, run[i - 1].z}, b{run[i].x, run[i].z};
            const auto index = static_cast<std::uint32_t>(spans_.size());
            spans_.push_back({a, b});
            auto cell = [](float v) { return eng::saturating_cast<std::int64_t>(std::floor(v / 40.0f)); };
            const std::int64_t c0 = cell(std::min(a.x, b.x) - 10.0f), c1 = cell(std::max(a.x, b.x) + 10.0f);
            const std::int64_t r0 = cell(std::min(a.y, b.y) - 10.0f), r1 = cell(std::max(a.y, b.y) + 10.0f);
            for (std::int64_t r = r0; r <= r1; ++r)
                for (std::int64_t c = c0; c <= c1; ++c)
                    cells_.push_back({(static_cast<std::uint64_t>(r) << 32) ^ static_cast<std::uint32_t>(c), index});
        }
    std::sort(cells_.begin(), cells_.end());
}

bool SpanGrid::near_span(float x, float z, float distance) const {
    if (cells_.empty()) return false;
    const std::int64_t c = eng::saturating_cast<std::int64_t>(std::floor(x / 40.0f));
    const std::int64_t r = eng::saturating_cast<std::int64_t>(std::floor(z / 40.0f));
    const std::uint64_t key = (static_cast<std::uint64_t>(r) << 32) ^ static_cast<std::uint32_t>(c);
    auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(key, std::uint32_t{0}));
    for (; it != cells_.end() && it->first == key; ++it) {
        const Span& s = spans_[it->second];
        const glm::vec2 d = s.b - s.a;
        const float len2 = glm::dot(d, d);
        const glm::vec2 p{x, z};
        const float t = len2 > 0.0f ? std::clamp(glm::dot(p - s.a, d) / len2, 0.0f, 1.0f) : 0.0f;
        if (glm::length(p - (s.a + t * d)) < distance) return true;
    }
    return false;
}

std::vector<float> woods_road_field(const worldgen::IslandLayout& l) {
    std::vector<float> field(static_cast<std::size_t>(kWoodsSide) * kWoodsSide, std::numeric_limits<float>::max());
    if (!l.woods_area) return field;
    const worldgen::WoodsArea& w = *l.woods_area;
    for (const worldgen::Road& road : l.roads) {
        if (road.has_pavement != 0) continue;
        if (std::none_of(road.points.begin(), road.points.end(), [](glm::vec3 q) { return q.x > 5120.0f; })) continue;
        const float length = worldgen::total_length(road);
        for (float s = 0.0f; s < length; s += 3.0f) {
            const glm::vec3 q = worldgen::road_point_at(road, s).point;
            if (q.x <= 5120.0f || core_weight(w, q.x, q.z) > 0.3f) continue;
            const std::int64_t row = eng::saturating_cast<std::int64_t>(std::floor((q.z + 1024.0f) / 6.0f));
            const std::int64_t col = eng::saturating_cast<std::int64_t>(std::floor((q.x - 5120.0f) / 6.0f));
            const std::int64_t last = kWoodsSide - 1;
            const std::int64_t r_end = std::clamp<std::int64_t>(row + 3, 0, last);
            const std::int64_t c_end = std::clamp<std::int64_t>(col + 3, 0, last);
            for (std::int64_t rr = std::clamp<std::int64_t>(row - 3, 0, last); rr <= r_end; ++rr)
                for (std::int64_t cc = std::clamp<std::int64_t>(col - 3, 0, last); cc <= c_end; ++cc) {
                    const float cx = 5120.0f + 6.0f * static_cast<float>(cc) + 3.0f;
                    const float cz = -1024.0f + 6.0f * static_cast<float>(rr) + 3.0f;
                    float& v = field[static_cast<std::size_t>(rr * kWoodsSide + cc)];
                    v = std::min(v, trees_distance2d(cx, cz, q.x, q.z) - road.half_width);
                }
        }
    }
    return field;
}

std::optional<TreePlant> island_candidate(const PlantInputs& in, std::uint32_t row, std::uint32_t column) {
    return island_cell(prepare(in), row, column);
}

std::optional<TreePlant> north_candidate(const PlantInputs& in, std::uint32_t row, std::uint32_t column) {
    return north_cell(prepare(in), row, column);
}

TreePlan plan_trees(const PlantInputs& in, std::size_t workers) {
    Prepared p = prepare(in);
    const worldgen::IslandLayout& l = *in.layout;
    TreePlan plan;
    plan.island = run_grid(p, kIslandSide, island_cell, workers, "Island trees");
    if (l.grid_width >= 2050) plan.north = run_grid(p, kNorthSide, north_cell, workers, "North trees");
    if (woods_planted(l)) {
        plan.woods_ran = true;
        p.woods = *l.woods_area;
        p.road_field = woods_road_field(l);
        p.woods_base = p.seed32 ^ 0xA07u;
        float oak_reach = 0.0f;
        for (const std::uint32_t v : p.by_species[9])
            oak_reach =
                std::max(oak_reach, (*in.variants)[v].trunk_radius * (kOakScale + kOakScaleSpread) + kOakRoadRoom);
        p.road_cells.emplace(l.roads, oak_reach);
        plan.woods = run_grid(p, kWoodsSide, woods_cell, workers, "Woods trees");
    }
    return plan;
}

// Past this a tree is drawn with its variant's far mesh: there its halved crowns stray from the
// near ones by less than a FAST pixel but here and there. An old giant's crowns are wider.
constexpr float kTreeFarFrom = 100.0f;
constexpr float kGiantFarFrom = 250.0f;
constexpr float kTreeFarMargin = 8.0f;

eng::FarMesh tree_far_mesh(const TreeVariant& variant) {
    return {variant.far_mesh ? variant.far_mesh : variant.mesh, variant.species == 9 ? kGiantFarFrom : kTreeFarFrom,
            kTreeFarMargin};
}

namespace {

struct PassLook {
    float lean;
    float sink;
    float fade_begin, fade_end;
    bool declutter;
};

eng::VisibilityRange fading_out(float begin, float end) {
    eng::VisibilityRange range;
    range.start_begin = 0.0f;
    range.start_end = 0.0f;
    range.end_begin = begin;
    range.end_end = end;
    return range;
}

// Spawns one tree; the felled ones lie as logs 0.4 m up.
eng::Entity spawn_tree(eng::Commands& commands, const TreePlant& t, const PropAssets& assets, bool felled,
                       const PassLook& look) {
    const TreeVariant& v = assets.tree_variants[t.variant];
    glm::quat rotation;
    glm::vec3 at{t.at.x, t.at.y - look.sink, t.at.z};
    if (felled) {
        rotation = about_y(t.yaw) * about_x(1.5237f);
        at.y += 0.4f;
    } else {
        const glm::vec3 up = glm::normalize(look.lean * t.normal + (1.0f - look.lean) * glm::vec3(0.0f, 1.0f, 0.0f));
        rotation = shortest_arc({0.0f, 1.0f, 0.0f}, up) * about_y(t.yaw);
    }
    const bool giant = t.species == 9;
    const float wood = giant ? 400.0f : 30.0f * t.scale;
    eng::Collider trunk = eng::Collider::compound(
        {eng::ColliderPart{{0.0f, v.trunk_height / 2.0f, 0.0f}, kNoTurn,
                           eng::Collider::cylinder(v.trunk_radius, v.trunk_height)}});
    eng::EntityCommands e = commands.spawn(
        eng::Name{giant ? "Old oak" : "Tree"}, Tree{t.id, wood, t.scale, giant ? 12u : 4u, t.species, felled},
        eng::Mesh3d{v.mesh}, eng::MeshMaterial3d<wind::WindMaterial>{assets.tree_material},
        eng::Transform{at, rotation, glm::vec3(t.scale)}, fading_out(look.fade_begin, look.fade_end),
        TrunkBody{std::move(trunk), v.trunk_radius, v.trunk_height}, tree_far_mesh(v));
    if (look.declutter) e.insert(Declutter{});
    if (!felled && !giant) e.insert(common::Breakable{4.5f, 0.8f});
    return e.id();
}

}  // namespace

PlantCounts spawn_planted_trees(eng::Commands& commands, const TreePlan& plan, const PropAssets& assets,
                                TreeEdits& edits, eng::Assets<eng::Mesh>& meshes) {
    const std::vector<std::uint32_t> taken = edits.pending.value_or(std::vector<std::uint32_t>{});
    edits.pending.reset();
    edits.decor_removals.clear();
    for (const std::uint32_t id : taken)
        if (id >= 2'000'000 && id <= 2'999'999) edits.decor_removals.push_back(id);
    const std::unordered_set<std::uint32_t> felled(taken.begin(), taken.end());

    PlantCounts counts;
    auto plant = [&](const TreePlant& t, const PassLook& look) {
        const bool down = felled.contains(t.id);
        const eng::Entity e = spawn_tree(commands, t, assets, down, look);
        if (down) edits.felled.push_back(t.id);
        return std::pair{e, down};
    };
    for (const TreePlant& t : plan.island) {
        plant(t, {0.3f, 0.15f, 600.0f, 750.0f, true});
        ++counts.island;
    }
    for (const TreePlant& t : plan.north) {
        plant(t, {0.1f, 0.2f, 820.0f, 960.0f, false});
        ++counts.north;
    }
    if (plan.woods_ran) {
        std::vector<eng::Handle<eng::Mesh>> far;
        make_big_tree_meshes(0, 3, meshes, far);
        for (const TreePlant& t : plan.woods) {
            const bool core = t.core > 0.5f;
            const auto [e, down] = plant(t, {0.1f, 0.2f, core ? 430.0f : 900.0f, core ? 540.0f : 1050.0f, true});
            ++counts.woods;
            if (t.species == 9) ++counts.old_oaks;
            if (t.along_road) ++counts.along_roads;
            if (t.species != 9 || down || !core) continue;
            // The far stand-in takes over where the giant fades out.
            eng::VisibilityRange range = fading_out(900.0f, 1050.0f);
            range.start_begin = 430.0f;
            range.start_end = 540.0f;
            commands.spawn(eng::Mesh3d{far[t.id % 3]}, eng::MeshMaterial3d<wind::WindMaterial>{assets.tree_material},
                           eng::Transform{}, range, eng::NotShadowCaster{}, eng::ChildOf{e});
        }
    }
    return counts;
}

void wake_trunks_near(eng::Commands& commands, glm::vec3 focus,
                      eng::Query<eng::Entity, const TrunkBody&, const eng::Transform&, const eng::Collider*>& trunks) {
    const glm::vec2 at{focus.x, focus.z};
    trunks.each([&](eng::Entity e, const TrunkBody& trunk, const eng::Transform& t, const eng::Collider* body) {
        const glm::vec2 d = glm::vec2{t.translation.x, t.translation.z} - at;
        const float d2 = glm::dot(d, d);
        if (!body && d2 < kTrunkWakeRadius * kTrunkWakeRadius) {
            commands.entity(e).insert(eng::RigidBody::Static, trunk.collider, eng::CollisionLayers{1, kAllLayers});
        } else if (body && !(d2 <= kTrunkSleepRadius * kTrunkSleepRadius)) {
            // Back to the table the trunk was planted in, with room for every tree (see
            // wake_street_props_near): its pose goes with its body.
            commands.entity(e).remove<eng::RigidBody, eng::Collider, eng::CollisionLayers, eng::Position, eng::Rotation,
                                      eng::MassProperties>();
        }
    });
}

namespace {
constexpr std::size_t kTrunkCommandRoom = 16 << 10;
}  // namespace

void wake_near_trunks(eng::Res<eng::Time> time, eng::ResMut<TrunkWake> wake, eng::Commands commands,
                      std::optional<eng::Res<player::PlayerState>> player,
                      eng::Query<const eng::GlobalTransform&> places,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      eng::Query<eng::Entity, const TrunkBody&, const eng::Transform&, const eng::Collider*> trunks) {
    // Driving fast past a wood wakes and lets go dozens of trunks in one check.
    commands.reserve(kTrunkCommandRoom);
    wake->timer -= time->delta_secs();
    if (wake.read().timer > 0.0f) return;
    wake->timer = kTrunkCheckEvery;
    if (const std::optional<glm::vec3> focus = wake_focus(player, places, cameras))
        wake_trunks_near(commands, *focus, trunks);
}

namespace {

void stand_on_ground(TreePlan& plan, const worldgen::IslandLayout& layout) {
    for (std::vector<TreePlant>* trees : {&plan.island, &plan.north, &plan.woods})
        for (TreePlant& t : *trees) t.at.y = worldgen::height_at(layout, t.at.x, t.at.z);
}

}  // namespace

void plant_trees(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<worldgen::PristineCells>> pristine, eng::Res<PropAssets> assets,
                 eng::ResMut<TreeEdits> edits, std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes) {
    if (!layout) return;
    // A save's felled trees are named by id, and a tree is only planted with its id: a crater
    // that refused a tree on the dug ground would drop its felled id at the next save, and
    // the tree would stand again once the crater mends. So the trees grow on the ground as
    // generated and stand on the ground as it is.
    std::optional<worldgen::IslandLayout> undug;
    if (pristine && !(*pristine)->cells.empty()) undug = worldgen::undug(**layout, **pristine);
    const worldgen::IslandLayout& ground = undug ? *undug : **layout;
    const landmarks::LandmarkSites none;
    const landmarks::LandmarkSites& claimed = sites ? **sites : none;
    // The same routes the road furniture strings its wires on, kept clear by the same test.
    const SpanGrid spans(roadside::roadside_spots(
        ground, [&](float x, float z) { return landmarks::inside_any_site(claimed, x, z); }));
    PlantInputs in{&ground, &claimed, &assets->tree_variants, &spans, std::nullopt, std::nullopt};
    if (const std::optional<woods::Campsite> camp = woods::CAMPSITE.copy()) in.woods_square = camp->position;
    // The gingerbread house stands on this spot; its trees keep their distance.
    if (const std::optional<glm::vec3> spot = woods::clear_spot_in_woods(ground))
        in.woods_spot = glm::vec2{spot->x, spot->z};
    TreePlan plan = plan_trees(in, eng::machine_worker_count());
    if (undug) stand_on_ground(plan, **layout);
    const PlantCounts n = spawn_planted_trees(commands, plan, *assets, *edits, *meshes);
    eng::log_info("Planted {} trees", n.island);
    eng::log_info("The North: {} pines", n.north);
    eng::log_info("The Woods: {} trees ({} old oaks, {} along the valley's roads)", n.woods, n.old_oaks,
                  n.along_roads);
}

}  // namespace props
