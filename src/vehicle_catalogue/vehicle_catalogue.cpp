#include "vehicle_catalogue/vehicle_catalogue.h"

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
    return {.mount = mount,
            .steers = (flags & kSteers) != 0,
            .driven = (flags & kDriven) != 0,
            .rear = (flags & kRear) != 0};
}

// The taxi is the sedan in yellow, so the two share every row but the listing.
constexpr std::string_view kSedanBlurb = "The most average car ever built. NPCs love it.";
constexpr Handling kSedanHandling{1350, 0.5f, 23000, 2600, 8500, 50, 13000, 1.15f, 0.6f, 0, 0, 0.32f, 0.6f, 9000, 1, 1};
constexpr Body kSedanBody{{0.9f, 0.42f, 2.25f}, {0, -0.3f, 0}, CabinBox{{0, 0.64f, 0.25f}, {0.82f, 0.3f, 1.35f}},
                          0.36f, 0.26f, {-0.35f, 0.4f, 0.1f}};
constexpr Mounts kSedanWheels{4, {{
    wheel({-0.8f, -0.12f, -1.4f}, kSteers | kDriven),
    wheel({0.8f, -0.12f, -1.4f}, kSteers | kDriven),
    wheel({-0.8f, -0.12f, 1.4f}, kRear),
    wheel({0.8f, -0.12f, 1.4f}, kRear),
}}};

// The tables below hold one row per kind in code order; a missing row fails the build.
constexpr auto kListings = std::to_array<Listing>({
    Listing{"Pickup Truck of Destiny", 0, 0xc8102e, false},
    Listing{"Beige Sedan", 6000, std::nullopt, false},
    Listing{"Hatchback of Mild Regret", 3000, std::nullopt, false},
    Listing{"Not A Taxi", 6000, 0xf2c300, false},
    Listing{"Delivery Van (Stolen?)", 6500, 0xececec, false},
    Listing{"Legally Distinct Supercar", 22500, std::nullopt, false},
    Listing{"School Bus (Empty, Probably)", 17500, 0xf2b700, false},
    Listing{"Monster Truck 'Consequences'", 32500, 0x1e7b34, false},
    Listing{"Shopping Cart (Jet Powered)", 11000, 0xe53935, false},
    Listing{"Motorised Sofa", 4500, 0x7b1fa2, false},
    Listing{"Bulldozer of Urban Renewal", 30000, 0xf2a900, true},
    Listing{"Washing Machine With Wings", 40000, 0xf5f5f5, false},
    Listing{"Ride-On Lawn Mower of Leisure", 2000, 0x2e7d32, false},
    Listing{"Bathtub of Questionable Seaworthiness", 6000, 0xfafafa, false},
    Listing{"Office Chair (Rocket-Assisted)", 7500, 0x37474f, false},
    Listing{"The Sausage Mobile (Unlicensed)", 12500, 0xc0633a, false},
    Listing{"Police Cruiser (Very Official)", 15000, 0xf4f4f4, false},
    Listing{"Ice Cream Van of Joy", 9000, 0xf7b2cf, false},
    Listing{"Tractor (Farm Fresh)", 4000, 0x2e8b2e, false},
    Listing{"Go-Kart of Questionable Safety", 3500, 0xe53935, false},
    Listing{"Stretch Limo (Rented Forever)", 25000, 0x151517, false},
    Listing{"Fire Truck (Mostly Water)", 20000, 0xd21f1f, false},
    Listing{"The Snow Brick", 7500, 0x1e3a66, false},
    Listing{"Snowmobile (Mostly Legal)", 5500, 0xe8c21a, true},
    Listing{"Snowplough (Municipal)", 16000, 0xf28c00, false},
    Listing{"Car + Caravan (Dutch)", 7000, 0xd8cdb4, false},
    Listing{"Tank (Army Surplus)", 75000, 0x56663a, true},
    Listing{"Private Jet (Previously Owned)", 125000, 0xf4f5f7, false},
    Listing{"Helicopter (Kestrove Air)", 150000, 0xf2f3f5, true},
});

