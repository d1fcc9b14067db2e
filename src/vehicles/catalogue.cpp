#include "vehicles/catalogue.h"

#include <utility>

namespace vehicles {
namespace {

// How the garage and the menus show a kind.
struct Listing {
    std::string_view name;
    std::uint64_t price = 0;
    std::optional<std::uint32_t> fixed_colour;
    bool hide_wheels = false;
};

struct Body {
    glm::vec3 half_extents{0.0f};
    glm::vec3 body_centre{0.0f};
    std::optional<CabinBox> cabin;
    float wheel_radius = 0.0f;
    float wheel_width = 0.0f;
    glm::vec3 seat{0.0f};
};

inline constexpr std::size_t kMostWheels = 8;

struct Mounts {
    std::size_t count = 0;
    std::array<WheelSpec, kMostWheels> list{};
};

enum WheelFlag : std::uint8_t { kPlain = 0, kSteers = 1, kDriven = 2, kRear = 4 };

constexpr WheelSpec wheel(glm::vec3 mount, unsigned flags) {
    return {.mount = mount, .steers = (flags & kSteers) != 0, .driven = (flags & kDriven) != 0, .rear = (flags & kRear) != 0};
}

// The taxi is the sedan in yellow, so the two share every row but the listing.
constexpr std::string_view kSedanBlurb = "The most average car ever built. NPCs love it.";
constexpr Handling kSedanHandling{1350.0f, 0.5f, 23000.0f, 2600.0f, 8500.0f, 50.0f, 13000.0f, 1.15f, 0.6f, 0.0f, 0.0f, 0.32f, 0.6f, 9000.0f, 1.0f, 1.0f};
constexpr Body kSedanBody{{0.9f, 0.42f, 2.25f}, {0.0f, -0.3f, 0.0f}, CabinBox{{0.0f, 0.64f, 0.25f}, {0.82f, 0.3f, 1.35f}}, 0.36f, 0.26f, {-0.35f, 0.4f, 0.1f}};
constexpr Mounts kSedanWheels{4, {{
    wheel({-0.8f, -0.12f, -1.4f}, kSteers | kDriven),
    wheel({0.8f, -0.12f, -1.4f}, kSteers | kDriven),
    wheel({-0.8f, -0.12f, 1.4f}, kRear),
    wheel({0.8f, -0.12f, 1.4f}, kRear),
}}};

// One row per kind in code order.
constexpr std::array<Listing, kKindCount> kListings{{
    Listing{"Pickup Truck of Destiny", 0, 0xc8102e, false},
    Listing{"Beige Sedan", 6000, std::nullopt, false},
    Listing{"Hatchback of Mild Regret", 3000, std::nullopt, false},
    Listing{"Not A Taxi", 6000, 0xf2c300, false},
}};

constexpr std::array<std::string_view, kKindCount> kBlurbs{{
    "Your first vehicle. Reliable-ish. The light bar serves no purpose.",
    kSedanBlurb,  // 1
    "Small, light, surprisingly good at flying off ramps.",
    kSedanBlurb,  // 3
}};

// mass, suspension_length, spring_stiffness, spring_damping, engine_force, top_speed, brake_force,
// grip, max_steer, thrust, wing_area, drag, downforce, anti_roll, sturdiness, air_control
constexpr std::array<Handling, kKindCount> kHandling{{
    Handling{1800.0f, 0.5f, 30000.0f, 3200.0f, 12500.0f, 52.0f, 13000.0f, 1.15f, 0.6f, 0.0f, 0.0f, 0.32f, 0.6f, 9000.0f, 1.0f, 1.0f},  // 0
    kSedanHandling,  // 1
    Handling{1050.0f, 0.5f, 19000.0f, 2100.0f, 7600.0f, 47.0f, 13000.0f, 1.2f, 0.6f, 0.0f, 0.0f, 0.32f, 0.6f, 9000.0f, 1.0f, 1.0f},  // 2
    kSedanHandling,  // 3
}};

// half_extents, body_centre, cabin (centre, half extents), wheel_radius, wheel_width, seat
constexpr std::array<Body, kKindCount> kBodies{{
    Body{{0.95f, 0.45f, 2.5f}, {0.0f, -0.3f, 0.0f}, CabinBox{{0.0f, 0.62f, 0.05f}, {0.9f, 0.34f, 0.95f}}, 0.44f, 0.32f, {-0.4f, 0.4f, 0.2f}},  // 0
    kSedanBody,  // 1
    Body{{0.86f, 0.42f, 1.9f}, {0.0f, -0.3f, 0.0f}, CabinBox{{0.0f, 0.68f, 0.5f}, {0.78f, 0.34f, 1.25f}}, 0.34f, 0.24f, {-0.35f, 0.4f, 0.3f}},  // 2
    kSedanBody,  // 3
}};

// Pairs are listed left (-x) first, axles front (-z) first.
constexpr std::array<Mounts, kKindCount> kWheels{{
    // 0
    Mounts{4, {{
        wheel({-0.84f, -0.12f, -1.55f}, kSteers | kDriven),
        wheel({0.84f, -0.12f, -1.55f}, kSteers | kDriven),
        wheel({-0.84f, -0.12f, 1.55f}, kDriven | kRear),
        wheel({0.84f, -0.12f, 1.55f}, kDriven | kRear),
    }}},
    kSedanWheels,  // 1
    // 2
    Mounts{4, {{
        wheel({-0.76f, -0.12f, -1.2f}, kSteers | kDriven),
        wheel({0.76f, -0.12f, -1.2f}, kSteers | kDriven),
        wheel({-0.76f, -0.12f, 1.2f}, kRear),
        wheel({0.76f, -0.12f, 1.2f}, kRear),
    }}},
    kSedanWheels,  // 3
}};

}  // namespace

VehicleSpec vehicle_spec(VehicleKind kind) {
    const std::size_t k = eng::code_of(kind);
    const Listing& listing = kListings[k];
    const Body& body = kBodies[k];
    const Mounts& mounts = kWheels[k];
    return VehicleSpec{
        .wheels = {mounts.list.begin(), mounts.list.begin() + mounts.count},
        .fixed_colour = listing.fixed_colour,
        .name = listing.name,
        .blurb = kBlurbs[k],
        .price = listing.price,
        .handling = kHandling[k],
        .cabin = body.cabin,
        .half_extents = body.half_extents,
        .body_centre = body.body_centre,
        .wheel_radius = body.wheel_radius,
        .wheel_width = body.wheel_width,
        .seat = body.seat,
        .hide_wheels = listing.hide_wheels,
    };
}

Handling tuned_handling(VehicleKind kind, std::uint32_t upgrades) {
    Handling h = vehicle_spec(kind).handling;
    const auto level = [upgrades](int byte) { return static_cast<float>((upgrades >> (8 * byte)) & 0xffu); };
    const float engine = level(0), tyres = level(1), brakes = level(2);
    h.engine_force *= 1.0f + 0.14f * engine;
    h.top_speed *= 1.0f + 0.05f * engine;
    h.brake_force *= 1.0f + 0.20f * brakes;
    h.grip *= 1.0f + 0.07f * tyres;
    return h;
}

}  // namespace vehicles
