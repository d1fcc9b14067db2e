// A vehicle's entity tree: the physics body, the meshes of its own that dents change, the
// shared meshes of its kind, its lamps, wheels and spinners.
#include "vehicles/spawn.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"

namespace vehicles {
namespace {

using vehicle_models::MaterialSlot;
using vehicle_models::PartId;

constexpr std::array<std::uint32_t, 14> kPalette{0xc8102e, 0x0b3d91, 0xf2c300, 0x1e7b34, 0xececec,
                                                 0x1b1b1b, 0xff6f00, 0x6a1b9a, 0x00838f, 0x8d6e63,
                                                 0xb0bec5, 0xe91e63, 0x2e7d32, 0x37474f};

constexpr std::array<float, 16> kPartHp{55, 55, 75, 75, 75, 25, 25, 75, 60, 800, 160, 160, 160, 20, 20, 25};

// Vehicles are members of layer 1 only and meet everything.
constexpr eng::CollisionLayers kVehicleLayers{0b10u, 0xFFFFFFFFu};
constexpr float kFriction = 0.35f;
constexpr float kRestitution = 0.05f;
constexpr float kAngularDamping = 0.25f;
constexpr float kPartMaxDent = 0.45f;
// Where the wheel hangs at spawn, as a share of the suspension travel below its mount.
constexpr float kSpawnDrop = 0.6f;
constexpr float kSpawnCompression = 0.4f;

eng::Collider box(glm::vec3 half_extents) {
    return eng::Collider::cuboid(2.0f * half_extents.x, 2.0f * half_extents.y, 2.0f * half_extents.z);
}

eng::Visibility visibility(bool hidden) { return {hidden ? eng::Visibility::Hidden : eng::Visibility::Inherited}; }

Deformable deformable(const meshgen::MeshBuilder& builder, eng::Handle<eng::Mesh> mesh, float max_dent) {
    return {builder.positions, builder.positions, builder.indices, std::move(mesh), max_dent, false};
}

// One spot light on the centre line, just ahead of the lamps and tipped a little down;
// the lights module drives its intensity.
void spawn_headlight(eng::Commands& commands, eng::Entity root, const std::vector<glm::vec3>& lamps) {
    if (lamps.empty()) return;
    float y = 0.0f, z = lamps.front().z;
    for (const glm::vec3& c : lamps) {
        y += c.y;
        z = std::min(z, c.z);
    }
    y /= static_cast<float>(lamps.size());
    const float spacing = lamps.size() == 2 ? std::abs(lamps[1].x - lamps[0].x) : 0.0f;

    eng::SpotLight light;
    light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(1.0f, 0.93f, 0.8f, 1.0f)));
    light.intensity = 0.0f;
    light.range = 70.0f;
    light.radius = 0.0f;
    light.outer_angle = 0.62f;
    light.inner_angle = 0.3f;
    commands.spawn(Headlight{spacing}, light,
                   eng::Transform{{0.0f, y, z - 0.03f}, look_rotation({0.0f, -0.16f, -1.0f})}, eng::Visibility{},
                   eng::ChildOf{root});
}

}  // namespace

namespace {

// Each level box of a kind's shape as (centre, half sizes).
std::vector<std::pair<glm::vec3, glm::vec3>> level_boxes(VehicleKind kind) {
    const VehicleSpec spec = vehicle_spec(kind);
    std::vector<std::pair<glm::vec3, glm::vec3>> boxes{{glm::vec3(0.0f), spec.half_extents}};
    if (spec.cabin) boxes.emplace_back(spec.cabin->centre, spec.cabin->half_extents);
    if (kind == VehicleKind::WashingMachine) boxes.emplace_back(glm::vec3(0.0f, 0.1f, 0.05f), glm::vec3(3.7f, 0.05f, 0.5f));
    if (kind == VehicleKind::PrivateJet) boxes.emplace_back(glm::vec3(0.0f, -0.35f, 1.2f), glm::vec3(7.5f, 0.1f, 1.2f));
    return boxes;
}

}  // namespace

std::vector<eng::ColliderPart> collision_boxes(VehicleKind kind) {
    const glm::quat level(1.0f, 0.0f, 0.0f, 0.0f);
    std::vector<eng::ColliderPart> parts;
    for (const auto& [centre, half] : level_boxes(kind)) parts.push_back({centre, level, box(half)});
    return parts;
}

namespace {

CollisionBounds bounds_of(VehicleKind kind) {
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const auto& [centre, half] : level_boxes(kind)) {
        lo = glm::min(lo, centre - half);
        hi = glm::max(hi, centre + half);
    }
    return {0.5f * (lo + hi), 0.5f * (hi - lo)};
}

}  // namespace

