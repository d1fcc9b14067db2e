#pragma once
// The fixed facts of every vehicle kind: names, prices, paint, wheels, bodies and handling.
// A pure function of the kind, compiled in; callers may ask as often as they like. It is a
// module of its own, in namespace `vehicles`, so that the models can read it.
//
// Body frame: metres, +X right, +Y up, -Z forward (the front has negative z); the origin
// is the centre of the main body box.
#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/kind.h"

namespace vehicles {

enum class VehicleKind : std::uint8_t {
    PickupTruck = 0,
    BeigeSedan = 1,
    Hatchback = 2,
    NotATaxi = 3,
    DeliveryVan = 4,
    Supercar = 5,
    SchoolBus = 6,
    MonsterTruck = 7,
    ShoppingCart = 8,
    Sofa = 9,
    Bulldozer = 10,
    WashingMachine = 11,
    LawnMower = 12,
    Bathtub = 13,
    OfficeChair = 14,
    WienerMobile = 15,
    PoliceCruiser = 16,
    IceCreamVan = 17,
    Tractor = 18,
    GoKart = 19,
    Limo = 20,
    FireTruck = 21,
    SnowBrick = 22,
    Snowmobile = 23,
    Snowplough = 24,
    CarCaravan = 25,
    Tank = 26,
    PrivateJet = 27,
    Helicopter = 28,
};

inline constexpr std::size_t kKindCount = 29;

constexpr bool known_kind(VehicleKind k) { return eng::code_of(k) < kKindCount; }

// The kinds flown as aircraft, under the flight display.
constexpr bool is_aircraft(VehicleKind k) { return k == VehicleKind::WashingMachine || k == VehicleKind::PrivateJet; }

// Every kind, in code order.
inline constexpr std::array<VehicleKind, kKindCount> all_kinds = [] {
    std::array<VehicleKind, kKindCount> kinds{};
    for (std::size_t i = 0; i < kKindCount; ++i) kinds[i] = static_cast<VehicleKind>(i);
    return kinds;
}();

// The one way in for a kind byte from outside (a save, a message): bytes past 28 name none.
constexpr std::optional<VehicleKind> kind_from_byte(std::uint8_t code) { return eng::kind_from<VehicleKind>(code); }

// The garage's shelf: the kinds it sells in the order it lists them (the two town cars are not
// for sale), and the rank a kind waits for.
inline constexpr std::array<std::uint8_t, 27> GARAGE_ORDER{0,  12, 19, 18, 2,  9,  13, 4,  22, 23, 25, 17, 14, 8,
                                                           15, 5,  16, 6,  20, 21, 24, 7,  10, 11, 26, 27, 28};
constexpr std::uint64_t garage_rank(std::uint8_t kind) {
    switch (kind) {
        case 4: case 8: case 13: case 17: case 22: case 23: case 25: return 1;
        case 5: case 6: case 14: case 15: case 16: return 2;
        case 7: case 20: case 21: case 24: return 3;
        case 10: case 11: case 26: case 27: case 28: return 4;
        default: return 0;
    }
}

struct WheelSpec {
    glm::vec3 mount{0.0f};  // the top of the wheel's suspension travel, body frame
    bool steers = false;    // turns with the steering
    bool driven = false;    // the engine force acts here
    bool rear = false;      // takes the handbrake; a steering rear wheel turns against the front ones
};

// The numbers the driving, flight and damage models read.
struct Handling {
    float mass = 0.0f;               // kg
    float suspension_length = 0.0f;  // m, rest travel of every wheel
    float spring_stiffness = 0.0f;   // N/m
    float spring_damping = 0.0f;     // N s/m
    float engine_force = 0.0f;       // N, shared by the driven wheels
    float top_speed = 0.0f;          // m/s, where the engine force has faded to nothing
    float brake_force = 0.0f;        // N
    float grip = 0.0f;               // tyre grip factor
    float max_steer = 0.0f;          // rad, full lock of the front wheels
    float thrust = 0.0f;             // N, jet or rocket push
    float wing_area = 0.0f;          // lift scale; only fixed-wing aircraft have one
    float drag = 0.0f;               // air drag coefficient
    float downforce = 0.0f;          // downforce coefficient
    float anti_roll = 0.0f;          // N per unit, between left and right wheels
    float sturdiness = 0.0f;         // impact strength is the impact speed over its square root
    float air_control = 0.0f;        // steering strength in the air

    bool operator==(const Handling&) const = default;
};

// A second collision box beside the main one (a cabin, a seat back, a caravan, a tail boom).
struct CabinBox {
    glm::vec3 centre{0.0f};
    glm::vec3 half_extents{0.0f};

    bool operator==(const CabinBox&) const = default;
};

struct VehicleSpec {
    // Front axle left and right, rear axle left and right, then further pairs; the
    // three-wheelers list left and right first and the centre wheel last.
    std::vector<WheelSpec> wheels;
    std::optional<std::uint32_t> fixed_colour;  // 0xRRGGBB, sRGB; none: the paint is chosen at spawn
    std::string_view name;                      // constant texts of the program
    std::string_view blurb;
    std::uint64_t price = 0;  // dollars
    Handling handling;
    std::optional<CabinBox> cabin;
    glm::vec3 half_extents{0.0f};  // of the main body box, also its collision box
    glm::vec3 body_centre{0.0f};   // centre of mass
    float wheel_radius = 0.0f;
    float wheel_width = 0.0f;
    glm::vec3 seat{0.0f};      // the driver's seat point
    bool hide_wheels = false;  // tracks and skids belong to the body model
};

// A fresh record on every call.
VehicleSpec vehicle_spec(VehicleKind kind);

// The kind's handling with the garage's levels applied: byte 0 of `upgrades` is the engine,
// byte 1 the tyres, byte 2 the brakes. Byte 3, nitro, is the vehicle's own business.
Handling tuned_handling(VehicleKind kind, std::uint32_t upgrades);

}  // namespace vehicles
