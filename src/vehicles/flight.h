#pragma once
// The two flight models as plain functions: the fixed-wing aircraft's lever, thrust, lift,
// drag and controls, and the helicopter's rotor, lift and attitude.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>

namespace vehicles {

// Below this airspeed an aircraft is a car with no drive.
inline constexpr float kFlyingSpeed = 2.0f;

// --- fixed-wing aircraft --------------------------------------------------

// Shift and Ctrl move the lever: empty to full in about 1.4 s.
float move_lever(float lever, float power, float dt);
float aircraft_thrust(float thrust, float lever, float output, float speed, float top_speed, bool alien_engine);
// Lift at an angle of attack, falling away past the stall at 0.38 rad.
float lift_coefficient(float angle_of_attack);
float drag_coefficient(float lift_coefficient);

struct AircraftState {
    glm::vec3 velocity{0.0f};
    glm::vec3 angular_velocity{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    float wing_area = 0.0f;
    std::uint8_t wings = 2;
    bool grounded = false;
};

struct AircraftControls {
    float pitch = 0.0f;
    float roll = 0.0f;
    float yaw = 0.0f;
};

struct Aero {
    glm::vec3 force{0.0f};                 // N, central
    glm::vec3 angular_acceleration{0.0f};  // rad/s²
};

// Lift, drag and the control and self-levelling turns; nothing at or below kFlyingSpeed.
Aero aircraft_aero(const AircraftState& a, const AircraftControls& c);

// --- helicopter -----------------------------------------------------------

struct HeliKeys {
    float power = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float yaw = 0.0f;
};

struct Rotor {
    float speed = 0.0f;  // 0..1
    float idle = 0.0f;   // s standing on the ground untouched
};

// The rotor keeps turning while flying or hovering hands-off, winds down after 4 s standing
// untouched, and any key starts it again.
Rotor step_rotor(Rotor rotor, const HeliKeys& keys, bool engine_runs, std::size_t grounded, float dt);

// The collective the rotor works with. Standing on two or more wheels with Shift released it
// lets the helicopter settle as Ctrl does: carrying the whole weight there, it would leave the
// springs nothing to bear, they would push it clear of the ground, and a helicopter that never
// stands never winds its rotor down.
float effective_collective(float power, std::size_t grounded);

// The rotor's lift along the body's up axis, N: the weight when hands-off (damping the
// climb), 1.75 times it with Shift and a quarter with Ctrl.
float rotor_lift(float output, float rotor, float power, float payload_mass, float mass, float vertical_speed,
                 float up_y);

// The lean the keys ask for, levelling itself when released, and turning with Q/E.
glm::vec3 helicopter_attitude(float rotor, const HeliKeys& keys, glm::vec3 forward, glm::vec3 right,
                              glm::vec3 angular_velocity);

}  // namespace vehicles
