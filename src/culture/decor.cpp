// The dressing pass: which towns, how their streets are walked, where an item may stand,
// the streams and counters, and the kinds of entity it spawns.
#include <cmath>

#include "culture/paint.h"
#include "culture/pass.h"
#include "worldgen/queries.h"

namespace culture {
namespace pass {
namespace {

constexpr float kSpotCell = 4.0f;
constexpr float kLotCell = 32.0f;
constexpr std::uint32_t kDecorLayer = 0x10;
constexpr std::uint32_t kGroundLayer = 1;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr std::uint8_t kBin = 4;  // the breakable street-prop kind decor takes

float flat_distance(glm::vec2 a, glm::vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::int64_t spot_cell(float v) { return static_cast<std::int64_t>(std::floor(v / kSpotCell)); }

}  // namespace

void SpotGrid::add(glm::vec2 p) { cells_[key(spot_cell(p.x), spot_cell(p.y))].push_back(p); }

bool SpotGrid::any_within(glm::vec2 p, float d) const {
    const std::int64_t cx = spot_cell(p.x), cz = spot_cell(p.y);
    for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
        for (std::int64_t k = cz - 1; k <= cz + 1; ++k) {
            const auto found = cells_.find(key(i, k));
            if (found == cells_.end()) continue;
            for (const glm::vec2 q : found->second)
                if (flat_distance(p, q) < d) return true;
        }
    return false;
}

LotGrid::LotGrid(const worldgen::IslandLayout& layout, float max_widen) : layout_(&layout) {
    if (layout.lots.empty()) return;
    auto reach = [&](const worldgen::Lot& lot) { return 0.5f * glm::length(lot.size) + max_widen; };
    float lo_x = layout.lots[0].centre.x, lo_z = layout.lots[0].centre.y, hi_x = lo_x, hi_z = lo_z;
    for (const worldgen::Lot& lot : layout.lots) {
        lo_x = std::min(lo_x, lot.centre.x - reach(lot));
        lo_z = std::min(lo_z, lot.centre.y - reach(lot));
        hi_x = std::max(hi_x, lot.centre.x + reach(lot));
        hi_z = std::max(hi_z, lot.centre.y + reach(lot));
    }
    origin_x_ = lo_x;
    origin_z_ = lo_z;
    columns_ = static_cast<std::int64_t>(std::floor((hi_x - lo_x) / kLotCell)) + 1;
    rows_ = static_cast<std::int64_t>(std::floor((hi_z - lo_z) / kLotCell)) + 1;
    cells_.resize(static_cast<std::size_t>(columns_ * rows_));
    for (std::size_t i = 0; i < layout.lots.size(); ++i) {
        const worldgen::Lot& lot = layout.lots[i];
        const float r = reach(lot);
        const auto c0 = static_cast<std::int64_t>(std::floor((lot.centre.x - r - lo_x) / kLotCell));
        const auto c1 = static_cast<std::int64_t>(std::floor((lot.centre.x + r - lo_x) / kLotCell));
        const auto r0 = static_cast<std::int64_t>(std::floor((lot.centre.y - r - lo_z) / kLotCell));
        const auto r1 = static_cast<std::int64_t>(std::floor((lot.centre.y + r - lo_z) / kLotCell));
        for (std::int64_t row = std::max<std::int64_t>(r0, 0); row <= std::min(r1, rows_ - 1); ++row)
            for (std::int64_t col = std::max<std::int64_t>(c0, 0); col <= std::min(c1, columns_ - 1); ++col)
                cells_[static_cast<std::size_t>(row * columns_ + col)].push_back(static_cast<std::uint32_t>(i));
    }
}

bool LotGrid::on_lot(glm::vec2 q, float widen) const {
    if (columns_ == 0) return false;
    const float fc = std::floor((q.x - origin_x_) / kLotCell);
    const float fr = std::floor((q.y - origin_z_) / kLotCell);
    if (!(fc >= 0.0f && fr >= 0.0f && fc < static_cast<float>(columns_) && fr < static_cast<float>(rows_))) return false;
    const auto cell = static_cast<std::size_t>(static_cast<std::int64_t>(fr) * columns_ + static_cast<std::int64_t>(fc));
    for (const std::uint32_t i : cells_[cell]) {
        const worldgen::Lot& lot = layout_->lots[i];
        const float dx = q.x - lot.centre.x, dz = q.y - lot.centre.y;
        const float c = std::cos(lot.angle), s = std::sin(lot.angle);
        if (std::fabs(c * dx + s * dz) < lot.size.x / 2.0f + widen && std::fabs(c * dz - s * dx) < lot.size.y / 2.0f + widen)
            return true;
    }
    return false;
}

const worldgen::IslandLayout& Run::source(std::size_t town) const {
    return town < world.island_town_count ? static_cast<const worldgen::IslandLayout&>(island) : world;
}

const LotGrid& Run::lots(std::size_t town) const { return town < world.island_town_count ? island_lots : world_lots; }

float Run::surface_at(std::size_t town, glm::vec2 q) const {
    if (const auto top = worldgen::pavement_height_at(world, q.x, q.y)) return *top;
    return worldgen::height_at(source(town), q.x, q.y);
}

bool Run::refused(std::size_t town, glm::vec2 q, float lot_widen, float road_margin, float spot_gap) const {
    if (worldgen::ground_kind_at(source(town), q.x, q.y) == worldgen::GroundKind::Road) return true;
    if (lots(town).on_lot(q, lot_widen)) return true;
    if (roads.near_road(q.x, q.y, road_margin)) return true;
    return spots.any_within(q, spot_gap);
}

glm::vec2 sideways(glm::vec3 d) {
    const glm::vec2 n{-d.z, d.x};
    const float l = glm::length(n);
    return l > 0.0f ? n / l : glm::vec2(0.0f);
}

eng::Collider one_part(glm::vec3 at, eng::Collider shape) {
    return eng::Collider::compound({eng::ColliderPart{at, kNoTurn, std::move(shape)}});
}

eng::Entity spawn_decor(Run& run, const eng::Handle<eng::Mesh>& mesh, glm::vec3 at, float yaw, eng::Collider collider,
                        std::string_view name) {
    const eng::Entity e =
        run.commands
            .spawn(eng::Name{std::string(name)}, eng::Mesh3d{mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{run.assets.prop_material}, eng::Transform{at, about_y(yaw)},
                   eng::RigidBody::Static, std::move(collider), eng::CollisionLayers{kDecorLayer, kAllLayers},
                   props::Settle{})
            .id();
    if (name != "Snack stand" && name != "Torii gate") run.commands.entity(e).insert(props::Declutter{});
    add_far_twin(run, e, mesh);
    return e;
}

void add_far_twin(Run& run, eng::Entity e, const eng::Handle<eng::Mesh>& mesh) {
    const auto far = run.decor.far.find(mesh.id());
    if (far != run.decor.far.end())
        run.commands.entity(e).insert(eng::FarMesh{far->second, kDecorFarFrom, kDecorFarMargin});
}

void make_breakable(Run& run, eng::Entity e) {
    run.commands.entity(e).insert(props::StreetProp{kBin}, common::Breakable{3.5f, 0.9f});
}

eng::Entity spawn_grabbable(Run& run, const eng::Handle<eng::Mesh>& mesh, glm::vec3 at, float yaw,
                            eng::Collider collider, float mass, std::string_view name) {
    // Asleep until touched: hundreds of resting pots would otherwise cost every physics step.
    const eng::Entity e =
        run.commands
            .spawn(eng::Name{std::string(name)}, eng::Mesh3d{mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{run.assets.prop_material}, eng::Transform{at, about_y(yaw)},
                   eng::RigidBody::Dynamic, std::move(collider), eng::Mass{mass},
                   eng::CollisionLayers{kDecorLayer, kAllLayers}, common::Grabbable{name}, eng::Sleeping{})
            .id();
    add_far_twin(run, e, mesh);
    return e;
}

void add_lit_part(Run& run, eng::Entity parent, const eng::Handle<eng::Mesh>& mesh) {
    run.commands.spawn(eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{run.assets.glow_material},
                       eng::Transform{}, eng::NotShadowCaster{}, eng::ChildOf{parent});
}

void spawn_culture_tree(Run& run, std::uint8_t kind, glm::vec3 at, SplitMix64& street) {
    std::vector<const props::TreeVariant*> variants;
    for (const props::TreeVariant& v : run.assets.tree_variants)
        if (v.species == kind) variants.push_back(&v);
    if (variants.empty()) return;
    const props::TreeVariant& v = *variants[street.next_u64() % variants.size()];
    const float scale = 0.8f + 0.35f * street.next_unit();
    const float yaw = kTau * street.next_unit();
    ++run.tree_counter;
    eng::Transform placed{at, about_y(yaw), glm::vec3(scale)};
    run.commands.spawn(eng::Name{"Tree"}, props::Tree{run.tree_counter, 30.0f * scale, scale, 4, kind, false},
                       eng::Mesh3d{v.mesh}, props::tree_far_mesh(v),
                       eng::MeshMaterial3d<wind::WindMaterial>{run.assets.tree_material}, placed,
                       eng::RigidBody::Static,
                       one_part({0.0f, v.trunk_height / 2.0f, 0.0f}, eng::Collider::cylinder(v.trunk_radius, v.trunk_height)),
                       eng::CollisionLayers{kGroundLayer, kAllLayers}, common::Breakable{4.5f, 0.8f},
                       props::Declutter{});
}

namespace {

void raise_torii_gates(Run& run, std::size_t t) {
    const worldgen::Town& town = run.world.towns[t];
    const worldgen::IslandLayout& source = run.source(t);
    const auto me = static_cast<std::int64_t>(t);
    for (const worldgen::Road& road : source.roads) {
        if (road.has_pavement != 0 || !(road.half_width < 5.5f) || (road.from != me && road.to != me)) continue;
        const float length = worldgen::total_length(road);
        for (float s = 2.0f; s < length - 2.0f; s += 1.0f) {
            const worldgen::RoadPoint p = worldgen::road_point_at(road, s);
            const float d = std::hypot(p.point.x - town.centre.x, p.point.z - town.centre.y);
            if (!(std::fabs(d - (town.radius + 8.0f)) < 1.2f)) continue;
            const float ground = worldgen::height_at(source, p.point.x, p.point.z);
            const bool flat = p.direction.x == 0.0f && p.direction.z == 0.0f;
            const float yaw = flat ? 0.0f : std::atan2(-p.direction.x, -p.direction.z);
            eng::Collider posts = eng::Collider::compound(torii_post_colliders());
            spawn_decor(run, run.decor.torii, {p.point.x, std::min(p.point.y, ground), p.point.z}, yaw, std::move(posts),
                        "Torii gate");
            ++run.counts.things;
            break;
        }
    }
}

void dress_streets(Run& run, std::size_t t, SplitMix64& street) {
    const worldgen::Town& town = run.world.towns[t];
    const worldgen::IslandLayout& source = run.source(t);
    const std::size_t first = t < run.world.island_town_count ? 0 : run.world.island_road_count;
    for (std::size_t r = first; r < source.roads.size(); ++r) {
        const worldgen::Road& road = source.roads[r];
        const float length = worldgen::total_length(road);
        float s = 4.0f + 8.0f * street.next_unit();
        while (s < length) {
            const worldgen::RoadPoint p = worldgen::road_point_at(road, s);
            s += 9.0f + 7.0f * street.next_unit();
            if (std::hypot(p.point.x - town.centre.x, p.point.z - town.centre.y) > 0.95f * town.radius) continue;
            const float side = street.next_unit() < 0.5f ? 1.0f : -1.0f;
            const float offset = road.half_width + 2.2f + 1.2f * street.next_unit();
            const glm::vec2 n = sideways(p.direction);
            const glm::vec2 q = glm::vec2(p.point.x, p.point.z) + side * offset * n;
            if (run.refused(t, q, 0.8f, 0.4f, 2.6f)) continue;
            run.spots.add(q);
            const float y = run.surface_at(t, q);
            const float yaw = std::atan2(side * n.x, side * n.y);
            spawn_street_item(run, town.culture, {q.x, y, q.y}, yaw, street);
            ++run.counts.things;
        }
    }
}

}  // namespace
}  // namespace pass

std::vector<eng::ColliderPart> torii_post_colliders() {
    std::vector<eng::ColliderPart> parts;
    for (const float x : {-6.4f, 6.4f})
        parts.push_back(eng::ColliderPart{{x, 3.3f, 0.0f}, kNoTurn, eng::Collider::cylinder(0.36f, 6.6f)});
    return parts;
}

Decorated decorate_world(const worldgen::IslandLayout& world, const worldgen::IslandOnly& island,
                         const props::PropAssets& assets, eng::Assets<eng::Mesh>& meshes,
                         eng::Assets<eng::StandardMaterial>& materials, eng::Commands& commands) {
    bool any = false;
    for (const worldgen::Town& town : world.towns) any = any || town.culture != 0;
    if (!any) return {};

    // The widest reach any test asks of the grids: a stand's 1.3 m from a road, 1.2 m from a lot.
    pass::Run run{world,
                  island,
                  assets,
                  meshes,
                  materials,
                  commands,
                  landmarks::RoadGrid(world, 1.3f),
                  pass::LotGrid(world, 1.2f),
                  pass::LotGrid(island, 1.2f),
                  pass::build_decor_meshes(meshes, world.seed),
                  {},
                  2'000'000,
                  {}};
    run.counts.ran = true;

    SplitMix64 street = seeded(world.seed ^ 0xC017u);
    for (std::size_t t = 0; t < world.towns.size(); ++t) {
        const std::uint8_t culture = world.towns[t].culture;
        if (culture == 0) continue;
        if (culture == 1) pass::raise_torii_gates(run, t);
        pass::dress_streets(run, t, street);
    }

    SplitMix64 extras = seeded(world.seed ^ 0xC0FFEE11u);
    for (std::size_t t = 0; t < world.towns.size(); ++t) {
        const std::uint8_t culture = world.towns[t].culture;
        if (culture == 4 && pass::add_floating_bridge(run, t)) ++run.counts.extras;
        if (culture == 3 || culture == 4 || culture == 7 || culture == 8) pass::add_snack_stands(run, t, extras);
    }
    return run.counts;
}

}  // namespace culture
