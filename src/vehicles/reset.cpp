#include "vehicles/reset.h"

#include <algorithm>
#include <cmath>

#include "worldgen/queries.h"

namespace vehicles {
namespace {

// A reset vehicle lands from its lift without hurting itself.
constexpr float kLandingCooldown = 0.5f;
// A forward axis this close to straight up or down (squared, on the ground plane) has no heading.
constexpr float kNoHeading = 1e-6f;

glm::quat heading(float yaw) { return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)); }

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

std::optional<Placement> reset_placement(const worldgen::IslandLayout* layout, glm::vec3 position,
                                         glm::quat rotation, const std::optional<std::pair<glm::vec3, float>>& target) {
    Placement to;
    if (target) {
        to = {target->first, heading(target->second)};
    } else {
        const glm::vec3 forward = rotation * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec2 flat(forward.x, forward.z);
        const float yaw = glm::dot(flat, flat) > kNoHeading ? std::atan2(-flat.x, -flat.y) : 0.0f;
        const float ground = layout ? worldgen::floor_height_at(*layout, position) : 0.0f;
        to = {{position.x, std::max(position.y, std::max(ground, 0.0f)) + kResetLift, position.z},
              heading(yaw)};
    }
    const glm::quat& q = to.rotation;
    if (!finite(to.position) || !std::isfinite(q.w) || !finite(glm::vec3(q.x, q.y, q.z))) return std::nullopt;
    return to;
}

void reset_vehicles(eng::MessageReader<ResetVehicle> requests, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<eng::Mut<Vehicle>, eng::Mut<eng::Position>, eng::Mut<eng::Rotation>,
                               eng::Mut<eng::LinearVelocity>, eng::Mut<eng::AngularVelocity>, eng::Mut<eng::Transform>>
                        vehicles) {
    const worldgen::IslandLayout* island = layout ? &**layout : nullptr;
    for (const ResetVehicle& request : requests.read()) {
        auto found = vehicles.get(request.vehicle);
        if (!found) continue;  // gone since it was asked for
        auto& [vehicle, position, rotation, velocity, spin, transform] = *found;
        const std::optional<Placement> to = reset_placement(island, position->value, rotation->value, request.target);
        if (!to) continue;
        position.write().value = to->position;
        rotation.write().value = to->rotation;
        velocity.write().value = glm::vec3(0.0f);
        spin.write().value = glm::vec3(0.0f);
        eng::Transform& t = transform.write();
        t.translation = to->position;
        t.rotation = to->rotation;
        Vehicle& v = vehicle.write();
        v.impact_cooldown = kLandingCooldown;
        v.prev_velocity = glm::vec3(0.0f);
        v.airtime = 0.0f;
        v.flip_roll = 0.0f;
        v.flip_pitch = 0.0f;
    }
}

}  // namespace vehicles
