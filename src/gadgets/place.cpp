// Putting the gadgets up: a moment after play begins, every town gets its booths and
// vending machines along its streets and its bus stops on the pavements, all from the world
// seed, and the soda can's look is made for the machines.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/log.h"
#include "gadgets/gadgets.h"
#include "gadgets/helpers.h"
#include "noise/noise.h"
#include "props/props.h"
#include "worldgen/queries.h"

namespace gadgets {
namespace {

constexpr float kPlaceDelay = 1.5f;
constexpr float kBigTown = 90.0f;
constexpr int kAttempts = 40;
constexpr int kStopAttempts = 90;
constexpr int kShelterAttempts = 60;
constexpr float kGadgetGap = 2.6f;
constexpr float kStopGap = 6.0f;
constexpr std::uint32_t kGadgetLayer = 0x10;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr std::uint64_t kPlacementSeed = 0x9E3779B97F4A16C3ull;

// The unit of a ground-plane vector, or zero when it has no length to speak of.
glm::vec3 flat_unit(glm::vec3 v) {
    const float len = std::hypot(v.x, v.z);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    return {v.x / len, 0.0f, v.z / len};
}

glm::quat about_y(float yaw) { return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)); }

struct Planner {
    const worldgen::IslandLayout& layout;
    const BoxBlocked& blocked;
    SplitMix64 rng;
    GadgetPlan plan;
    std::vector<glm::vec3> samples;

    std::uint64_t index(std::size_t n) {
        ++plan.draws;
        return rng.next_u64() % n;
    }
    float unit() {
        ++plan.draws;
        return rng.next_unit();
    }

    bool crowded(glm::vec3 at, float gap) const {
        return std::any_of(plan.gadgets.begin(), plan.gadgets.end(),
                           [&](const PlannedGadget& g) { return horizontal(g.position, at) < gap; });
    }

    std::vector<const worldgen::Road*> town_roads(const worldgen::Town& town, float longer_than, bool pavement) const {
        std::vector<const worldgen::Road*> out;
        const glm::vec3 centre{town.centre.x, 0.0f, town.centre.y};
        for (const worldgen::Road& road : layout.roads) {
            const float length = worldgen::total_length(road);
            if (!(length > longer_than) || (pavement && road.has_pavement == 0)) continue;
            if (horizontal(worldgen::road_point_at(road, 0.5f * length).point, centre) < town.radius)
                out.push_back(&road);
        }
        return out;
    }