constexpr auto kBlurbs = std::to_array<std::string_view>({
    "Your first vehicle. Reliable-ish. The light bar serves no purpose.",
    kSedanBlurb,  // 1
    "Small, light, surprisingly good at flying off ramps.",
    kSedanBlurb,  // 3
    "Carries cargo. Tips over. Has 'OK' written on the side in spirit.",
    "0-100 in 'yes'. Do not look directly at the spoiler.",
    "Enormous. Unstoppable. Terrible at corners.",
    "Wheels taller than your ambitions. Cars are now speed bumps.",
    "A shopping cart with a jet engine. Steering is a suggestion.",
    "Comfortable. Legally a vehicle in zero countries. Comes with lamp.",
    "Slow. Heavy. Buildings are merely suggestions to it.",
    "It flies. Barely. Shift/Ctrl throttle, W/S pitch, A/D roll, Q/E yaw.",
    "Top speed: brisk walk. Top vibes: immaculate. Does not actually mow.",
    "Claw feet, a rubber duck and an outboard motor. It floats. It sails. It's clean.",
    "Ergonomic. Height-adjustable. Rocket-propelled. HR has been notified.",
    "A sausage in a bun, on wheels. Mustard not included. (Mustard included.)",
    "Lights, siren (H), and absolutely no authority. People pull over anyway.",
    "Plays a jingle (H). Children appear from nowhere. So do adults.",
    "Slow. Unstoppable. Pushes cars like they owe it money.",
    "Tiny, twitchy and much faster than it looks. Helmet sold separately.",
    "Seats twelve. Turns in the space of a small town. Very classy crashes.",
    "Siren (H) and a water cannon (hold RMB). Puts out fires. Starts arguments.",
    "Boxy. Blue. Four-wheel drive and snow tyres. Starts at minus forty. The heater has two settings: off and sauna.",
    "Skis at the front, a track at the back, a top speed that's frankly irresponsible. "
    "Grips snow like it owes it money. On tarmac: sparks.",
    "Orange, loud, slow, and it pushes everything in front of it off the road. Snowmen included. Especially snowmen.",
    "A sensible estate towing everything you own: a kitchen, a bed, a satellite dish, forty boxes of hagelslag. "
    "Top speed 85 km/h. In the left lane.",
    "Twenty-four tonnes of decommissioned. The turret follows your eyes; left click fires. Top speed 63 km/h. Parking: "
    "wherever you like.",
    "Leather seats, a tiny bar, one careful owner (a very dorvel businessman). Shift/Ctrl throttle, W/S pitch, "
    "A/D roll, Q/E yaw. Wants a proper runway.",
    "Four seats, one rotor, no manual. Shift up, Ctrl down (let go and it holds its height), "
    "W/S/A/D lean it where you want to go, Q/E turn. Lands anywhere flat-ish.",
});

