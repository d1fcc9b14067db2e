// Street greenery: every 22 m along a plain town's streets, on both sides past the pavement,
// a tree in a kerbed pit or, now and then, a tub of flowers that can be picked up.
#include <cmath>

#include "common/common.h"
#include "culture/culture.h"
#include "engine/log.h"
#include "noise/noise.h"
#include "park/helpers.h"
#include "park/park.h"
#include "props/props.h"
#include "wind/wind.h"

namespace park {
namespace {

constexpr std::uint64_t kSalt = 0x9e3779b928a40604ull;
constexpr float kEvery = 22.0f;
constexpr float kEndGap = 4.0f;
constexpr float kOutset = 2.7f;
constexpr float kTownEdge = 4.0f;
constexpr float kParkSquare = 17.5f;
constexpr float kCrossing = 3.5f;
constexpr float kLotMargin = 1.2f;
constexpr float kTubShare = 0.18f;
constexpr std::uint32_t kFirstStreetTree = 2'950'001;
constexpr std::uint32_t kPropLayer = 16, kFixedLayer = 1, kAllLayers = 0xFFFFFFFFu;
const glm::vec4 kKerb{0.594f, 0.567f, 0.522f, 1.0f};  // linear

bool in_street_town(const worldgen::IslandLayout& layout, const worldgen::Road& road) {
    if (!road.has_pavement || road.from < 0 || road.from >= static_cast<std::int64_t>(layout.towns.size()))
        return false;
    const worldgen::Town& town = layout.towns[static_cast<std::size_t>(road.from)];
    return town.culture == 0 && (town.kind == worldgen::TownKind::Capital || town.kind == worldgen::TownKind::Town);
}

bool ground_is_road(const worldgen::IslandLayout& layout, glm::vec2 q) {
    const std::size_t c = worldgen::nearest_cell(q.x, layout.grid_width);
    const std::size_t r = worldgen::nearest_cell(q.y, layout.grid_rows);
    const std::size_t i = r * layout.grid_width + c;
    return i < layout.ground_kinds.size() && layout.ground_kinds[i] == worldgen::GroundKind::Road;
}

bool in_a_lot(const worldgen::IslandLayout& layout, glm::vec2 q) {
    for (const worldgen::Lot& lot : layout.lots) {
        const float s = std::sin(lot.angle), c = std::cos(lot.angle);
        const glm::vec2 o = q - lot.centre;
        const float along_w = c * o.x + s * o.y, along_d = c * o.y - s * o.x;
        if (std::fabs(along_w) < lot.size.x / 2.0f + kLotMargin && std::fabs(along_d) < lot.size.y / 2.0f + kLotMargin)
            return true;
    }
    return false;
}

bool place_free(const worldgen::IslandLayout& layout, std::size_t index, const worldgen::Town& town,
                const worldgen::ParkFrame* park, glm::vec2 q) {
    if (glm::distance(q, town.centre) > town.radius - kTownEdge) return false;
    if (ground_is_road(layout, q)) return false;
    if (town.kind == worldgen::TownKind::Capital && park) {
        const glm::vec2 o = q - park->centre;
        if (std::fabs(glm::dot(o, park->x_axis)) < kParkSquare && std::fabs(glm::dot(o, park->z_axis)) < kParkSquare)
            return false;
    }
    const worldgen::Road& road = layout.roads[index];
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& other = layout.roads[i];
        if (i == index || !other.has_pavement || other.from != road.from) continue;
        if (worldgen::road_nearest(other, q.x, q.y).d < other.half_width + kCrossing) return false;
    }
    return !in_a_lot(layout, q);
}

}  // namespace

StreetGreenery plan_street_greenery(const worldgen::IslandLayout& layout, std::size_t variants) {
    StreetGreenery plan;
    if (variants == 0) return plan;
    SplitMix64 rng{layout.seed ^ kSalt};
    // A plain frame and a pointer, not an optional: the optimiser's uninitialised-use check
    // trips over an optional frame read in the loop below.
    const bool capital = !layout.towns.empty() && layout.towns[0].kind == worldgen::TownKind::Capital;
    const worldgen::ParkFrame park_frame = capital ? worldgen::park_frame(layout.towns[0]) : worldgen::ParkFrame{};
    const worldgen::ParkFrame* park = capital ? &park_frame : nullptr;
    std::uint32_t next_id = kFirstStreetTree;
    for (std::size_t index = 0; index < layout.roads.size(); ++index) {
        const worldgen::Road& road = layout.roads[index];
        if (!in_street_town(layout, road)) continue;
        const worldgen::Town& town = layout.towns[static_cast<std::size_t>(road.from)];
        const float length = worldgen::total_length(road);
        for (std::int64_t k = 1;; ++k) {
            const float s = kEvery * static_cast<float>(k);
            if (!(s < length - kEndGap)) break;
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
            const float pavement = at.point.y + 0.19f;
            const float hl = std::hypot(at.direction.x, at.direction.z);
            glm::vec2 n{-at.direction.z / hl, at.direction.x / hl};
            if (!(hl > 0.0f) || !std::isfinite(hl) || !std::isfinite(n.x) || !std::isfinite(n.y)) n = glm::vec2(0.0f);
            for (const float side : {1.0f, -1.0f}) {
                const glm::vec2 q = glm::vec2{at.point.x, at.point.z} + side * n * (road.half_width + kOutset);
                if (!place_free(layout, index, town, park, q)) continue;
                const float h = std::max(worldgen::height_at(layout, q.x, q.y), pavement);
                GreenSpot spot;
                spot.at = {q.x, h, q.y};
                if (rng.next_unit() < kTubShare) {
                    spot.tub = true;
                    spot.yaw = rng.next_unit() * kTau;
                    ++plan.tubs;
                } else {
                    const float dl = std::hypot(at.direction.x, at.direction.z);
                    spot.pit_yaw = dl > 0.0f && std::isfinite(1.0f / dl)
                                       ? std::atan2(-at.direction.x / dl, -at.direction.z / dl)
                                       : -kPi / 2.0f;
                    spot.variant = static_cast<std::size_t>(rng.next_u64() % variants);
                    spot.scale = 0.62f + rng.next_unit() * (0.80f - 0.62f);
                    spot.yaw = rng.next_unit() * kTau;
                    spot.id = next_id++;
                    ++plan.trees;
                }
                plan.spots.push_back(spot);
            }
        }
    }
    return plan;
}