    // One try at a booth or a machine; three draws, four for a machine that stands.
    bool try_street_spot(const std::vector<const worldgen::Road*>& roads, std::size_t town, GadgetKind kind) {
        const worldgen::Road& road = *roads[index(roads.size())];
        const float u1 = unit();
        const float u2 = unit();
        const float length = worldgen::total_length(road);
        const worldgen::RoadPoint p = worldgen::road_point_at(road, u1 * (length - 8.0f) + 4.0f);
        const float side = u2 < 0.5f ? 1.0f : -1.0f;
        const glm::vec3 out = side * flat_unit({-p.direction.z, 0.0f, p.direction.x});
        const glm::vec3 spot = p.point + out * (road.half_width + 1.5f);
        if (worldgen::ground_kind_at(layout, spot.x, spot.z) == worldgen::GroundKind::Road) return false;
        if (crowded(spot, kGadgetGap)) return false;
        const std::optional<float> pavement = worldgen::pavement_height_at(layout, spot.x, spot.z);
        const float h = pavement ? *pavement : worldgen::height_at(layout, spot.x, spot.z);
        if (blocked({1.6f, 2.0f, 1.6f}, {spot.x, h + 1.2f, spot.z}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f))) return false;
        PlannedGadget g{kind, {spot.x, h, spot.z}, std::atan2(out.x, out.z), town, 0};
        if (kind == GadgetKind::Vending) g.variant = static_cast<std::uint8_t>(index(std::size(kVendingColours)));
        plan.gadgets.push_back(g);
        return true;
    }

    bool try_bus_stop(const std::vector<const worldgen::Road*>& roads, std::size_t town, bool shelter) {
        const worldgen::Road& road = *roads[index(roads.size())];
        const float u1 = unit();
        const float u2 = unit();
        const float length = worldgen::total_length(road);
        const worldgen::RoadPoint p = worldgen::road_point_at(road, u1 * (length - 24.0f) + 12.0f);
        const glm::vec3 fwd = flat_unit(p.direction);
        const float side = u2 < 0.5f ? 1.0f : -1.0f;
        const glm::vec3 out = side * flat_unit({-fwd.z, 0.0f, fwd.x});
        const glm::vec3 c = p.point + out * (road.half_width + 3.1f);

        // The cheap refusals first; any one fails the attempt, so their order changes nothing.
        if (crowded(c, kStopGap)) return false;
        // Both rows probe three depths between the stop and the road.
        samples.clear();
        if (shelter)
            shelter_probe_points(kLongRow, c, fwd, out, samples);
        else
            shelter_probe_points(kShortRow, c, fwd, out, samples);
        float lowest = std::numeric_limits<float>::max();
        float highest = std::numeric_limits<float>::lowest();
        for (const glm::vec3& s : samples) {
            if (worldgen::ground_kind_at(layout, s.x, s.z) == worldgen::GroundKind::Road) return false;
            for (const worldgen::RoundPlace& place : layout.round_places)
                if (horizontal(s, place.centre) < place.radius + 4.2f) return false;
        }
        for (const glm::vec3& s : samples) {
            const std::optional<float> top = worldgen::pavement_height_at(layout, s.x, s.z);
            if (!top) return false;
            lowest = std::min(lowest, *top);
            highest = std::max(highest, *top);
        }
        if (highest - lowest > 0.3f) return false;

        const glm::vec3 at{c.x, highest, c.z};
        const float yaw = std::atan2(-out.x, -out.z);
        const glm::quat turn = about_y(yaw);
        const bool hit = shelter ? blocked({4.4f, 2.2f, 3.0f}, at + turn * glm::vec3(0.45f, 1.25f, 1.4f), turn)
                                 : blocked({0.9f, 2.4f, 0.9f}, at + turn * glm::vec3(2.4f, 1.35f, 2.65f), turn);
        if (hit) return false;
        plan.gadgets.push_back({shelter ? GadgetKind::Shelter : GadgetKind::SignStop, at, yaw, town, 0});
        return true;
    }
};

struct Materials {
    eng::Handle<eng::StandardMaterial> body, glass, panel_glow, lamp_glow;
};

Materials add_materials(eng::Assets<eng::StandardMaterial>& materials) {
    eng::StandardMaterial body;
    body.perceptual_roughness = 0.55f;
    eng::StandardMaterial glass;
    glass.base_color = eng::srgb_to_linear(glm::vec4(0.7f, 0.85f, 1.0f, 0.35f));
    glass.perceptual_roughness = 0.1f;
    glass.reflectance = 0.6f;
    glass.alpha_mode = eng::AlphaMode::Blend;
    eng::StandardMaterial panel;
    panel.base_color = eng::srgb_to_linear(glm::vec4(0.85f, 0.95f, 1.0f, 1.0f));
    panel.emissive = {1.6f, 2.0f, 2.4f, 1.0f};
    eng::StandardMaterial lamp;
    lamp.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.9f, 0.4f, 1.0f));
    lamp.emissive = {12.0f, 8.0f, 1.5f, 1.0f};
    return {materials.add(body), materials.add(glass), materials.add(panel), materials.add(lamp)};
}

eng::Collider single_box(glm::vec3 size, glm::vec3 at) {
    return eng::Collider::compound({eng::ColliderPart{at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                      eng::Collider::cuboid(size.x, size.y, size.z)}});
}

eng::Collider bus_stop_collider(bool shelter) {
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    std::vector<eng::ColliderPart> parts;
    if (shelter) {
        parts.push_back({{0.0f, 1.15f, 0.05f}, none, eng::Collider::cuboid(3.0f, 2.3f, 0.1f)});
        parts.push_back({{-1.45f, 1.15f, 0.65f}, none, eng::Collider::cuboid(0.1f, 2.3f, 1.3f)});
        parts.push_back({{1.45f, 1.15f, 1.25f}, none, eng::Collider::cylinder(0.05f, 2.3f)});
        parts.push_back({{0.0f, 2.35f, 0.65f}, none, eng::Collider::cuboid(3.2f, 0.1f, 1.5f)});
        parts.push_back({{0.2f, 0.24f, 0.32f}, none, eng::Collider::cuboid(1.9f, 0.48f, 0.4f)});
    }
    parts.push_back({{2.4f, 1.45f, 2.65f}, none, eng::Collider::cylinder(0.05f, 2.9f)});
    return eng::Collider::compound(std::move(parts));
}

}  // namespace