CollisionBounds collision_bounds(VehicleKind kind) {
    // Every far car asks at its first look: every kind's answer is worked out once, with the lists
    // the boxes are read into, instead of for each car in play.
    static const std::array<CollisionBounds, kKindCount> kinds = [] {
        std::array<CollisionBounds, kKindCount> all{};
        for (VehicleKind k : all_kinds) all[eng::code_of(k)] = bounds_of(k);
        return all;
    }();
    return known_kind(kind) ? kinds[eng::code_of(kind)] : bounds_of(kind);
}

glm::vec4 choose_paint(VehicleKind kind, std::optional<glm::vec4> paint, std::uint64_t seed) {
    if (paint) return *paint;
    if (const std::optional<std::uint32_t> fixed = vehicle_spec(kind).fixed_colour) return color_from_hex(*fixed);
    SplitMix64 rng{seed ^ 0x9E3779B97F4A7C15ull};
    return color_from_hex(kPalette[rng.next_u64() % kPalette.size()]);
}

eng::StandardMaterial paint_material(glm::vec4 paint) {
    eng::StandardMaterial m;
    m.base_color = paint;
    m.perceptual_roughness = 0.3f;
    m.metallic = 0.2f;
    m.clear_coat = 0.9f;
    m.clear_coat_perceptual_roughness = 0.12f;
    return m;
}

float part_max_hp(PartId id) {
    const std::size_t i = static_cast<std::size_t>(id);
    return i < kPartHp.size() ? kPartHp[i] : 0.0f;
}

