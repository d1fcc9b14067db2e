#pragma once
// Putting a vehicle back on its wheels, upright and still: where it stands, lifted clear of
// the ground, or at a given place and heading. It mends nothing.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <optional>
#include <utility>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace vehicles {

// How high over the ground (or over where it is, when higher) a vehicle is put back.
inline constexpr float kResetLift = 1.8f;

struct Placement {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Where a reset puts a vehicle now at `position`, turned by `rotation`: at the target exactly,
// or upright over where it stands with its heading kept, never below the ground (a tunnel's
// floor inside one), the sea or itself. None when the answer would not be a place.
std::optional<Placement> reset_placement(const worldgen::IslandLayout* layout, glm::vec3 position,
                                         glm::quat rotation, const std::optional<std::pair<glm::vec3, float>>& target);

void reset_vehicles(eng::MessageReader<ResetVehicle> requests, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<eng::Mut<Vehicle>, eng::Mut<eng::Position>, eng::Mut<eng::Rotation>,
                               eng::Mut<eng::LinearVelocity>, eng::Mut<eng::AngularVelocity>, eng::Mut<eng::Transform>>
                        vehicles);

}  // namespace vehicles