GadgetPlan plan_street_gadgets(const worldgen::IslandLayout& layout, const BoxBlocked& blocked) {
    Planner p{layout, blocked, SplitMix64{layout.seed ^ kPlacementSeed}, {}, {}};
    p.plan.bus_towns.assign(layout.towns.size(), false);
    for (std::size_t t = 0; t < layout.towns.size(); ++t) {
        const worldgen::Town& town = layout.towns[t];
        const std::vector<const worldgen::Road*> roads = p.town_roads(town, 20.0f, false);
        if (roads.empty()) continue;
        const bool big = town.radius > kBigTown;
        for (const auto& [kind, target] : {std::pair{GadgetKind::Booth, big ? 2 : 1},
                                           std::pair{GadgetKind::Vending, big ? 3 : 2}}) {
            int placed = 0;
            for (int attempt = 0; attempt < kAttempts && placed < target; ++attempt)
                placed += p.try_street_spot(roads, t, kind) ? 1 : 0;
            (kind == GadgetKind::Booth ? p.plan.booths : p.plan.machines) += std::size_t(placed);
        }
    }
    for (std::size_t t = 0; t < layout.towns.size(); ++t) {
        const worldgen::Town& town = layout.towns[t];
        const std::vector<const worldgen::Road*> roads = p.town_roads(town, 40.0f, true);
        if (roads.empty()) continue;
        p.plan.bus_towns[t] = true;
        const int target = town.radius > kBigTown ? 2 : 1;
        int placed = 0;
        for (int attempt = 0; attempt < kStopAttempts && placed < target; ++attempt)
            placed += p.try_bus_stop(roads, t, attempt < kShelterAttempts) ? 1 : 0;
        p.plan.stops += std::size_t(placed);
    }
    return std::move(p.plan);
}

