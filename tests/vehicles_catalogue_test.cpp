#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>

#include "engine/kind.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace {

using vehicles::Handling;
using vehicles::VehicleKind;
using vehicles::VehicleSpec;
using vehicles::vehicle_spec;

int code(VehicleKind k) { return eng::code_of(k); }

TEST(VehiclesCatalogue, KindBytesPastTheLastKindNameNone) {
    EXPECT_EQ(vehicles::kind_from_byte(0), VehicleKind::PickupTruck);
    EXPECT_EQ(vehicles::kind_from_byte(28), VehicleKind::Helicopter);
    EXPECT_EQ(vehicles::kind_from_byte(29), std::nullopt);
    EXPECT_EQ(vehicles::kind_from_byte(255), std::nullopt);
    for (std::size_t i = 0; i < vehicles::all_kinds.size(); ++i) {
        const VehicleKind k = vehicles::all_kinds[i];
        EXPECT_EQ(static_cast<std::size_t>(code(k)), i);
        EXPECT_EQ(vehicles::kind_from_byte(static_cast<std::uint8_t>(i)), k);
    }
}

// What the listing says of each kind, entered apart from the wheel list it must agree with.
TEST(VehiclesCatalogue, EveryKindMatchesItsListing) {
    struct Case {
        VehicleKind kind;
        std::size_t wheels;
        int driven, steering;
        bool own_paint, hidden_wheels;
    };
    using K = VehicleKind;
    const Case cases[] = {
        {K::PickupTruck, 4, 4, 2, true, false},   {K::BeigeSedan, 4, 2, 2, false, false},
        {K::Hatchback, 4, 2, 2, false, false},    {K::NotATaxi, 4, 2, 2, true, false},
        {K::DeliveryVan, 4, 2, 2, true, false},   {K::Supercar, 4, 2, 2, false, false},
        {K::SchoolBus, 4, 2, 2, true, false},     {K::MonsterTruck, 4, 4, 2, true, false},
        {K::ShoppingCart, 4, 2, 2, true, false},  {K::Sofa, 4, 4, 2, true, false},
        {K::Bulldozer, 6, 6, 2, true, true},      {K::WashingMachine, 3, 0, 1, true, false},
        {K::LawnMower, 4, 2, 2, true, false},     {K::Bathtub, 4, 4, 2, true, false},
        {K::OfficeChair, 4, 2, 2, true, false},   {K::WienerMobile, 4, 2, 2, true, false},
        {K::PoliceCruiser, 4, 2, 2, true, false}, {K::IceCreamVan, 4, 2, 2, true, false},
        {K::Tractor, 4, 2, 2, true, false},       {K::GoKart, 4, 2, 2, true, false},
        {K::Limo, 4, 2, 2, true, false},          {K::FireTruck, 4, 2, 2, true, false},
        {K::SnowBrick, 4, 4, 2, true, false},     {K::Snowmobile, 4, 2, 2, true, true},
        {K::Snowplough, 4, 4, 2, true, false},    {K::CarCaravan, 4, 2, 2, true, false},
        {K::Tank, 8, 8, 2, true, true},           {K::PrivateJet, 3, 0, 1, true, false},
        {K::Helicopter, 4, 0, 0, true, true},
    };
    ASSERT_EQ(std::size(cases), vehicles::kKindCount);
    std::set<std::string_view> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(code(c.kind));
        const VehicleSpec s = vehicle_spec(c.kind);
        ASSERT_EQ(s.wheels.size(), c.wheels);
        int driven = 0, steering = 0;
        for (const vehicles::WheelSpec& w : s.wheels) {
            driven += w.driven;
            steering += w.steers;
        }
        EXPECT_EQ(driven, c.driven);
        EXPECT_EQ(steering, c.steering);
        EXPECT_EQ(s.fixed_colour.has_value(), c.own_paint);
        EXPECT_EQ(s.hide_wheels, c.hidden_wheels);
        EXPECT_EQ(s.price == 0, c.kind == K::PickupTruck);
        EXPECT_FALSE(s.name.empty());
        EXPECT_FALSE(s.blurb.empty());
        names.insert(s.name);
        // The centre of mass sits low in the body, never above the box's centre.
        EXPECT_LT(s.body_centre.y, 0.0f);
        // Only the fixed-wing aircraft lift; they and the two rocket seats push.
        const bool winged = c.kind == K::WashingMachine || c.kind == K::PrivateJet;
        EXPECT_EQ(s.handling.wing_area > 0.0f, winged);
        EXPECT_EQ(s.handling.thrust > 0.0f, winged || c.kind == K::ShoppingCart || c.kind == K::OfficeChair);
    }
    EXPECT_EQ(names.size(), vehicles::kKindCount);
}