// mass, suspension_length, spring_stiffness, spring_damping, engine_force, top_speed, brake_force,
// grip, max_steer, thrust, wing_area, drag, downforce, anti_roll, sturdiness, air_control
constexpr auto kHandling = std::to_array<Handling>({
    Handling{1800, 0.5f, 30000, 3200, 12500, 52, 13000, 1.15f, 0.6f, 0, 0, 0.32f, 0.6f, 9000, 1, 1},  // 0
    kSedanHandling,  // 1
    Handling{1050, 0.5f, 19000, 2100, 7600, 47, 13000, 1.2f, 0.6f, 0, 0, 0.32f, 0.6f, 9000, 1, 1},  // 2
    kSedanHandling,  // 3
    Handling{2400, 0.5f, 42000, 4400, 13000, 43, 13000, 1.15f, 0.6f, 0, 0, 0.32f, 0.6f, 16000, 1, 1},  // 4
    Handling{1300, 0.36f, 34000, 3400, 17000, 78, 13000, 1.45f, 0.6f, 0, 0, 0.32f, 1.6f, 9000, 1, 1},  // 5
    Handling{7000, 0.5f, 110000, 13000, 36000, 36, 55000, 1.15f, 0.55f, 0, 0, 0.32f, 0.6f, 60000, 3, 1},  // 6
    Handling{3200, 1, 30000, 4200, 26000, 46, 13000, 1.3f, 0.6f, 0, 0, 0.32f, 0.6f, 26000, 2.5f, 1.4f},  // 7
    Handling{160, 0.2f, 6000, 500, 900, 95, 1600, 1, 0.45f, 3600, 0, 0.05f, 0.08f, 1200, 0.9f, 1.6f},  // 8
    Handling{380, 0.25f, 9000, 900, 4200, 33, 5000, 0.95f, 0.6f, 0, 0, 0.32f, 0.6f, 3000, 1, 1},  // 9
    Handling{9000, 0.3f, 140000, 16000, 95000, 14, 90000, 2.2f, 0.7f, 0, 0, 0.32f, 0.6f, 60000, 6, 1},  // 10
    Handling{650, 0.34f, 16000, 1600, 0, 62, 4000, 1, 0.5f, 5200, 12.5f, 0.05f, 0, 4000, 1.2f, 1},  // 11
    Handling{260, 0.22f, 7000, 700, 2600, 14, 3500, 1.1f, 0.62f, 0, 0, 0.32f, 0.6f, 2500, 1, 1},  // 12
    Handling{420, 0.22f, 9000, 900, 4500, 30, 5000, 0.9f, 0.6f, 0, 0, 0.32f, 0.6f, 3000, 1, 1},  // 13
    Handling{110, 0.12f, 4200, 380, 700, 42, 1200, 0.8f, 0.7f, 2300, 0, 0.08f, 0.05f, 900, 0.8f, 2},  // 14
    Handling{1300, 0.5f, 24000, 2600, 8200, 46, 13000, 1.1f, 0.6f, 0, 0, 0.32f, 0.6f, 9000, 1, 1},  // 15
    Handling{1500, 0.5f, 27000, 3000, 12500, 60, 13000, 1.25f, 0.6f, 0, 0, 0.32f, 0.6f, 9000, 1, 1},  // 16
    Handling{2300, 0.5f, 40000, 4300, 11500, 40, 13000, 1.15f, 0.6f, 0, 0, 0.32f, 0.6f, 15000, 1, 1},  // 17
    Handling{3200, 0.45f, 42000, 5200, 30000, 20, 30000, 1.6f, 0.62f, 0, 0, 0.32f, 0.6f, 22000, 2.4f, 1},  // 18
    Handling{190, 0.16f, 9000, 700, 2600, 38, 2600, 1.35f, 0.7f, 0, 0, 0.12f, 0.25f, 2200, 0.7f, 1.3f},  // 19
    Handling{2700, 0.5f, 42000, 4800, 15000, 52, 13000, 1.15f, 0.5f, 0, 0, 0.32f, 0.6f, 16000, 1.4f, 1},  // 20
    Handling{8000, 0.5f, 110000, 13000, 40000, 40, 60000, 1.15f, 0.55f, 0, 0, 0.32f, 0.6f, 60000, 3, 1},  // 21
    Handling{1500, 0.52f, 26000, 3000, 10500, 42, 13000, 1.32f, 0.6f, 0, 0, 0.32f, 0.6f, 16000, 1.4f, 1},  // 22
    Handling{380, 0.34f, 9500, 1150, 4300, 38, 13000, 1.55f, 0.55f, 0, 0, 0.32f, 0.6f, 5200, 0.8f, 1},  // 23
    Handling{5200, 0.5f, 80000, 9500, 30000, 30, 42000, 1.35f, 0.55f, 0, 0, 0.32f, 0.6f, 42000, 3, 1},  // 24
    Handling{2300, 0.5f, 26000, 3200, 9500, 23.5f, 13000, 1.15f, 0.5f, 0, 0, 0.32f, 0.6f, 14000, 1, 1},  // 25
    Handling{24000, 0.3f, 380000, 42000, 250000, 17.5f, 240000, 2.4f, 0.62f, 0, 0, 0.32f, 0.6f, 160000, 12, 1},  // 26
    Handling{4500, 0.4f, 95000, 9500, 0, 115, 22000, 1, 0.45f, 52000, 30, 0.03f, 0, 32000, 2, 1},  // 27
    Handling{1600, 0.15f, 60000, 7000, 0, 48, 9000, 1.2f, 0, 0, 0, 0.02f, 0, 9000, 1.6f, 0},  // 28
});

