#pragma once
// The arcade driving model's rules as plain functions of plain numbers: pedals, steering,
// tyre grip and forces, suspension, body forces, air time and the sea. The per-step system
// over the vehicles reads them; the tests call them directly.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"

namespace vehicles {

inline constexpr float kGravity = 9.81f;
// Below this height a vehicle is in the sea.
inline constexpr float kSeaLevel = 1.5f;

// --- engine and pedals ----------------------------------------------------

// A wrecked or drowned engine does not run.
bool engine_runs(bool wrecked, float submersion);
// The share of the engine's power a run-down engine still gives; 0 when it cannot run.
float engine_output(bool wrecked, float submersion, float engine_health);

struct Pedals {
    float drive = 0.0f;  // -0.55..1, reverse at 55 %
    float brake = 0.0f;  // 0..1
};

// Forward while rolling backwards brakes, and back while rolling forwards; aircraft only
// brake with the handbrake.
Pedals pedals(float throttle, float forward_speed, bool aircraft, bool handbrake, bool engine_runs);

// The lock narrows with speed so that fast cars do not flip on a flick of the stick.
float steer_target(float max_steer, float forward_speed, float steer);
// The steering angle after one step of slewing toward `target` at 3.2 rad/s.
float slew_steering(float angle, float target, float dt);

struct EngineFactors {
    float force = 1.0f;
    float top_speed = 1.0f;
};
EngineFactors engine_factors(bool alien_engine);

// Per driven wheel: half as much again at a standstill, fading to nothing at `top_speed`
// (already the effective one). A vehicle with no driven wheel left divides by 1.
float drive_force(float engine_force, float drive, float output, float speed, float top_speed,
                  std::size_t driven_count, bool alien_engine);

// --- grip -----------------------------------------------------------------

// The north's band of the grid, where the snowmobile is at home and the lake freezes.
bool in_north_band(float x);
float surface_grip(worldgen::GroundKind ground);
// The snowmobile is the one kind with a factor of its own.
float kind_grip_factor(VehicleKind kind, worldgen::GroundKind ground, float contact_x);
// A contact in one of the published tunnels: within its width of the axis and
// between 2.5 m under its floor and its clearance over it.
bool in_tunnel(std::span<const worldgen::Tunnel> tunnels, glm::vec3 contact);
// The same over the north's published list, read under its lock.
bool in_published_tunnel(glm::vec3 contact);
// Ice on the north's lake, outside its tunnels, and a little on its roads.
float ice_factor(float contact_x, bool in_tunnel, bool on_frozen_lake, worldgen::GroundKind ground);

struct GripInputs {
    float load = 0.0f;     // N, the spring force at the wheel
    float wetness = 0.0f;  // 0 dry .. 1 soaked
    float kind_factor = 1.0f;
    float surface = 1.0f;
    float grip = 1.0f;  // the kind's tuned tyre grip
    float ice = 1.0f;
    bool burst = false;
};
// The force a tyre can carry, never below 1 N.
float grip_budget(const GripInputs& in);

// --- suspension -----------------------------------------------------------

// Spring and damper, a stiff bump stop in the last tenth of the travel, held within 0 and
// 3.5 times the vehicle's weight.
float spring_force(float compression, float previous, float dt, float travel, float stiffness, float damping,
                   float mass);

// --- tyre forces ----------------------------------------------------------

struct TyreInputs {
    float v_long = 0.0f;      // m/s along the wheel
    float v_lat = 0.0f;       // m/s across it
    float budget = 1.0f;      // N, grip_budget
    float mass_share = 0.0f;  // kg, the vehicle's mass over its wheel count
    float dt = 0.0f;
    float drive = 0.0f;        // N, this wheel's drive force (0 when not driven)
    float brake = 0.0f;        // N, the brake force at this wheel when braking, else 0
    float handbrake = 0.0f;    // N, the handbrake force when this wheel is handbraked, else 0
    float rolling = 0.0f;      // N, rolling resistance, 0 for none
    bool handbraked = false;   // a rear wheel with the handbrake held, not an aircraft
    bool spinning_up = false;  // a driven wheel at launch
};

struct TyreForces {
    float longitudinal = 0.0f;
    float lateral = 0.0f;
    float slip = 0.0f;  // 0..1
};

TyreForces tyre_forces(const TyreInputs& in);

// --- body forces ----------------------------------------------------------

// The scale `a` of the angular acceleration -U * a that stops a car spinning out faster
// than its tyres could hold; 0 when the yaw rate is fine.
float yaw_assist(float grip, float forward_speed, float steer_angle, float wheelbase, float yaw_rate);

glm::vec3 air_drag(float drag, glm::vec3 velocity);
glm::vec3 downforce(glm::vec3 up, float coefficient, float forward_speed, std::size_t grounded);

// Thrust of a jet-propelled ground vehicle, N along its forward axis.
float jet_thrust(float thrust, float output, float throttle, bool boosting, bool alien_engine);

struct BoostStep {
    float acceleration = 0.0f;  // m/s² along the forward axis
    float charge = 0.0f;        // the reserve after the step
};

// `held` means the boost key is held, the engine runs and the vehicle is no aircraft.
BoostStep boost_step(bool held, float charge, bool rocket, float nitro, float forward_speed, float top_speed,
                     float dt);

// --- air ------------------------------------------------------------------

// Nothing for the first 0.3 s in the air, full after 0.6 s.
float air_control_strength(float air_control, float airtime);

struct Landing {
    bool airtime = false;  // announce the time in the air
    bool flip = false;     // announce a flip landed upright
};
// Only the player's landings are announced.
Landing landing_events(float airtime, float flip_roll, float flip_pitch, float up_y, bool player);

// --- water ----------------------------------------------------------------

bool in_sea(float y, bool in_rooms_below);
// 0 at the sea's level, full 2.4 m below it.
float submersion_at(float y);
// A fast vehicle splashes once as it sinks past a fifth of its depth; slow bobbing does not.
bool splashes(float speed, float submersion, float previous_submersion);
// Vehicles float well at first and settle lower over 20 s; the bathtub floats for ever.
float buoyancy_factor(VehicleKind kind, float time_in_water);

// --- engine sound ---------------------------------------------------------

// The level the engine sound heads for: five gears over the speed range.
float engine_level_target(bool aircraft, float lever, bool grounded, float drive, float speed, float top_speed);

}  // namespace vehicles
