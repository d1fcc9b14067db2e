#pragma once
// The wheel meshes and spinning parts follow the simulation each frame: the driving model
// keeps wheels as records, these systems show them.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app.h"
#include "engine/transform.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// Where a wheel's mesh sits, relative to the body: hanging a full travel below its mount when
// the spring is relaxed, steered about Y after rolling about X, squashed across the axle
// when the tyre has burst.
eng::Transform wheel_pose(const WheelState& wheel, float suspension_length);

// rad/s: a running rotor idles at 3 and reaches 58 at full throttle; a wreck's stands still.
float spinner_rate(const Vehicle* vehicle);

void pose_wheel_visuals(eng::Query<const WheelVisual&, eng::Mut<eng::Transform>> wheels,
                        eng::Query<const Vehicle&> vehicles);
void turn_spinners(eng::Res<eng::Time> time, eng::Query<Spinner&, eng::Transform&> spinners,
                   eng::Query<const Vehicle&> vehicles);

}  // namespace vehicles