// half_extents, body_centre, cabin (centre, half extents), wheel_radius, wheel_width, seat
constexpr auto kBodies = std::to_array<Body>({
    Body{{0.95f, 0.45f, 2.5f}, {0, -0.3f, 0}, CabinBox{{0, 0.62f, 0.05f}, {0.9f, 0.34f, 0.95f}},  // 0
         0.44f, 0.32f, {-0.4f, 0.4f, 0.2f}},
    kSedanBody,  // 1
    Body{{0.86f, 0.42f, 1.9f}, {0, -0.3f, 0}, CabinBox{{0, 0.68f, 0.5f}, {0.78f, 0.34f, 1.25f}},  // 2
         0.34f, 0.24f, {-0.35f, 0.4f, 0.3f}},
    kSedanBody,  // 3
    Body{{1, 1.05f, 2.6f}, {0, -0.45f, 0}, std::nullopt,  // 4
         0.42f, 0.3f, {-0.4f, 0.3f, -1.3f}},
    Body{{1, 0.36f, 2.3f}, {0, -0.28f, 0.1f}, CabinBox{{0, 0.5f, 0.25f}, {0.9f, 0.24f, 0.85f}},  // 5
         0.36f, 0.32f, {-0.35f, 0.25f, 0.25f}},
    Body{{1.3f, 1.3f, 5.2f}, {0, -0.6f, 0}, std::nullopt,  // 6
         0.55f, 0.4f, {-0.6f, 0.3f, -4.2f}},
    Body{{1.05f, 0.45f, 2.5f}, {0, -0.9f, 0}, CabinBox{{0, 0.62f, 0.05f}, {0.95f, 0.34f, 0.95f}},  // 7
         1, 0.75f, {-0.4f, 0.4f, 0.2f}},
    Body{{0.44f, 0.35f, 0.65f}, {0, -0.3f, 0}, std::nullopt,  // 8
         0.12f, 0.06f, {0, 0.1f, 0}},
    Body{{1.05f, 0.25f, 0.55f}, {0, -0.2f, 0}, CabinBox{{0, 0.45f, 0.38f}, {1.05f, 0.38f, 0.14f}},  // 9
         0.2f, 0.12f, {0, 0.35f, 0}},
    Body{{1.45f, 0.6f, 2.3f}, {0, -0.5f, 0}, CabinBox{{0, 1.05f, 0.6f}, {0.72f, 0.6f, 0.72f}},  // 10
         0.45f, 0.4f, {0, 0.8f, 0.6f}},
    Body{{0.62f, 0.7f, 0.62f}, {0, -0.15f, 0.25f}, CabinBox{{0, 0.12f, 1.7f}, {0.12f, 0.12f, 1}},  // 11
         0.18f, 0.1f, {0, 0.1f, 0}},
    Body{{0.55f, 0.3f, 0.85f}, {0, -0.2f, 0}, std::nullopt,  // 12
         0.2f, 0.14f, {0, 0.35f, 0.3f}},
    Body{{0.56f, 0.32f, 1}, {0, -0.25f, 0}, std::nullopt,  // 13
         0.16f, 0.1f, {0, 0.05f, 0.25f}},
    Body{{0.34f, 0.42f, 0.34f}, {0, -0.25f, 0}, CabinBox{{0, 0.5f, 0.3f}, {0.28f, 0.35f, 0.06f}},  // 14
         0.07f, 0.05f, {0, 0.2f, 0}},
    Body{{0.97f, 0.55f, 2.3f}, {0, -0.3f, 0}, std::nullopt,  // 15
         0.36f, 0.22f, {0, 0.3f, 0}},
    Body{{0.92f, 0.42f, 2.3f}, {0, -0.32f, 0}, CabinBox{{0, 0.64f, 0.25f}, {0.84f, 0.3f, 1.35f}},  // 16
         0.37f, 0.27f, {-0.35f, 0.4f, 0.1f}},
    Body{{1, 1, 2.5f}, {0, -0.45f, 0}, std::nullopt,  // 17
         0.42f, 0.3f, {-0.4f, 0.3f, -1.25f}},
    Body{{0.8f, 0.5f, 1.5f}, {0, -0.55f, 0.1f}, std::nullopt,  // 18
         0.62f, 0.42f, {0, 0.55f, 0.45f}},
    Body{{0.62f, 0.16f, 0.95f}, {0, -0.18f, 0.05f}, std::nullopt,  // 19
         0.19f, 0.16f, {0, 0.05f, 0.15f}},
    Body{{0.95f, 0.44f, 3.9f}, {0, -0.32f, 0}, CabinBox{{0, 0.66f, 0.2f}, {0.86f, 0.3f, 2.9f}},  // 20
         0.38f, 0.28f, {-0.35f, 0.4f, -1.9f}},
    Body{{1.25f, 1.2f, 4}, {0, -0.6f, 0}, std::nullopt,  // 21
         0.55f, 0.4f, {-0.6f, 0.3f, -3.1f}},
    Body{{0.84f, 0.52f, 1.85f}, {0, -0.5f, 0}, CabinBox{{0, 0.76f, 0.3f}, {0.8f, 0.36f, 1.25f}},  // 22
         0.4f, 0.28f, {-0.35f, 0.5f, 0.25f}},
    Body{{0.55f, 0.32f, 1.45f}, {0, -0.3f, 0.15f}, std::nullopt,  // 23
         0.28f, 0.3f, {0, 0.42f, 0.35f}},
    Body{{1.15f, 0.85f, 3}, {0, -0.55f, 0}, std::nullopt,  // 24
         0.52f, 0.38f, {-0.5f, 0.4f, -2}},
    Body{{1, 0.5f, 4.4f}, {0, -0.45f, -0.6f}, CabinBox{{0, 1.05f, 1.95f}, {1.05f, 0.55f, 2.35f}},  // 25
         0.34f, 0.24f, {-0.35f, 0.35f, -2.5f}},
    Body{{1.75f, 0.55f, 3.3f}, {0, -0.65f, 0}, std::nullopt,  // 26
         0.5f, 0.55f, {0, 0.9f, 0.3f}},
    Body{{0.95f, 0.95f, 7}, {0, -0.25f, 0.4f}, std::nullopt,  // 27
         0.32f, 0.14f, {0, 0.2f, -4.4f}},
    Body{{0.85f, 0.85f, 1.9f}, {0, -0.35f, 0.3f}, std::nullopt,  // 28
         0.15f, 0.1f, {-0.3f, 0.05f, -1}},
});

