#include "vehicles/flight.h"

#include <algorithm>
#include <cmath>

#include "vehicles/drive.h"

namespace vehicles {
namespace {

constexpr float kStallAngle = 0.38f;

// unit(v), or zero when v has no finite non-zero length.
glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    return std::isfinite(len) && len > 0.0f ? v / len : glm::vec3(0.0f);
}

}  // namespace

float move_lever(float lever, float power, float dt) { return std::clamp(lever + power * dt * 0.7f, 0.0f, 1.0f); }

float aircraft_thrust(float thrust, float lever, float output, float speed, float top_speed, bool alien_engine) {
    const float ratio = top_speed > 0.0f ? speed / top_speed : 1.0f;
    const float fade = std::max(0.0f, 1.0f - ratio * ratio * ratio);
    return thrust * lever * output * fade * (alien_engine ? 1.8f : 1.0f);
}

float lift_coefficient(float angle_of_attack) {
    float cl = 4.2f * angle_of_attack + 0.45f;
    const float a = std::abs(angle_of_attack);
    if (a > kStallAngle) cl *= std::max(1.0f - (a - kStallAngle) * 2.2f, 0.15f);
    return std::clamp(cl, -1.0f, 1.35f);
}

float drag_coefficient(float lift_coefficient) { return 0.02f + 0.05f * lift_coefficient * lift_coefficient; }

Aero aircraft_aero(const AircraftState& a, const AircraftControls& c) {
    const float speed = glm::length(a.velocity);
    if (!(speed > kFlyingSpeed)) return {};
    const glm::vec3 d = a.velocity / speed;
    const float alpha = std::atan2(-glm::dot(d, a.up), std::max(glm::dot(d, a.forward), 0.05f));
    const float cl = lift_coefficient(alpha);
    const float cd = drag_coefficient(cl);
    const float q = 0.6125f * speed * speed;
    const glm::vec3 lift_dir = unit_or_zero(glm::cross(a.right, d));
    const float hw = static_cast<float>(a.wings) * 0.5f;

    Aero out;
    out.force = q * a.wing_area * (cl * hw * lift_dir - cd * (0.7f * hw + 0.3f) * d);

    const float authority = std::clamp(q / 900.0f, 0.12f, 1.5f);
    glm::vec3 turn = -1.7f * c.pitch * authority * a.right + 2.0f * c.roll * authority * a.forward -
                     c.yaw * authority * a.up;
    // One wing left keeps it rolling.
    if (a.wings == 1) turn += 2.5f * authority * a.forward;
    if (!a.grounded && std::abs(c.roll) < 0.1f) turn += 2.2f * authority * a.right.y * a.forward;
    turn += glm::cross(a.forward, d) * std::min(speed, 60.0f) * 0.07f;
    turn += glm::vec3(0.0f, -0.9f * authority * a.right.y * std::min(speed / 40.0f, 1.0f), 0.0f);
    if (!a.grounded) turn -= 0.9f * a.angular_velocity;
    out.angular_acceleration = turn;
    return out;
}

Rotor step_rotor(Rotor rotor, const HeliKeys& keys, bool engine_runs, std::size_t grounded, float dt) {
    float target = 0.0f;
    if (keys.power != 0.0f || keys.pitch != 0.0f || keys.roll != 0.0f) {
        rotor.idle = 0.0f;
        target = engine_runs ? 1.0f : 0.0f;
    } else {
        if (keys.yaw != 0.0f || grounded < 2) rotor.idle = 0.0f;
        else rotor.idle += dt;
        const bool turning = keys.yaw != 0.0f || rotor.speed > 0.0f;
        target = engine_runs && rotor.idle < 4.0f && turning ? 1.0f : 0.0f;
    }
    const float rate = (target > 0.5f ? 0.45f : 0.25f) * dt;
    rotor.speed += std::clamp(target - rotor.speed, -rate, rate);
    return rotor;
}

float effective_collective(float power, std::size_t grounded) {
    return grounded >= 2 && power <= 0.0f ? -1.0f : power;
}

float rotor_lift(float output, float rotor, float power, float payload_mass, float mass, float vertical_speed,
                 float up_y) {
    const float weight = (0.75f * power + 1.0f) * (payload_mass + mass) * kGravity;
    const float lift = std::max(output, 0.4f) * rotor * (weight - 0.9f * mass * vertical_speed * rotor) /
                       std::max(up_y, 0.6f);
    return std::max(lift, 0.0f);
}

glm::vec3 helicopter_attitude(float rotor, const HeliKeys& keys, glm::vec3 forward, glm::vec3 right,
                              glm::vec3 angular_velocity) {
    const float ep = 9.0f * (-0.42f * keys.pitch - std::asin(std::clamp(forward.y, -1.0f, 1.0f)));
    const float er = 9.0f * (0.38f * keys.roll + std::asin(std::clamp(right.y, -1.0f, 1.0f)));
    return rotor * (ep * right + er * forward + glm::vec3(0.0f, -2.2f * keys.yaw, 0.0f) - 3.0f * angular_velocity);
}

}  // namespace vehicles