// Pairs mirror each other left (-x) then right, axles run front (-z) to back, and a
// three-wheeler's odd wheel sits on the centre line: a slipped sign shows here.
TEST(VehiclesCatalogue, WheelListsRunLeftRightAndFrontToBack) {
    for (VehicleKind k : vehicles::all_kinds) {
        SCOPED_TRACE(code(k));
        const VehicleSpec s = vehicle_spec(k);
        const std::size_t paired = s.wheels.size() - s.wheels.size() % 2;
        for (std::size_t i = 0; i < paired; i += 2) {
            const glm::vec3 left = s.wheels[i].mount, right = s.wheels[i + 1].mount;
            EXPECT_LT(left.x, 0.0f);
            EXPECT_EQ(right, glm::vec3(-left.x, left.y, left.z));
            EXPECT_EQ(s.wheels[i].steers, s.wheels[i + 1].steers);
            EXPECT_EQ(s.wheels[i].driven, s.wheels[i + 1].driven);
            EXPECT_EQ(s.wheels[i].rear, s.wheels[i + 1].rear);
        }
        if (s.wheels.size() == 3) {
            EXPECT_EQ(s.wheels[2].mount.x, 0.0f);
        } else {
            EXPECT_LT(s.wheels[0].mount.z, s.wheels[2].mount.z);
            EXPECT_TRUE(s.wheels[2].rear);
        }
    }
}

TEST(VehiclesCatalogue, OddOnesOut) {
    // The taxi is the sedan in yellow.
    const VehicleSpec sedan = vehicle_spec(VehicleKind::BeigeSedan);
    const VehicleSpec taxi = vehicle_spec(VehicleKind::NotATaxi);
    EXPECT_EQ(sedan.name, "Beige Sedan");
    EXPECT_EQ(taxi.name, "Not A Taxi");
    EXPECT_EQ(taxi.fixed_colour, 0xf2c300u);
    EXPECT_EQ(sedan.blurb, taxi.blurb);
    EXPECT_EQ(sedan.price, taxi.price);
    EXPECT_EQ(sedan.handling, taxi.handling);
    EXPECT_EQ(sedan.cabin, taxi.cabin);
    EXPECT_EQ(sedan.half_extents, taxi.half_extents);
    EXPECT_EQ(sedan.body_centre, taxi.body_centre);
    EXPECT_EQ(sedan.wheel_radius, taxi.wheel_radius);
    EXPECT_EQ(sedan.wheel_width, taxi.wheel_width);
    EXPECT_EQ(sedan.seat, taxi.seat);
    EXPECT_EQ(sedan.hide_wheels, taxi.hide_wheels);
    ASSERT_EQ(sedan.wheels.size(), taxi.wheels.size());
    for (std::size_t i = 0; i < sedan.wheels.size(); ++i) {
        EXPECT_EQ(sedan.wheels[i].mount, taxi.wheels[i].mount);
        EXPECT_EQ(sedan.wheels[i].steers, taxi.wheels[i].steers);
        EXPECT_EQ(sedan.wheels[i].driven, taxi.wheels[i].driven);
        EXPECT_EQ(sedan.wheels[i].rear, taxi.wheels[i].rear);
    }

    // The helicopter neither drives, steers nor grips the air like a car.
    const Handling heli = vehicle_spec(VehicleKind::Helicopter).handling;
    EXPECT_EQ(heli.engine_force, 0.0f);
    EXPECT_EQ(heli.max_steer, 0.0f);
    EXPECT_EQ(heli.downforce, 0.0f);
    EXPECT_EQ(heli.air_control, 0.0f);

    // The jet's nose wheel and the washing machine's tail wheel steer against the lock.
    for (VehicleKind k : {VehicleKind::PrivateJet, VehicleKind::WashingMachine}) {
        const vehicles::WheelSpec odd = vehicle_spec(k).wheels.back();
        EXPECT_TRUE(odd.steers && odd.rear) << code(k);
        EXPECT_FALSE(odd.driven) << code(k);
    }
    EXPECT_LT(vehicle_spec(VehicleKind::PrivateJet).wheels.back().mount.z, 0.0f);
}

