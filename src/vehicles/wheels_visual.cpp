#include "vehicles/wheels_visual.h"

namespace vehicles {
namespace {

constexpr float kBurstScale = 0.8f;
constexpr float kSpinnerIdle = 3.0f;          // rad/s
constexpr float kSpinnerPerThrottle = 55.0f;  // rad/s at full throttle, over the idle

}  // namespace

eng::Transform wheel_pose(const WheelState& wheel, float suspension_length) {
    const glm::vec3 at = wheel.mount - glm::vec3(0.0f, suspension_length - wheel.compression, 0.0f);
    const glm::quat turn = glm::angleAxis(-wheel.steer, glm::vec3(0.0f, 1.0f, 0.0f)) *
                           glm::angleAxis(-wheel.spin_angle, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 scale = wheel.tyre_burst ? glm::vec3(1.0f, kBurstScale, kBurstScale) : glm::vec3(1.0f);
    return eng::Transform{at, turn, scale};
}

float spinner_rate(const Vehicle* vehicle) {
    if (!vehicle || vehicle->wrecked) return 0.0f;
    return kSpinnerPerThrottle * vehicle->throttle + kSpinnerIdle;
}

void pose_wheel_visuals(eng::Query<const WheelVisual&, eng::Mut<eng::Transform>> wheels,
                        eng::Query<const Vehicle&> vehicles) {
    wheels.each([&](const WheelVisual& visual, eng::Mut<eng::Transform> transform) {
        const Vehicle* vehicle = vehicles.get(visual.vehicle);
        if (!vehicle || visual.wheel >= vehicle->wheels.size()) return;
        const eng::Transform pose = wheel_pose(vehicle->wheels[visual.wheel], vehicle->handling.suspension_length);
        // Parked cars' wheels stay put: leave their transforms unchanged for propagation.
        const eng::Transform& now = *transform;
        if (pose.translation != now.translation || pose.rotation != now.rotation || pose.scale != now.scale)
            transform.write() = pose;
    });
}

void turn_spinners(eng::Res<eng::Time> time, eng::Query<Spinner&, eng::Transform&> spinners,
                   eng::Query<const Vehicle&> vehicles) {
    const float dt = time->delta_secs();
    spinners.each([&](Spinner& spinner, eng::Transform& transform) {
        spinner.angle += spinner_rate(vehicles.get(spinner.vehicle)) * dt;
        transform.rotation = glm::angleAxis(spinner.angle, spinner.axis);
    });
}

}  // namespace vehicles