meshgen::MeshBuilder build_tree_pits(const StreetGreenery& plan) {
    meshgen::MeshBuilder m;
    const glm::vec4 soil = eng::srgb_to_linear(glm::vec4(0.25f, 0.17f, 0.10f, 1.0f));
    for (const GreenSpot& s : plan.spots) {
        if (s.tub) continue;
        meshgen::add_box(m, s.at + glm::vec3(0.0f, 0.01f, 0.0f), {0.75f, 0.02f, 0.75f}, about_y(s.pit_yaw), soil, 1.0f);
        for (int k = 0; k < 4; ++k) {
            const float rho = s.pit_yaw + static_cast<float>(k) * kPi / 2.0f;
            meshgen::add_box(m, {s.at.x + 0.8f * std::sin(rho), s.at.y + 0.03f, s.at.z + 0.8f * std::cos(rho)},
                             {0.85f, 0.05f, 0.06f}, about_y(rho), kKerb, 1.0f);
        }
    }
    return m;
}

std::string street_trees_line(const StreetGreenery& plan) {
    return "Street trees: " + std::to_string(plan.trees) + " trees and " + std::to_string(plan.tubs) +
           " tubs of flowers along the plain towns' streets";
}

void place_flower_tubs(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes) {
    if (!layout) return;
    std::vector<std::size_t> kind1;
    for (std::size_t i = 0; i < assets->tree_variants.size(); ++i)
        if (assets->tree_variants[i].species == 1) kind1.push_back(i);
    if (kind1.empty()) return;
    const StreetGreenery plan = plan_street_greenery(**layout, kind1.size());
    const eng::Handle<eng::Mesh> tub = meshes->add(meshgen::finish_mesh(culture::build_flower_tub_mesh(11)));
    for (const GreenSpot& s : plan.spots) {
        if (s.tub) {
            commands.spawn(eng::Name{"Flower tub"}, eng::Mesh3d{tub},
                           eng::MeshMaterial3d<eng::StandardMaterial>{assets->prop_material},
                           eng::Transform{s.at + glm::vec3(0.0f, 0.01f, 0.0f), about_y(s.yaw)},
                           eng::RigidBody::Dynamic, eng::Mass{60.0f},
                           eng::Collider::compound({eng::ColliderPart{{0.0f, 0.35f, 0.0f}, kNoTurn,
                                                                      eng::Collider::cylinder(0.44f, 0.7f)}}),
                           eng::CollisionLayers{kPropLayer, kAllLayers}, common::Grabbable{"tub of flowers"});
            continue;
        }
        const props::TreeVariant& v = assets->tree_variants[kind1[s.variant]];
        commands.spawn(eng::Name{"Tree"}, props::Tree{s.id, 30.0f * s.scale, s.scale, 4, 1, false}, eng::Mesh3d{v.mesh},
                       props::tree_far_mesh(v),
                       eng::MeshMaterial3d<wind::WindMaterial>{assets->tree_material},
                       eng::Transform{s.at, about_y(s.yaw), glm::vec3(s.scale)}, eng::RigidBody::Static,
                       eng::Collider::compound({eng::ColliderPart{{0.0f, 0.5f * v.trunk_height, 0.0f}, kNoTurn,
                                                                  eng::Collider::cylinder(v.trunk_radius,
                                                                                          v.trunk_height)}}),
                       eng::CollisionLayers{kFixedLayer, kAllLayers}, common::Breakable{4.5f, 0.8f});
    }
    commands.spawn(eng::Name{"Tree pits"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(build_tree_pits(plan)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets->prop_material}, eng::Transform{});
    eng::log_info("{}", street_trees_line(plan));
}

}  // namespace park
