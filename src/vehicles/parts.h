#pragma once
// Bodywork that takes a beating: a part near a crash loses hit points, hangs from its hinge
// once badly hurt and falls off as a loose body the player can pick up; a hard hit by a wheel
// can send the wheel rolling away on its own.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <optional>
#include <span>
#include <string_view>

#include "common/common.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// Marks a loose part or wheel lying in the world.
struct DetachedPart {
    std::string_view name;
};

// The name a part goes by in notices and in the player's hands.
std::string_view part_name(vehicle_models::PartId id);

// How far body-frame `point` lies outside a part's box (0 inside it).
float part_distance(glm::vec3 point, glm::vec3 centre, glm::vec3 half_extents);

// The hit points an impact of `strength` takes off a part `distance` from it.
float part_damage(float distance, float strength);

// How a part of `hp` hangs from its hinge; none while it is still more than 65 % whole.
std::optional<eng::Transform> hinge_pose(const VehiclePart& part, float max_hp);

// A loose part's body: its mass, and its throw away from the hit at body-frame `point` by a
// vehicle turned by `rotation` moving at `velocity`.
float loose_part_mass(glm::vec3 half_extents);
glm::vec3 loose_part_velocity(const VehiclePart& part, glm::vec3 point, glm::quat rotation, glm::vec3 velocity);

// What a crash gives the parts of one vehicle: where it hit, how hard, how the vehicle stands
// and moves, and the crash's share of the frame's draws.
struct PartsHit {
    eng::Entity vehicle;
    glm::vec3 point{0.0f};  // body frame
    glm::vec3 at{0.0f};     // world
    float strength = 0.0f;
    const eng::GlobalTransform* transform = nullptr;
    glm::vec3 velocity{0.0f};
    SplitMix64* draws = nullptr;
};

// A vehicle's bodywork, its body and its parts: what dents, and what takes the hits.
using BodyworkQuery = eng::Query<eng::Mut<Deformable>, VehiclePart*>;
// How a part is placed and drawn; kept apart from the glass and the wheels, whose visibility
// a crash writes too.
using PartLookQuery =
    eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>, const eng::Mesh3d*,
               const eng::MeshMaterial3d<eng::StandardMaterial>*, eng::With<VehiclePart>, eng::Without<GlassPart>,
               eng::Without<WheelVisual>>;
using WheelVisualQuery = eng::Query<eng::Mut<eng::Visibility>, const eng::GlobalTransform*, const eng::Mesh3d*,
                                    const eng::MeshMaterial3d<eng::StandardMaterial>*, eng::With<WheelVisual>>;

// Damages, bends and knocks off every attached part among the hit vehicle's `children` near the hit.
void damage_parts(const PartsHit& hit, Vehicle& vehicle, std::span<const eng::Entity> children,
                  BodyworkQuery& bodywork, PartLookQuery& looks, eng::Commands& commands,
                  eng::MessageWriter<common::GameEvent>& events, eng::MessageWriter<common::Notify>& notices);

// Sends wheel `wheel`, already knocked off, rolling away as a body of its own.
void launch_runaway_wheel(const PartsHit& hit, Vehicle& vehicle, std::size_t wheel, WheelVisualQuery& visuals,
                          eng::Commands& commands, eng::MessageWriter<common::GameEvent>& events,
                          eng::MessageWriter<common::Notify>& notices);

}  // namespace vehicles