eng::Entity spawn_vehicle(eng::Commands& commands, const VehicleModelCache& cache, eng::Assets<eng::Mesh>& meshes,
                          eng::Assets<eng::StandardMaterial>& materials, VehicleKind kind, glm::vec3 position,
                          float yaw, std::optional<glm::vec4> paint, std::uint8_t controller, std::uint64_t seed) {
    const VehicleSpec spec = vehicle_spec(kind);
    const vehicle_models::VehicleModel& model = cache.model(kind);

    Vehicle vehicle;
    vehicle.paint = choose_paint(kind, paint, seed);
    vehicle.paint_material = materials.add(paint_material(vehicle.paint));
    const auto material_of = [&](MaterialSlot slot) -> const eng::Handle<eng::StandardMaterial>& {
        return slot == MaterialSlot::Paint ? vehicle.paint_material : cache.material(slot);
    };

    const eng::Entity root =
        commands
            .spawn(eng::Name{std::string(spec.name)}, eng::RigidBody::Dynamic, eng::Collider::compound(collision_boxes(kind)),
                   eng::Mass{spec.handling.mass}, eng::CenterOfMass{spec.body_centre},
                   eng::Friction{kFriction, eng::CombineRule::Average},
                   eng::Restitution{kRestitution, eng::CombineRule::Average}, eng::AngularDamping{kAngularDamping},
                   kVehicleLayers, eng::ExternalForces{},
                   eng::Transform{position, glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f))}, eng::Visibility{},
                   VehicleInput{}, Stillness{})
            .insert(common::VehicleBody{})
            .id();
    const auto child = [&](auto&&... components) {
        return commands.spawn(std::forward<decltype(components)>(components)..., eng::ChildOf{root}).id();
    };
    // Each mesh of the vehicle hands over to its far twin; a cache built without them draws near.
    const FarModel& far = cache.far_of(kind);
    const auto far_with = [&](eng::Entity e, const eng::Handle<eng::Mesh>& mesh) {
        if (mesh) commands.entity(e).insert(eng::FarMesh{mesh, kFarModelFrom, kFarModelMargin});
    };
    const auto far_at = [&](eng::Entity e, const std::vector<eng::Handle<eng::Mesh>>& list, std::size_t i,
                            std::size_t near_count) {
        if (list.size() == near_count && i < list.size()) far_with(e, list[i]);
    };

    const float travel = spec.handling.suspension_length;
    const WheelPair& wheel_meshes = cache.wheels_of(kind);
    vehicle.wheels.reserve(spec.wheels.size());
    for (std::size_t i = 0; i < spec.wheels.size(); ++i) {
        const WheelSpec& w = spec.wheels[i];
        const eng::Entity tyre =
            child(WheelVisual{root, i}, eng::Mesh3d{wheel_meshes.tyre},
                  eng::MeshMaterial3d<eng::StandardMaterial>{cache.material(MaterialSlot::Rubber)},
                  eng::Transform::from_translation(w.mount - glm::vec3(0.0f, kSpawnDrop * travel, 0.0f)),
                  visibility(spec.hide_wheels));
        const eng::Entity rim =
            commands
                .spawn(eng::Mesh3d{wheel_meshes.rim},
                       eng::MeshMaterial3d<eng::StandardMaterial>{cache.material(MaterialSlot::WheelMetal)},
                       eng::Transform{}, eng::Visibility{}, eng::ChildOf{tyre})
                .id();
        far_with(tyre, far.wheels.tyre);
        far_with(rim, far.wheels.rim);
        WheelState state;
        state.visual = tyre;
        state.radius = spec.wheel_radius;
        state.compression = kSpawnCompression * travel;
        state.mount = w.mount;
        state.steers = w.steers;
        state.driven = w.driven;
        state.rear = w.rear;
        vehicle.wheels.push_back(state);
    }

    // Every vehicle owns its body mesh: dents change it.
    eng::Handle<eng::Mesh> body = meshes.add(meshgen::finish_mesh(model.body));
    const float body_dent = 0.75f * std::min(1.0f, std::max(0.4f, spec.half_extents.y));
    far_with(child(deformable(model.body, body, body_dent), eng::Mesh3d{body},
                   eng::MeshMaterial3d<eng::StandardMaterial>{vehicle.paint_material}, eng::Transform{},
                   eng::Visibility{}),
             far.body);

    const std::vector<SlotMeshHandle>& slot_meshes = cache.slot_meshes_of(kind);
    for (std::size_t i = 0; i < slot_meshes.size(); ++i) {
        const SlotMeshHandle& s = slot_meshes[i];
        const eng::Entity e = child(eng::Mesh3d{s.mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material_of(s.slot)},
                                    eng::Transform{}, eng::Visibility{});
        far_at(e, far.slot_meshes, i, slot_meshes.size());
        switch (s.slot) {
            case MaterialSlot::TailLamp: commands.entity(e).insert(TailLights{root, 0}); break;
            case MaterialSlot::IndicatorLeft: commands.entity(e).insert(Blinker{root, 1, false}); break;
            case MaterialSlot::IndicatorRight: commands.entity(e).insert(Blinker{root, 0, false}); break;
            case MaterialSlot::SirenRed:
            case MaterialSlot::SirenBlue:
                commands.entity(e).insert(SirenLamp{root, s.slot == MaterialSlot::SirenBlue}, visibility(true));
                break;
            default: break;
        }
    }

    if (const std::optional<eng::Handle<eng::Mesh>>& glass = cache.glass_of(kind))
        far_with(child(GlassPart{root}, eng::Mesh3d{*glass},
                       eng::MeshMaterial3d<eng::StandardMaterial>{cache.material(MaterialSlot::Water)},
                       eng::Transform{}, eng::Visibility{}),
                 far.glass);

    for (std::size_t i = 0; i < model.parts.size(); ++i) {
        const vehicle_models::ModelPart& part = model.parts[i];
        eng::Handle<eng::Mesh> mesh = meshes.add(meshgen::finish_mesh(part.mesh));
        far_at(child(VehiclePart{root, part_max_hp(part.id), part.centre, part.half_extents, part.id, false},
                     deformable(part.mesh, mesh, kPartMaxDent), eng::Mesh3d{mesh},
                     eng::MeshMaterial3d<eng::StandardMaterial>{material_of(part.slot)}, eng::Transform{},
                     eng::Visibility{}),
               far.parts, i, model.parts.size());
        if (part.id == PartId::LeftWing || part.id == PartId::RightWing) ++vehicle.wings;
    }

    spawn_headlight(commands, root, vehicle_models::lamp_centres(model, MaterialSlot::Headlamp));

    const std::vector<SpinnerMesh>& spinners = cache.spinners_of(kind);
    for (std::size_t i = 0; i < spinners.size(); ++i) {
        const SpinnerMesh& s = spinners[i];
        far_at(child(Spinner{root, s.axis, 0.0f}, eng::Mesh3d{s.mesh},
                     eng::MeshMaterial3d<eng::StandardMaterial>{cache.material(s.slot)},
                     eng::Transform::from_translation(s.pivot), eng::Visibility{}),
               far.spinners, i, spinners.size());
    }

    vehicle.handling = spec.handling;
    vehicle.half_extents = spec.half_extents;
    vehicle.body_centre = spec.body_centre;
    vehicle.engine_point = model.engine_at;
    vehicle.exhaust_point = model.exhaust_at;
    vehicle.seat = spec.seat;
    vehicle.controller = controller;
    vehicle.kind = kind;
    commands.entity(root).insert(std::move(vehicle));
    return root;
}

}  // namespace vehicles
