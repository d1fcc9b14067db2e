#pragma once
// The vehicle entity: the root's `Vehicle` and `VehicleInput`, the components on its
// children, and the messages other modules send about vehicles.
//
// Body frame as the catalogue's: metres, +X right, +Y up, -Z forward.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicle_models/model.h"

namespace vehicles {

// One wheel as the driving model simulates it; the mesh only follows it.
struct WheelState {
    eng::Entity visual;                 // the tyre's entity
    float radius = 0.0f;                // m
    float compression = 0.0f;           // m, 0..suspension_length
    glm::vec3 contact_point{0.0f};      // world, where the ray hit
    glm::vec3 ground_up{0.0f, 1.0f, 0.0f};  // world, smoothed ground normal
    float spin_angle = 0.0f;            // rad, the rolling the visual shows
    float spin_rate = 0.0f;             // rad/s
    float steer = 0.0f;                 // rad, this wheel's steering angle
    float slip = 0.0f;                  // 0..1 sideways slip
    float load = 0.0f;                  // N, last suspension force
    glm::vec3 mount{0.0f};              // body frame, top of the suspension travel
    bool steers = false;
    bool driven = false;
    bool rear = false;  // takes the handbrake and steers the other way
    bool grounded = false;
    bool tyre_burst = false;
    bool detached = false;
};

// Who drives a vehicle (`Vehicle::controller`).
inline constexpr std::uint8_t kNobody = 0;
inline constexpr std::uint8_t kPlayer = 1;
inline constexpr std::uint8_t kNonPlayer = 2;

// What a driver (the player, traffic, any AI) asks of a vehicle; the driving model turns it
// into forces, so every driver shares one model.
struct VehicleInput {
    float throttle = 0.0f;  // -1..1: +1 forward, -1 brake or reverse
    float steer = 0.0f;     // -1..1: positive turns right
    float pitch = 0.0f;     // -1..1, flying
    float roll = 0.0f;      // -1..1, flying, and rolling in the air
    float yaw = 0.0f;       // -1..1, flying
    float power = 0.0f;     // -1..1: an aircraft's throttle lever, a helicopter's collective
    std::int8_t blinker = 0;  // -1 left, 0 off, 1 right, 2 hazard lights
    bool handbrake = false;
    bool boost = false;
};

// The root of every vehicle.
struct Vehicle {
    std::vector<WheelState> wheels;  // the catalogue's wheels, in its order
    eng::Handle<eng::StandardMaterial> paint_material;  // the vehicle's own; body, paint slots and paint parts
    Handling handling;               // the kind's, untuned until the player boards
    std::uint64_t grounded_wheels = 0;
    glm::vec4 paint{1.0f};           // linear RGBA
    glm::vec3 half_extents{0.0f};    // main body box
    glm::vec3 body_centre{0.0f};     // centre of mass, body frame
    float health = 100.0f;
    float engine_health = 100.0f;
    float fire_time = 0.0f;
    float airtime = 0.0f;
    glm::vec3 prev_velocity{0.0f};
    float forward_speed = 0.0f;  // m/s, signed, + forward
    float engine_level = 0.0f;
    float boost_charge = 1.0f;
    float nitro = 1.0f;
    float throttle = 0.0f;       // aircraft lever; the helicopter's rotor speed
    float rotor_idle = 0.0f;
    float payload_mass = 0.0f;
    float impact_cooldown = 0.5f;  // a vehicle dropped at spawn does not hurt itself
    float submersion = 0.0f;
    float time_in_water = 0.0f;
    float steer_angle = 0.0f;
    float flip_roll = 0.0f;
    float flip_pitch = 0.0f;
    float max_slip = 0.0f;
    glm::vec3 engine_point{0.0f};   // body frame
    glm::vec3 exhaust_point{0.0f};  // body frame
    glm::vec3 seat{0.0f};
    float last_impact = 0.0f;
    float smoke_timer = 0.0f;
    bool wrecked = false;
    bool alien_engine = false;
    bool rocket_boost = false;
    bool glass_broken = false;
    bool siren_on = false;
    std::uint8_t controller = kNobody;
    VehicleKind kind = VehicleKind::PickupTruck;
    std::uint8_t wings = 0;  // wings still attached
};

// How long a driverless vehicle has stood still. The driving model's pushes would keep every
// parked car awake, so after a while it lets such a car sleep.
struct Stillness {
    float seconds = 0.0f;
};

// ---- on the vehicle's children -------------------------------------------------------

// The tyre mesh of `Vehicle::wheels[wheel]`; its rim is its child.
struct WheelVisual {
    eng::Entity vehicle;
    std::size_t wheel = 0;
};

// A mesh that dents: the rest and current positions of its vertices.
struct Deformable {
    std::vector<glm::vec3> rest;
    std::vector<glm::vec3> current;
    std::vector<std::uint32_t> indices;
    eng::Handle<eng::Mesh> mesh;
    float max_dent = 0.0f;
    bool dirty = false;
};

// The shared far twin a dented mesh has set aside: a crumpled mesh is drawn as itself at every
// distance, and takes the twin back once a repair smooths it.
struct SetAsideFar {
    eng::FarMesh far;
};

// A part that can be knocked off.
struct VehiclePart {
    eng::Entity vehicle;
    float hp = 0.0f;
    glm::vec3 centre{0.0f};
    glm::vec3 half_extents{0.0f};
    vehicle_models::PartId id = vehicle_models::PartId::FrontBumper;
    bool detached = false;
};

struct GlassPart {
    eng::Entity vehicle;
};

struct TailLights {
    eng::Entity vehicle;
    std::uint8_t shown = 0;
};

struct Blinker {
    eng::Entity vehicle;
    std::uint8_t side = 0;  // 1 left, 0 right
    bool lit = false;
};

// One half of a light bar, hidden until the siren is on.
struct SirenLamp {
    eng::Entity vehicle;
    bool blue = false;
};

// The one spot light of a vehicle, its child; `spacing` is the distance across between the
// lamps it stands for, 0 with one lamp.
struct Headlight {
    float spacing = 0.0f;
};

// A propeller or rotor, turned about `axis` (parent space) by `angle`.
struct Spinner {
    eng::Entity vehicle;
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
    float angle = 0.0f;
};

// ---- messages ------------------------------------------------------------------------

// A hard contact, in the vehicle's local space; `direction` points into the vehicle.
struct VehicleImpact {
    eng::Entity vehicle;
    glm::vec3 point{0.0f};
    glm::vec3 direction{0.0f};
    float strength = 0.0f;
};

// Mends a vehicle to its spawn state as far as damage goes.
struct RepairVehicle {
    eng::Entity vehicle;
};

// Puts a vehicle back on its wheels, at `target` (position, yaw) or where it stands.
struct ResetVehicle {
    eng::Entity vehicle;
    std::optional<std::pair<glm::vec3, float>> target;
};

}  // namespace vehicles