// Pairs are listed left (-x) first, axles front (-z) first.
constexpr auto kWheels = std::to_array<Mounts>({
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
    // 4
    Mounts{4, {{
        wheel({-0.86f, -0.7f, -1.7f}, kSteers),
        wheel({0.86f, -0.7f, -1.7f}, kSteers),
        wheel({-0.86f, -0.7f, 1.75f}, kDriven | kRear),
        wheel({0.86f, -0.7f, 1.75f}, kDriven | kRear),
    }}},
    // 5
    Mounts{4, {{
        wheel({-0.86f, -0.1f, -1.42f}, kSteers),
        wheel({0.86f, -0.1f, -1.42f}, kSteers),
        wheel({-0.86f, -0.1f, 1.42f}, kDriven | kRear),
        wheel({0.86f, -0.1f, 1.42f}, kDriven | kRear),
    }}},
    // 6
    Mounts{4, {{
        wheel({-1.1f, -0.85f, -3.6f}, kSteers),
        wheel({1.1f, -0.85f, -3.6f}, kSteers),
        wheel({-1.1f, -0.85f, 3.4f}, kDriven | kRear),
        wheel({1.1f, -0.85f, 3.4f}, kDriven | kRear),
    }}},
    // 7
    Mounts{4, {{
        wheel({-1.5f, -0.3f, -1.7f}, kSteers | kDriven),
        wheel({1.5f, -0.3f, -1.7f}, kSteers | kDriven),
        wheel({-1.5f, -0.3f, 1.7f}, kDriven | kRear),
        wheel({1.5f, -0.3f, 1.7f}, kDriven | kRear),
    }}},
    // 8
    Mounts{4, {{
        wheel({-0.34f, -0.22f, -0.55f}, kSteers),
        wheel({0.34f, -0.22f, -0.55f}, kSteers),
        wheel({-0.34f, -0.22f, 0.55f}, kDriven | kRear),
        wheel({0.34f, -0.22f, 0.55f}, kDriven | kRear),
    }}},
    // 9
    Mounts{4, {{
        wheel({-0.85f, -0.2f, -0.42f}, kSteers | kDriven),
        wheel({0.85f, -0.2f, -0.42f}, kSteers | kDriven),
        wheel({-0.85f, -0.2f, 0.42f}, kDriven | kRear),
        wheel({0.85f, -0.2f, 0.42f}, kDriven | kRear),
    }}},
    // 10
    Mounts{6, {{
        wheel({-1.25f, -0.4f, -1.5f}, kSteers | kDriven),
        wheel({1.25f, -0.4f, -1.5f}, kSteers | kDriven),
        wheel({-1.25f, -0.4f, 1.5f}, kDriven | kRear),
        wheel({1.25f, -0.4f, 1.5f}, kDriven | kRear),
        wheel({-1.25f, -0.4f, 0}, kDriven),
        wheel({1.25f, -0.4f, 0}, kDriven),
    }}},
    // 11
    Mounts{3, {{
        wheel({-0.45f, -0.8f, -0.3f}, kPlain),
        wheel({0.45f, -0.8f, -0.3f}, kPlain),
        wheel({0, -0.8f, 1.9f}, kSteers | kRear),
    }}},
    // 12
    Mounts{4, {{
        wheel({-0.5f, -0.25f, -0.55f}, kSteers),
        wheel({0.5f, -0.25f, -0.55f}, kSteers),
        wheel({-0.5f, -0.25f, 0.55f}, kDriven | kRear),
        wheel({0.5f, -0.25f, 0.55f}, kDriven | kRear),
    }}},
    // 13
    Mounts{4, {{
        wheel({-0.45f, -0.3f, -0.72f}, kSteers | kDriven),
        wheel({0.45f, -0.3f, -0.72f}, kSteers | kDriven),
        wheel({-0.45f, -0.3f, 0.72f}, kDriven | kRear),
        wheel({0.45f, -0.3f, 0.72f}, kDriven | kRear),
    }}},
    // 14
    Mounts{4, {{
        wheel({-0.26f, -0.36f, -0.26f}, kSteers),
        wheel({0.26f, -0.36f, -0.26f}, kSteers),
        wheel({-0.26f, -0.36f, 0.26f}, kDriven | kRear),
        wheel({0.26f, -0.36f, 0.26f}, kDriven | kRear),
    }}},
    // 15
    Mounts{4, {{
        wheel({-0.85f, -0.45f, -1.45f}, kSteers),
        wheel({0.85f, -0.45f, -1.45f}, kSteers),
        wheel({-0.85f, -0.45f, 1.45f}, kDriven | kRear),
        wheel({0.85f, -0.45f, 1.45f}, kDriven | kRear),
    }}},
    // 16
    Mounts{4, {{
        wheel({-0.82f, -0.12f, -1.42f}, kSteers),
        wheel({0.82f, -0.12f, -1.42f}, kSteers),
        wheel({-0.82f, -0.12f, 1.42f}, kDriven | kRear),
        wheel({0.82f, -0.12f, 1.42f}, kDriven | kRear),
    }}},
    // 17
    Mounts{4, {{
        wheel({-0.86f, -0.68f, -1.65f}, kSteers),
        wheel({0.86f, -0.68f, -1.65f}, kSteers),
        wheel({-0.86f, -0.68f, 1.7f}, kDriven | kRear),
        wheel({0.86f, -0.68f, 1.7f}, kDriven | kRear),
    }}},
    // 18
    Mounts{4, {{
        wheel({-0.95f, -0.25f, -1}, kSteers),
        wheel({0.95f, -0.25f, -1}, kSteers),
        wheel({-0.95f, -0.25f, 0.95f}, kDriven | kRear),
        wheel({0.95f, -0.25f, 0.95f}, kDriven | kRear),
    }}},
    // 19
    Mounts{4, {{
        wheel({-0.58f, -0.1f, -0.72f}, kSteers),
        wheel({0.58f, -0.1f, -0.72f}, kSteers),
        wheel({-0.58f, -0.1f, 0.72f}, kDriven | kRear),
        wheel({0.58f, -0.1f, 0.72f}, kDriven | kRear),
    }}},
    // 20
    Mounts{4, {{
        wheel({-0.84f, -0.12f, -2.9f}, kSteers),
        wheel({0.84f, -0.12f, -2.9f}, kSteers),
        wheel({-0.84f, -0.12f, 2.95f}, kDriven | kRear),
        wheel({0.84f, -0.12f, 2.95f}, kDriven | kRear),
    }}},
    // 21
    Mounts{4, {{
        wheel({-1.05f, -0.85f, -2.6f}, kSteers),
        wheel({1.05f, -0.85f, -2.6f}, kSteers),
        wheel({-1.05f, -0.85f, 2.6f}, kDriven | kRear),
        wheel({1.05f, -0.85f, 2.6f}, kDriven | kRear),
    }}},
    // 22
    Mounts{4, {{
        wheel({-0.78f, -0.2f, -1.22f}, kSteers | kDriven),
        wheel({0.78f, -0.2f, -1.22f}, kSteers | kDriven),
        wheel({-0.78f, -0.2f, 1.2f}, kDriven | kRear),
        wheel({0.78f, -0.2f, 1.2f}, kDriven | kRear),
    }}},
    // 23
    Mounts{4, {{
        wheel({-0.46f, -0.12f, -0.95f}, kSteers),
        wheel({0.46f, -0.12f, -0.95f}, kSteers),
        wheel({-0.46f, -0.12f, 0.85f}, kDriven | kRear),
        wheel({0.46f, -0.12f, 0.85f}, kDriven | kRear),
    }}},
    // 24
    Mounts{4, {{
        wheel({-0.98f, -0.6f, -1.85f}, kSteers | kDriven),
        wheel({0.98f, -0.6f, -1.85f}, kSteers | kDriven),
        wheel({-0.98f, -0.6f, 1.9f}, kDriven | kRear),
        wheel({0.98f, -0.6f, 1.9f}, kDriven | kRear),
    }}},
    // 25
    Mounts{4, {{
        wheel({-0.8f, -0.2f, -3.55f}, kSteers | kDriven),
        wheel({0.8f, -0.2f, -3.55f}, kSteers | kDriven),
        wheel({-0.8f, -0.2f, 2.3f}, kRear),
        wheel({0.8f, -0.2f, 2.3f}, kRear),
    }}},
    // 26
    Mounts{8, {{
        wheel({-1.45f, -0.45f, -2.3f}, kSteers | kDriven),
        wheel({1.45f, -0.45f, -2.3f}, kSteers | kDriven),
        wheel({-1.45f, -0.45f, 2.3f}, kDriven | kRear),
        wheel({1.45f, -0.45f, 2.3f}, kDriven | kRear),
        wheel({-1.45f, -0.45f, -0.8f}, kDriven),
        wheel({1.45f, -0.45f, -0.8f}, kDriven),
        wheel({-1.45f, -0.45f, 0.8f}, kDriven),
        wheel({1.45f, -0.45f, 0.8f}, kDriven),
    }}},
    // 27
    Mounts{3, {{
        wheel({-1.35f, -1.25f, 1}, kPlain),
        wheel({1.35f, -1.25f, 1}, kPlain),
        wheel({0, -1.25f, -5}, kSteers | kRear),
    }}},
    // 28
    Mounts{4, {{
        wheel({-0.75f, -1, -0.9f}, kPlain),
        wheel({0.75f, -1, -0.9f}, kPlain),
        wheel({-0.75f, -1, 1.1f}, kRear),
        wheel({0.75f, -1, 1.1f}, kRear),
    }}},
});

static_assert(kListings.size() == kKindCount && kBlurbs.size() == kKindCount && kHandling.size() == kKindCount &&
              kBodies.size() == kKindCount && kWheels.size() == kKindCount);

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
    Handling h = kHandling[eng::code_of(kind)];
    const auto level = [upgrades](int byte) { return static_cast<float>((upgrades >> (8 * byte)) & 0xffu); };
    const float engine = level(0), tyres = level(1), brakes = level(2);
    h.engine_force *= 1.0f + 0.14f * engine;
    h.top_speed *= 1.0f + 0.05f * engine;
    h.brake_force *= 1.0f + 0.2f * brakes;
    h.grip *= 1.0f + 0.07f * tyres;
    return h;
}

}  // namespace vehicles