// The garage's blurbs quote top speeds; the handling must drive them.
TEST(VehiclesCatalogue, QuotedTopSpeedsMatchTheHandling) {
    for (auto [kind, quoted] : {std::pair{VehicleKind::CarCaravan, 85}, std::pair{VehicleKind::Tank, 63}}) {
        const VehicleSpec s = vehicle_spec(kind);
        constexpr std::string_view lead = "Top speed ";
        const std::size_t at = s.blurb.find(lead);
        ASSERT_NE(at, std::string_view::npos);
        int km_h = 0;
        const char* end = s.blurb.data() + s.blurb.size();
        const auto [rest, error] = std::from_chars(s.blurb.data() + at + lead.size(), end, km_h);
        ASSERT_EQ(error, std::errc{});
        EXPECT_EQ(std::string_view(rest, end).substr(0, 5), " km/h");
        EXPECT_EQ(km_h, quoted);
        EXPECT_EQ(std::lround(s.handling.top_speed * 3.6f), quoted);
    }
}

TEST(VehiclesCatalogue, UpgradesScaleEngineTyresAndBrakes) {
    // Engine 3, tyres 2, brakes 1 on the sedan.
    const Handling base = vehicle_spec(VehicleKind::BeigeSedan).handling;
    const Handling tuned = vehicles::tuned_handling(VehicleKind::BeigeSedan, 0x00010203u);
    EXPECT_FLOAT_EQ(tuned.engine_force, 12070.0f);
    EXPECT_FLOAT_EQ(tuned.top_speed, 57.5f);
    EXPECT_FLOAT_EQ(tuned.brake_force, 15600.0f);
    EXPECT_FLOAT_EQ(tuned.grip, 1.311f);
    Handling rest = tuned;
    rest.engine_force = base.engine_force;
    rest.top_speed = base.top_speed;
    rest.brake_force = base.brake_force;
    rest.grip = base.grip;
    EXPECT_EQ(rest, base);

    // Levels are unsigned bytes: 128 is not read as -128.
    const Handling high = vehicles::tuned_handling(VehicleKind::BeigeSedan, 0x00000080u);
    EXPECT_FLOAT_EQ(high.engine_force, 8500.0f * (1.0f + 0.14f * 128.0f));
    EXPECT_EQ(high.grip, base.grip);
}

TEST(VehiclesCatalogue, NoUpgradeAndNitroAloneLeaveHandlingAsCatalogued) {
    for (VehicleKind k : vehicles::all_kinds) {
        const Handling base = vehicle_spec(k).handling;
        for (std::uint32_t word : {0x00000000u, 0x03000000u, 0xff000000u})
            EXPECT_EQ(vehicles::tuned_handling(k, word), base) << code(k) << " " << std::hex << word;
    }
}

}  // namespace