GadgetPlan put_up_street_gadgets(eng::Commands& commands, const worldgen::IslandLayout& world, GadgetState& state,
                                 const BoxBlocked& blocked, eng::Assets<eng::Mesh>& meshes,
                                 eng::Assets<eng::StandardMaterial>& materials) {
    const Materials m = add_materials(materials);
    const eng::Handle<eng::Mesh> booth_body = meshes.add(meshgen::finish_mesh(build_booth_body_mesh()));
    const eng::Handle<eng::Mesh> booth_glass = meshes.add(meshgen::finish_mesh(build_booth_glass_mesh()));
    const eng::Handle<eng::Mesh> lamp = meshes.add(eng::Mesh::sphere(0.09f, 10, 6));
    const auto vending = vending_mesh_pairs(kVendingColours, meshes);
    eng::StandardMaterial can_metal;
    can_metal.perceptual_roughness = 0.35f;
    can_metal.metallic = 0.6f;
    state.soda_mesh = meshes.add(meshgen::finish_mesh(build_soda_can_mesh()));
    state.soda_material = materials.add(can_metal);

    GadgetPlan plan = plan_street_gadgets(world, blocked);
    // Both stops of a town share its two meshes, built whether or not a stop goes up.
    std::vector<std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::Mesh>>> stop_meshes(world.towns.size());
    for (std::size_t t = 0; t < world.towns.size(); ++t) {
        if (!plan.bus_towns[t]) continue;
        const std::uint8_t culture = world.towns[t].culture;
        stop_meshes[t] = {meshes.add(meshgen::finish_mesh(build_bus_stop_mesh(culture, true))),
                          meshes.add(meshgen::finish_mesh(build_bus_stop_mesh(culture, false)))};
    }

    for (const PlannedGadget& g : plan.gadgets) {
        const eng::Transform at{g.position, about_y(g.yaw)};
        const eng::CollisionLayers layers{kGadgetLayer, kAllLayers};
        switch (g.kind) {
            case GadgetKind::Booth: {
                const eng::Entity light =
                    commands
                        .spawn(eng::Mesh3d{lamp}, eng::MeshMaterial3d<eng::StandardMaterial>{m.lamp_glow},
                               eng::Transform::from_xyz(0.0f, 2.68f, 0.0f), eng::Visibility{eng::Visibility::Hidden})
                        .id();
                const eng::Entity booth =
                    commands
                        .spawn(eng::Name{"Phone Booth"}, PhoneBooth{light}, common::Hint{std::string(kBoothQuiet)},
                               eng::Mesh3d{booth_body}, eng::MeshMaterial3d<eng::StandardMaterial>{m.body}, at,
                               eng::Visibility{},
                               eng::RigidBody::Static, single_box({1.12f, 2.6f, 1.12f}, {0.0f, 1.3f, 0.0f}), layers)
                        .id();
                commands.entity(light).insert(eng::ChildOf{booth});
                commands.spawn(eng::Mesh3d{booth_glass}, eng::MeshMaterial3d<eng::StandardMaterial>{m.glass},
                               eng::Transform{}, eng::ChildOf{booth});
                break;
            }
            case GadgetKind::Vending: {
                const auto& [cabinet, panel] = vending[g.variant];
                const eng::Entity machine =
                    commands
                        .spawn(eng::Name{"Vending Machine"}, Vending{}, common::Interactable{}, kVendingUse,
                               common::Hint{std::string(kVendingHint)}, eng::Mesh3d{cabinet},
                               eng::MeshMaterial3d<eng::StandardMaterial>{m.body}, at, eng::Visibility{},
                               eng::RigidBody::Static,
                               single_box({0.92f, 1.94f, 0.72f}, {0.0f, 0.98f, 0.0f}), layers)
                        .id();
                commands.spawn(eng::Mesh3d{panel}, eng::MeshMaterial3d<eng::StandardMaterial>{m.panel_glow},
                               eng::Transform{}, eng::ChildOf{machine});
                break;
            }
            case GadgetKind::Shelter:
            case GadgetKind::SignStop: {
                const bool shelter = g.kind == GadgetKind::Shelter;
                const auto& [with_roof, sign_only] = stop_meshes[g.town];
                commands.spawn(eng::Name{"Bus stop"}, common::Hint{std::string(kBusStopHint)},
                               eng::Mesh3d{shelter ? with_roof : sign_only},
                               eng::MeshMaterial3d<eng::StandardMaterial>{m.body}, at, eng::RigidBody::Static,
                               bus_stop_collider(shelter), layers);
                break;
            }
        }
    }
    return plan;
}

void place_street_gadgets(eng::Commands commands, eng::Res<eng::Time> time,
                          std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<GadgetState> state,
                          std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                          site_search::Furniture furniture, site_search::Trunks trunks,
                          std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                          eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                          eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (state->placed) return;
    state->place_timer += time->delta_secs();
    if (state->place_timer < kPlaceDelay || !layout) return;
    state->placed = true;
    // Whatever stands in the box refuses the spot, the trees and the street furniture near the
    // player or not; the ground's own colliders and what moves do not count.
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const BoxBlocked blocked = [&](glm::vec3 size, glm::vec3 centre, glm::quat turn) {
        return room.blocked(0.5f * size, centre, turn);
    };
    const GadgetPlan plan = put_up_street_gadgets(commands, **layout, *state, blocked, *meshes, *materials);
    eng::log_info("Placed {} phone booths, {} vending machines and {} bus stops", plan.booths, plan.machines,
                  plan.stops);
    if (!eng::log_debug_enabled()) return;
    std::string list;
    for (const PlannedGadget& g : plan.gadgets)
        if (g.kind == GadgetKind::Shelter || g.kind == GadgetKind::SignStop)
            list += fmt::format("{}Vec3({:.2f}, {:.2f}, {:.2f})", list.empty() ? "" : ", ", g.position.x,
                                g.position.y, g.position.z);
    eng::log_debug("[gadgets] bus stops at [{}]", list);
}

}  // namespace gadgets
