#include "vehicles/parts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ecs/name.h"
#include "glitches_state/glitches_state.h"
#include "vehicles/spawn.h"

namespace vehicles {
namespace {

using vehicle_models::PartId;

// A crash below this leaves the bodywork alone.
constexpr float kPartSafeStrength = 2.5f;
constexpr float kPartDamagePerStrength = 10.0f;
// A part hangs once it has less than this share of its hit points left.
constexpr float kStaysStraight = 0.65f;

// Loose bits are members of layer 3 only and meet everything.
constexpr eng::CollisionLayers kLooseLayers{0b1000u, 0xFFFFFFFFu};
constexpr float kLooseDensity = 800.0f;  // kg per unit of hx·hy·hz
constexpr float kLooseBaseMass = 25.0f;
constexpr float kWheelMass = 30.0f;

enum class Axis : std::uint8_t { X, Y, Z };
// Where the hinge sits on the part's box: the centre, or the middle of one face.
enum class Pivot : std::uint8_t { Centre, PlusX, PlusZ, MinusZ, MinusY };

struct PartInfo {
    std::string_view name;
    Pivot pivot;
    Axis axis;
    float swing;  // rad, at the last hit point
};

constexpr std::array<PartInfo, 16> kParts{{
    {"front bumper", Pivot::PlusX, Axis::Z, -0.55f},
    {"rear bumper", Pivot::PlusX, Axis::Z, -0.55f},
    {"hood", Pivot::PlusZ, Axis::X, -0.6f},
    {"door", Pivot::MinusZ, Axis::Y, 0.9f},
    {"door", Pivot::MinusZ, Axis::Y, -0.9f},
    {"mirror", Pivot::Centre, Axis::X, 0.15f},
    {"mirror", Pivot::Centre, Axis::X, 0.15f},
    {"tailgate", Pivot::MinusY, Axis::X, 0.8f},
    {"spoiler", Pivot::Centre, Axis::X, 0.15f},
    {"bulldozer blade", Pivot::Centre, Axis::X, 0.15f},
    {"WING", Pivot::Centre, Axis::X, 0.15f},
    {"WING", Pivot::Centre, Axis::X, 0.15f},
    {"tail", Pivot::Centre, Axis::X, 0.15f},
    {"number plate", Pivot::PlusX, Axis::Z, -0.7f},
    {"number plate", Pivot::PlusX, Axis::Z, -0.7f},
    {"exhaust", Pivot::MinusZ, Axis::X, 0.4f},
}};

const PartInfo* info(PartId id) {
    const std::size_t i = static_cast<std::size_t>(id);
    return i < kParts.size() ? &kParts[i] : nullptr;
}

glm::vec3 pivot_of(Pivot pivot, glm::vec3 c, glm::vec3 h) {
    switch (pivot) {
        case Pivot::PlusX: return {c.x + h.x, c.y, c.z};
        case Pivot::PlusZ: return {c.x, c.y, c.z + h.z};
        case Pivot::MinusZ: return {c.x, c.y, c.z - h.z};
        case Pivot::MinusY: return {c.x, c.y - h.y, c.z};
        case Pivot::Centre: break;
    }
    return c;
}

glm::vec3 axis_of(Axis axis) {
    switch (axis) {
        case Axis::Y: return {0.0f, 1.0f, 0.0f};
        case Axis::Z: return {0.0f, 0.0f, 1.0f};
        case Axis::X: break;
    }
    return {1.0f, 0.0f, 0.0f};
}

bool is_wing(PartId id) { return id == PartId::LeftWing || id == PartId::RightWing; }

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A spin of up to 6 rad/s about each axis, from three draws in x, y, z order.
glm::vec3 tumble(SplitMix64& draws) {
    const float x = draws.next_unit();
    const float y = draws.next_unit();
    const float z = draws.next_unit();
    return glm::vec3(12.0f * x - 6.0f, 12.0f * y - 6.0f, 12.0f * z - 6.0f);
}

// What a loose copy of a part or wheel shares with the vehicle's: the same mesh and material.
void give_look(eng::EntityCommands loose, const eng::Mesh3d* mesh,
               const eng::MeshMaterial3d<eng::StandardMaterial>* material) {
    if (mesh) loose.insert(*mesh);
    if (material) loose.insert(*material);
}

// Left for the player to pick up, gone after five minutes.
common::Lifetime lying_about() { return common::Lifetime{300.0f, 2.0f, glm::vec3(1.0f), true}; }

}  // namespace

std::string_view part_name(PartId id) {
    const PartInfo* p = info(id);
    return p ? p->name : std::string_view("part");
}

float part_distance(glm::vec3 point, glm::vec3 centre, glm::vec3 half_extents) {
    const glm::vec3 outside = glm::max(glm::abs(point - centre) - half_extents, glm::vec3(0.0f));
    return glm::length(outside);
}

float part_damage(float distance, float strength) {
    const float over = strength - kPartSafeStrength;
    // Written so that a strength that is not a number does no harm either.
    return over > 0.0f ? (1.0f - distance) * over * kPartDamagePerStrength : 0.0f;
}

std::optional<eng::Transform> hinge_pose(const VehiclePart& part, float max_hp) {
    const PartInfo* p = info(part.id);
    const float left = max_hp > 0.0f ? std::clamp(part.hp / max_hp, 0.0f, 1.0f) : 1.0f;
    // Compared as the share left, so that a part at exactly 65 % still hangs straight.
    if (!p || !(left < kStaysStraight)) return std::nullopt;
    const float angle = (kStaysStraight - left) / kStaysStraight * p->swing;
    const glm::quat q = glm::angleAxis(angle, axis_of(p->axis));
    const glm::vec3 pivot = pivot_of(p->pivot, part.centre, part.half_extents);
    return eng::Transform{pivot - q * pivot, q};
}

float loose_part_mass(glm::vec3 half_extents) {
    return kLooseDensity * half_extents.x * half_extents.y * half_extents.z + kLooseBaseMass;
}

glm::vec3 loose_part_velocity(const VehiclePart& part, glm::vec3 point, glm::quat rotation, glm::vec3 velocity) {
    const glm::vec3 away = point - part.centre;
    const float length = glm::length(away);
    const glm::vec3 u = length > 0.0f && std::isfinite(length) ? away / length : glm::vec3(0.0f);
    return -3.0f * (rotation * u) + 0.7f * velocity + glm::vec3(0.0f, 3.0f, 0.0f);
}

void damage_parts(const PartsHit& hit, Vehicle& vehicle, std::span<const eng::Entity> children,
                  BodyworkQuery& bodywork, PartLookQuery& looks, eng::Commands& commands,
                  eng::MessageWriter<common::GameEvent>& events, eng::MessageWriter<common::Notify>& notices) {
    const bool player = vehicle.controller == kPlayer;
    const eng::Transform placed = hit.transform->decompose();
    for (const eng::Entity child : children) {
        auto found = bodywork.get(child);
        if (!found) continue;
        VehiclePart* part = std::get<1>(*found);
        if (!part || part->vehicle != hit.vehicle || part->detached) continue;
        const float d = part_distance(hit.point, part->centre, part->half_extents);
        if (!(d < 1.0f)) continue;
        part->hp -= part_damage(d, hit.strength);
        auto look = looks.get(child);
        if (part->hp > 0.0f) {
            if (const std::optional<eng::Transform> pose = hinge_pose(*part, part_max_hp(part->id)); pose && look)
                std::get<0>(*look).write() = *pose;
            continue;
        }
        part->detached = true;
        if (look) std::get<1>(*look).write().mode = eng::Visibility::Hidden;
        const std::string_view name = part_name(part->id);
        if (is_wing(part->id)) {
            if (vehicle.wings > 0) --vehicle.wings;
            if (player) notices.write(common::Notify{"A WING FELL OFF. THIS IS FINE.", 3});
        }
        // The mesh is in vehicle space: the copy starts exactly where the part was, unbent.
        const glm::vec3 spin = tumble(*hit.draws);
        std::vector<eng::ColliderPart> shape{
            {part->centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
             eng::Collider::cuboid(2.0f * part->half_extents.x, 2.0f * part->half_extents.y,
                                   2.0f * part->half_extents.z)}};
        eng::EntityCommands loose = commands.spawn(
            eng::Name{"Detached part"}, DetachedPart{name}, common::Grabbable{name}, placed, eng::Visibility{},
            eng::RigidBody::Dynamic, eng::Collider::compound(std::move(shape)),
            eng::Mass{loose_part_mass(part->half_extents)},
            eng::LinearVelocity{loose_part_velocity(*part, hit.point, placed.rotation, hit.velocity)},
            eng::AngularVelocity{spin}, kLooseLayers, lying_about());
        if (look) give_look(loose, std::get<2>(*look), std::get<3>(*look));
        if (player) {
            events.write(common::GameEvent{common::event::PartLost{hit.at}});
            notices.write(common::Notify{"-1 " + upper(name), 1});
        }
    }
}

void launch_runaway_wheel(const PartsHit& hit, Vehicle& vehicle, std::size_t wheel, WheelVisualQuery& visuals,
                          eng::Commands& commands, eng::MessageWriter<common::GameEvent>& events,
                          eng::MessageWriter<common::Notify>& notices) {
    if (wheel >= vehicle.wheels.size()) return;
    WheelState& state = vehicle.wheels[wheel];
    state.detached = true;
    if (auto found = visuals.get(state.visual)) {
        auto& [shown, placed, mesh, material] = *found;
        shown.write().mode = eng::Visibility::Hidden;
        // Without a place and a shape there is nothing to send rolling; the wheel is gone all the same.
        if (placed && mesh) {
            const eng::Transform from = placed->decompose();
            const float r = state.radius;
            const glm::quat on_axle = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0.0f, 0.0f, 1.0f));
            std::vector<eng::ColliderPart> shape{{glm::vec3(0.0f), on_axle, eng::Collider::cylinder(r, 0.6f * r)}};
            const glm::quat body = hit.transform->decompose().rotation;
            // Rolling on at the vehicle's speed.
            const glm::vec3 roll =
                -(glm::length(hit.velocity) / std::max(r, 0.1f)) * (body * glm::vec3(1.0f, 0.0f, 0.0f));
            // The tyre's own material is the cache's rubber, as spawning gave it.
            eng::EntityCommands loose = commands.spawn(
                eng::Name{"Runaway wheel"}, DetachedPart{"wheel"}, glitches::RunawayWheel{r}, common::Grabbable{"wheel"},
                eng::Transform{from.translation, glm::normalize(from.rotation), from.scale}, eng::Visibility{},
                eng::RigidBody::Dynamic, eng::Collider::compound(std::move(shape)), eng::Mass{kWheelMass},
                eng::LinearVelocity{1.05f * hit.velocity + glm::vec3(0.0f, 2.0f, 0.0f)}, eng::AngularVelocity{roll},
                kLooseLayers, lying_about());
            give_look(loose, mesh, material);
        }
    }
    if (vehicle.controller == kPlayer) {
        notices.write(common::Notify{"A WHEEL HAS LEFT THE CHAT", 1});
        events.write(common::GameEvent{common::event::PartLost{hit.at}});
    }
}

}  // namespace vehicles
