#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/drive.h"
#include "vehicles/flight.h"
#include "wet/wet.h"

namespace {

using namespace vehicles;
using worldgen::GroundKind;

constexpr float kDriveDt = 1.0f / 64.0f;

TEST(DriveModel, PedalsBrakeAgainstTheRollAndReverseAtFiftyFivePercent) {
    struct Case {
        float throttle, speed;
        bool engine;
        float drive, brake;
    };
    for (const Case& c : {Case{1.0f, -2.0f, true, 0.0f, 1.0f}, Case{1.0f, -0.5f, true, 1.0f, 0.0f},
                          Case{-1.0f, 2.0f, true, 0.0f, 1.0f}, Case{-1.0f, 0.5f, true, -0.55f, 0.0f},
                          Case{0.04f, 0.0f, true, 0.0f, 0.0f}, Case{1.0f, 5.0f, false, 0.0f, 0.0f},
                          Case{-1.0f, 5.0f, false, 0.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.throttle << " at " << c.speed << (c.engine ? "" : " dead engine"));
        const Pedals p = pedals(c.throttle, c.speed, false, false, c.engine);
        EXPECT_FLOAT_EQ(p.drive, c.drive);
        EXPECT_FLOAT_EQ(p.brake, c.brake);
    }
    // Aircraft roll free and brake only with the handbrake.
    EXPECT_FLOAT_EQ(pedals(1.0f, 0.0f, true, false, true).drive, 0.0f);
    EXPECT_FLOAT_EQ(pedals(1.0f, 0.0f, true, true, true).brake, 1.0f);
}

TEST(DriveModel, SteeringSlewsToTheLockAndNarrowsWithSpeed) {
    const float lock = vehicle_spec(VehicleKind::BeigeSedan).handling.max_steer;
    // From full left to full right takes 2 * lock / 3.2 s.
    const int needed = static_cast<int>(std::ceil(2.0f * lock / 3.2f / kDriveDt));
    float angle = -lock;
    for (int i = 0; i < needed - 1; ++i) angle = slew_steering(angle, lock, kDriveDt);
    EXPECT_LT(angle, lock);
    angle = slew_steering(angle, lock, kDriveDt);
    EXPECT_FLOAT_EQ(angle, lock);
    // Close enough, the target is met exactly and held.
    EXPECT_FLOAT_EQ(slew_steering(0.3f, 0.31f, kDriveDt), 0.31f);

    EXPECT_FLOAT_EQ(steer_target(lock, 0.0f, 1.0f), lock);
    EXPECT_FLOAT_EQ(steer_target(lock, -50.0f, -1.0f), -lock / 2.5f);
}

TEST(DriveModel, GripBudgetFollowsSurfaceWeatherIceAndKind) {
    struct Case {
        const char* what;
        VehicleKind kind;
        GroundKind ground;
        float x, wetness;
        bool tunnel, lake, burst;
        float expect;  // N, for a 1000 N load and a tyre grip of 1
    };
    const float north = 4000.0f;
    const Case cases[] = {
        {"dry road", VehicleKind::BeigeSedan, GroundKind::Road, 0.0f, 0.0f, false, false, false, 1000.0f},
        {"grass", VehicleKind::BeigeSedan, GroundKind::Grass, 0.0f, 0.0f, false, false, false, 820.0f},
        {"sand", VehicleKind::BeigeSedan, GroundKind::Sand, 0.0f, 0.0f, false, false, false, 620.0f},
        {"snow", VehicleKind::BeigeSedan, GroundKind::Snow, 0.0f, 0.0f, false, false, false, 550.0f},
        {"soaked road", VehicleKind::BeigeSedan, GroundKind::Road, 0.0f, 1.0f, false, false, false, 720.0f},
        {"burst tyre", VehicleKind::BeigeSedan, GroundKind::Road, 0.0f, 0.0f, false, false, true, 550.0f},
        {"frozen lake", VehicleKind::BeigeSedan, GroundKind::Rock, north, 0.0f, false, true, false, 198.0f},
        {"lake in a tunnel", VehicleKind::BeigeSedan, GroundKind::Rock, north, 0.0f, true, true, false, 900.0f},
        {"the lake's test only counts up north", VehicleKind::BeigeSedan, GroundKind::Rock, 0.0f, 0.0f, false, true,
         false, 900.0f},
        {"icy road up north", VehicleKind::BeigeSedan, GroundKind::Road, north, 0.0f, false, false, false, 800.0f},
        {"snowmobile on snow", VehicleKind::Snowmobile, GroundKind::Snow, 0.0f, 0.0f, false, false, false, 825.0f},
        {"snowmobile on northern grass", VehicleKind::Snowmobile, GroundKind::Grass, north, 0.0f, false, false, false,
         820.0f},
        {"snowmobile on a southern road", VehicleKind::Snowmobile, GroundKind::Road, 0.0f, 0.0f, false, false, false,
         450.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wet::Wetness wetness{c.wetness};
        const GripInputs in{1000.0f,
                            wetness.level,
                            kind_grip_factor(c.kind, c.ground, c.x),
                            surface_grip(c.ground),
                            1.0f,
                            ice_factor(c.x, c.tunnel, c.lake, c.ground),
                            c.burst};
        EXPECT_NEAR(grip_budget(in), c.expect, 0.01f);
    }
    // An unloaded or broken wheel still has the floor of 1 N.
    EXPECT_FLOAT_EQ(grip_budget({0.0f}), 1.0f);
    EXPECT_FLOAT_EQ(grip_budget({NAN}), 1.0f);
}

TEST(DriveModel, DriveForceFadesFromLaunchToTopSpeed) {
    const Handling h = vehicle_spec(VehicleKind::BeigeSedan).handling;
    const float per_wheel = h.engine_force / 2.0f;
    EXPECT_FLOAT_EQ(drive_force(h.engine_force, 1.0f, 1.0f, 0.0f, h.top_speed, 2, false), 1.5f * per_wheel);
    const float at12 = 1.0f - (12.0f / h.top_speed) * (12.0f / h.top_speed);
    EXPECT_FLOAT_EQ(drive_force(h.engine_force, 1.0f, 1.0f, 12.0f, h.top_speed, 2, false), per_wheel * at12);
    EXPECT_FLOAT_EQ(drive_force(h.engine_force, 1.0f, 1.0f, h.top_speed, h.top_speed, 2, false), 0.0f);
    EXPECT_FLOAT_EQ(drive_force(h.engine_force, 1.0f, 1.0f, 2.0f * h.top_speed, h.top_speed, 2, false), 0.0f);

    // The alien engine: 2.1 times the push, and it keeps pushing past the old top speed.
    const float alien_top = h.top_speed * engine_factors(true).top_speed;
    EXPECT_FLOAT_EQ(drive_force(h.engine_force, 1.0f, 1.0f, 0.0f, alien_top, 2, true), 2.1f * 1.5f * per_wheel);
    EXPECT_GT(drive_force(h.engine_force, 1.0f, 1.0f, h.top_speed, alien_top, 2, true), 0.0f);
    EXPECT_FLOAT_EQ(alien_top, 1.45f * h.top_speed);

    // No driven wheel left divides by one; half-health engines give 65 %.
    EXPECT_FLOAT_EQ(drive_force(h.engine_force, 1.0f, 1.0f, 0.0f, h.top_speed, 0, false), 1.5f * h.engine_force);
    EXPECT_FLOAT_EQ(engine_output(false, 0.0f, 50.0f), 0.65f);
    EXPECT_FLOAT_EQ(engine_output(false, 0.0f, 0.0f), 0.3f);
    EXPECT_FLOAT_EQ(engine_output(true, 0.0f, 100.0f), 0.0f);
    EXPECT_FLOAT_EQ(engine_output(false, 0.7f, 100.0f), 0.0f);
}

TEST(DriveModel, SpringHasABumpStopAndAWeightLimit) {
    const Handling h = vehicle_spec(VehicleKind::BeigeSedan).handling;
    const float travel = h.suspension_length;
    const float rest = 0.5f * travel;
    EXPECT_FLOAT_EQ(spring_force(rest, rest, kDriveDt, travel, h.spring_stiffness, h.spring_damping, h.mass),
                    rest * h.spring_stiffness);
    // Opening faster than the spring pushes pulls nothing.
    EXPECT_FLOAT_EQ(spring_force(0.01f, 0.2f, kDriveDt, travel, h.spring_stiffness, h.spring_damping, h.mass), 0.0f);
    // Into the last tenth of the travel the force climbs nine times as steeply.
    const float a = spring_force(0.92f * travel, 0.92f * travel, kDriveDt, travel, h.spring_stiffness, 0.0f, 1e9f);
    const float b = spring_force(0.94f * travel, 0.94f * travel, kDriveDt, travel, h.spring_stiffness, 0.0f, 1e9f);
    EXPECT_NEAR((b - a) / (0.02f * travel), 9.0f * h.spring_stiffness, 10.0f);
    EXPECT_FLOAT_EQ(spring_force(travel, 0.0f, kDriveDt, travel, h.spring_stiffness, h.spring_damping, h.mass),
                    3.5f * h.mass * kGravity);
    EXPECT_FLOAT_EQ(spring_force(travel, 0.0f, kDriveDt, travel, h.spring_stiffness, h.spring_damping, 0.0f), 0.0f);
}

TEST(DriveModel, TyresCancelMostOfASlideWithinTheBudget) {
    TyreInputs in;
    in.mass_share = 300.0f;
    in.dt = kDriveDt;
    in.budget = 1e6f;
    in.v_lat = 1.0f;
    // With grip to spare 80 % of the slide goes in one step.
    EXPECT_FLOAT_EQ(tyre_forces(in).lateral * kDriveDt / in.mass_share, -0.8f);

    // A full slide on a small budget still leaves 35 % of it for the pedals.
    in.budget = 1000.0f;
    in.v_lat = 10.0f;
    in.drive = 5000.0f;
    TyreForces f = tyre_forces(in);
    EXPECT_FLOAT_EQ(f.lateral, -1000.0f);
    EXPECT_FLOAT_EQ(f.longitudinal, 350.0f);
    EXPECT_FLOAT_EQ(f.slip, 1.0f);

    // Brakes never push a stopped wheel backwards: at most what stops it in one step.
    in = TyreInputs{};
    in.mass_share = 300.0f;
    in.dt = kDriveDt;
    in.budget = 1e6f;
    in.v_long = 0.01f;
    in.brake = 50000.0f;
    EXPECT_NEAR(tyre_forces(in).longitudinal, -0.01f * 300.0f / kDriveDt, 1e-3f);

    // A handbraked wheel slides: 30 % of the budget sideways, the two forces within a circle.
    in = TyreInputs{};
    in.mass_share = 300.0f;
    in.dt = kDriveDt;
    in.budget = 1000.0f;
    in.v_long = 10.0f;
    in.v_lat = 3.0f;
    in.handbrake = 5000.0f;
    in.handbraked = true;
    f = tyre_forces(in);
    EXPECT_NEAR(std::hypot(f.longitudinal, f.lateral), 1000.0f, 0.1f);
    EXPECT_LT(std::abs(f.lateral), 300.0f);
    EXPECT_FLOAT_EQ(f.slip, 0.7f);

    // Wheelspin at launch when the budget cannot carry the drive.
    in = TyreInputs{};
    in.mass_share = 300.0f;
    in.dt = kDriveDt;
    in.budget = 1000.0f;
    in.drive = 3000.0f;
    in.spinning_up = true;
    EXPECT_FLOAT_EQ(tyre_forces(in).slip, 0.6f);
}

TEST(DriveModel, YawAssistOnlyCatchesTheExcess) {
    // Straight on at 20 m/s with a spin of 1 rad/s: the whole spin is excess.
    EXPECT_FLOAT_EQ(yaw_assist(1.0f, 20.0f, 0.0f, 2.6f, 1.0f), 4.0f);
    // Turning as the wheels ask: nothing to catch.
    const float wanted = std::tan(0.05f) * -20.0f / 2.6f;
    EXPECT_FLOAT_EQ(yaw_assist(1.0f, 20.0f, 0.05f, 2.6f, wanted), 0.0f);
    // A sharper lock than the tyres can hold at speed is held to 1.25 g.
    const float limit = kGravity * 1.25f / 20.0f;
    EXPECT_NEAR(yaw_assist(1.0f, 20.0f, 0.3f, 2.6f, -limit - 0.1f), -0.5f, 1e-4f);
    // Spinning the other way than the wheels steer counts whole.
    EXPECT_FLOAT_EQ(yaw_assist(1.0f, 20.0f, 0.05f, 2.6f, 0.5f), 2.5f);
}

TEST(DriveModel, BoostOnAnEmptyReserveComesInPulses) {
    float charge = 0.0f;
    int boosted = 0;
    for (int i = 0; i < 64; ++i) {
        const BoostStep b = boost_step(true, charge, false, 1.0f, 0.0f, 50.0f, kDriveDt);
        if (b.acceleration > 0.0f) ++boosted;
        charge = b.charge;
    }
    // Every other step: one recharges, the next spends it.
    EXPECT_EQ(boosted, 32);
    EXPECT_FLOAT_EQ(charge, 0.0f);

    // Idle, the reserve refills at 0.07 a second; a full one lasts 1/0.35 s, the rocket's 1/0.22 s.
    EXPECT_NEAR(boost_step(false, 0.5f, false, 1.0f, 0.0f, 50.0f, 1.0f).charge, 0.57f, 1e-6f);
    EXPECT_FLOAT_EQ(boost_step(true, 1.0f, false, 1.0f, 0.0f, 50.0f, 1.0f / 0.35f).charge, 0.0f);
    EXPECT_GT(boost_step(true, 1.0f, true, 1.0f, 0.0f, 50.0f, 1.0f / 0.35f).charge, 0.0f);
    EXPECT_FLOAT_EQ(boost_step(true, 1.0f, true, 1.0f, 0.0f, 50.0f, kDriveDt).acceleration, 11.0f);
    // The push fades out at 1.3 times the top speed.
    EXPECT_FLOAT_EQ(boost_step(true, 1.0f, false, 1.0f, 65.0f, 50.0f, kDriveDt).acceleration, 0.0f);

    // A jet cart on an empty reserve gets only the throttle's share of its thrust.
    const Handling cart = vehicle_spec(VehicleKind::ShoppingCart).handling;
    EXPECT_FLOAT_EQ(jet_thrust(cart.thrust, 0.8f, 0.5f, false, false), cart.thrust * 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(jet_thrust(cart.thrust, 1.0f, -1.0f, false, false), 0.0f);
    EXPECT_FLOAT_EQ(jet_thrust(cart.thrust, 1.0f, 0.0f, true, true), cart.thrust * 0.8f * 1.6f);
}

TEST(DriveModel, LandingsAnnounceLongJumpsAndUprightFlips) {
    EXPECT_FALSE(landing_events(0.8f, 0.0f, 0.0f, 1.0f, true).airtime);
    EXPECT_TRUE(landing_events(0.81f, 0.0f, 0.0f, 1.0f, true).airtime);
    const Landing upright = landing_events(1.5f, 6.3f, 0.0f, 0.9f, true);
    EXPECT_TRUE(upright.flip);
    // On the roof the jump still counts but the flip does not.
    const Landing roof = landing_events(1.5f, 6.3f, 0.0f, -0.9f, true);
    EXPECT_TRUE(roof.airtime);
    EXPECT_FALSE(roof.flip);
    EXPECT_TRUE(landing_events(1.0f, 0.0f, -5.7f, 0.6f, true).flip);
    EXPECT_FALSE(landing_events(1.0f, 5.5f, 5.5f, 1.0f, true).flip);
    // Nobody announces what the traffic does.
    const Landing ai = landing_events(3.0f, 7.0f, 0.0f, 1.0f, false);
    EXPECT_FALSE(ai.airtime || ai.flip);

    EXPECT_FLOAT_EQ(air_control_strength(1.0f, 0.3f), 0.0f);
    EXPECT_FLOAT_EQ(air_control_strength(1.0f, 0.45f), 1.2f);
    EXPECT_FLOAT_EQ(air_control_strength(1.0f, 2.0f), 2.4f);
}

// Drives a vehicle down a slipway into the sea at a steady speed, sinking at a third of it,
// then lets it bob slowly up and down through the splash depth; counts the splashes.
int splashes_entering(float speed) {
    int count = 0;
    float y = 2.0f;
    float previous = 0.0f;
    bool bobbing = false;
    for (int i = 0; i < 512; ++i) {
        bobbing = bobbing || y < 0.0f;
        float v = speed;
        if (bobbing) {
            y = 1.02f + 0.3f * std::sin(static_cast<float>(i) * 0.1f);
            v = 1.0f;
        } else {
            y -= speed / 3.0f * kDriveDt;
        }
        const float w = in_sea(y, false) ? submersion_at(y) : 0.0f;
        if (splashes(v, w, previous)) ++count;
        previous = w;
    }
    return count;
}

TEST(DriveModel, SeaSplashesFloatsAndSinks) {
    EXPECT_EQ(splashes_entering(5.0f), 0);
    EXPECT_EQ(splashes_entering(7.0f), 1);

    EXPECT_FALSE(in_sea(1.5f, false));
    EXPECT_TRUE(in_sea(1.49f, false));
    EXPECT_FALSE(in_sea(-300.0f, true));
    EXPECT_FLOAT_EQ(submersion_at(-0.9f), 1.0f);
    EXPECT_FLOAT_EQ(submersion_at(1.5f), 0.0f);

    // The bathtub floats for ever; a car settles from 1.35 to 0.75 in 20 s.
    for (float t : {0.0f, 20.0f, 600.0f}) EXPECT_FLOAT_EQ(buoyancy_factor(VehicleKind::Bathtub, t), 1.7f);
    EXPECT_FLOAT_EQ(buoyancy_factor(VehicleKind::BeigeSedan, 0.0f), 1.35f);
    EXPECT_FLOAT_EQ(buoyancy_factor(VehicleKind::BeigeSedan, 20.0f), 0.75f);
    EXPECT_FLOAT_EQ(buoyancy_factor(VehicleKind::BeigeSedan, 600.0f), 0.75f);
}

TEST(DriveModel, EngineSoundShiftsThroughFiveGears) {
    // Just under a shift the level is high; just past it, it drops.
    const float before = engine_level_target(false, 0.0f, true, 1.0f, 9.9f, 50.0f);
    const float after = engine_level_target(false, 0.0f, true, 1.0f, 10.1f, 50.0f);
    EXPECT_GT(before, after + 0.5f);
    EXPECT_FLOAT_EQ(engine_level_target(false, 0.0f, false, 1.0f, 0.0f, 50.0f), 1.0f);
    EXPECT_FLOAT_EQ(engine_level_target(true, 1.0f, false, 0.0f, 0.0f, 50.0f), 1.0f);
}

TEST(FlightModel, LiftStallsAndNeedsAirspeed) {
    EXPECT_FLOAT_EQ(lift_coefficient(0.38f), 1.35f);
    EXPECT_NEAR(lift_coefficient(0.8f), 0.5715f, 1e-4f);
    EXPECT_FLOAT_EQ(lift_coefficient(0.0f), 0.45f);
    EXPECT_FLOAT_EQ(lift_coefficient(-0.38f), -1.0f);
    EXPECT_FLOAT_EQ(drag_coefficient(1.0f), 0.07f);

    AircraftState a;
    a.wing_area = vehicle_spec(VehicleKind::PrivateJet).handling.wing_area;
    a.velocity = {0.0f, 0.0f, -2.0f};
    EXPECT_EQ(aircraft_aero(a, {}).force, glm::vec3(0.0f));
    a.velocity = {0.0f, 0.0f, -2.1f};
    EXPECT_GT(aircraft_aero(a, {}).force.y, 0.0f);

    // Without wings it keeps 30 % of the drag and no lift; with one it rolls.
    a.velocity = {0.0f, 0.0f, -50.0f};
    a.grounded = true;
    const Aero both = aircraft_aero(a, {});
    a.wings = 0;
    const Aero none = aircraft_aero(a, {});
    EXPECT_NEAR(none.force.y, 0.0f, 1e-3f);
    const float q = 0.6125f * 2500.0f;
    EXPECT_NEAR(none.force.z, q * a.wing_area * drag_coefficient(0.45f) * 0.3f, 1e-2f);
    a.wings = 1;
    EXPECT_GT(glm::dot(aircraft_aero(a, {}).angular_acceleration, a.forward), 1.0f);
    EXPECT_GT(both.force.y, 0.0f);
}

TEST(FlightModel, AircraftLeverAndThrust) {
    float lever = 0.0f;
    for (int i = 0; i < 92; ++i) lever = move_lever(lever, 1.0f, kDriveDt);
    EXPECT_FLOAT_EQ(lever, 1.0f);
    EXPECT_FLOAT_EQ(move_lever(0.1f, -1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(aircraft_thrust(1000.0f, 1.0f, 1.0f, 0.0f, 80.0f, true), 1800.0f);
    EXPECT_FLOAT_EQ(aircraft_thrust(1000.0f, 1.0f, 1.0f, 80.0f, 80.0f, false), 0.0f);
    EXPECT_FLOAT_EQ(aircraft_thrust(1000.0f, 1.0f, 1.0f, 40.0f, 80.0f, false), 875.0f);
}

TEST(FlightModel, RotorWindsDownStandingUntouchedAndAnyKeyRestartsIt) {
    Rotor rotor{1.0f, 0.0f};
    int spinning_steps = 0;
    for (int i = 0; i < 64 * 10; ++i) {
        rotor = step_rotor(rotor, {}, true, 3, kDriveDt);
        if (rotor.speed > 0.999f) ++spinning_steps;
    }
    // Four seconds at speed, then four winding down.
    EXPECT_NEAR(spinning_steps, 4 * 64, 2);
    EXPECT_FLOAT_EQ(rotor.speed, 0.0f);
    // Q alone starts it again.
    rotor = step_rotor(rotor, {0.0f, 0.0f, 0.0f, 1.0f}, true, 3, kDriveDt);
    EXPECT_GT(rotor.speed, 0.0f);
    EXPECT_FLOAT_EQ(rotor.idle, 0.0f);
    // In the air hands-off it keeps turning.
    Rotor flying{1.0f, 0.0f};
    for (int i = 0; i < 64 * 10; ++i) flying = step_rotor(flying, {}, true, 0, kDriveDt);
    EXPECT_FLOAT_EQ(flying.speed, 1.0f);
    // A wrecked engine lets it wind down in 4 s.
    Rotor wrecked{1.0f, 0.0f};
    for (int i = 0; i < 64 * 4 + 1; ++i) wrecked = step_rotor(wrecked, {1.0f, 0.0f, 0.0f, 0.0f}, false, 0, kDriveDt);
    EXPECT_NEAR(wrecked.speed, 0.0f, 1e-4f);
}

TEST(FlightModel, StandingWithShiftReleasedTheRotorLetsItSettle) {
    struct Case { float power; std::size_t grounded; float expect; };
    for (const Case& c : {Case{0.0f, 4, -1.0f}, Case{0.0f, 2, -1.0f}, Case{-0.5f, 4, -1.0f},  // standing
                          Case{0.0f, 1, 0.0f}, Case{0.0f, 0, 0.0f}, Case{-0.5f, 0, -0.5f},   // in the air
                          Case{1.0f, 4, 1.0f}, Case{0.3f, 2, 0.3f}}) {                      // taking off
        EXPECT_FLOAT_EQ(effective_collective(c.power, c.grounded), c.expect) << c.power << " on " << c.grounded;
    }
    // Standing released, the lift is less than the weight: the springs keep their share.
    const float m = vehicle_spec(VehicleKind::Helicopter).handling.mass;
    EXPECT_LT(rotor_lift(1.0f, 1.0f, effective_collective(0.0f, 4), 0.0f, m, 0.0f, 1.0f), 0.5f * m * kGravity);
}

TEST(FlightModel, RotorCarriesTheWeightAndLeansOnTheKeys) {
    const float m = vehicle_spec(VehicleKind::Helicopter).handling.mass;
    EXPECT_FLOAT_EQ(rotor_lift(1.0f, 1.0f, 0.0f, 0.0f, m, 0.0f, 1.0f), m * kGravity);
    EXPECT_FLOAT_EQ(rotor_lift(1.0f, 1.0f, 1.0f, 0.0f, m, 0.0f, 1.0f), 1.75f * m * kGravity);
    EXPECT_FLOAT_EQ(rotor_lift(1.0f, 1.0f, -1.0f, 0.0f, m, 0.0f, 1.0f), 0.25f * m * kGravity);
    // Climbing damps the lift; a lean is compensated only down to 0.6.
    EXPECT_LT(rotor_lift(1.0f, 1.0f, 0.0f, 0.0f, m, 2.0f, 1.0f), m * kGravity);
    EXPECT_FLOAT_EQ(rotor_lift(1.0f, 1.0f, 0.0f, 0.0f, m, 0.0f, 0.3f), m * kGravity / 0.6f);
    // A wrecked engine still lifts with 40 % while the rotor turns; never pulls down.
    EXPECT_FLOAT_EQ(rotor_lift(0.0f, 1.0f, 0.0f, 0.0f, m, 0.0f, 1.0f), 0.4f * m * kGravity);
    EXPECT_FLOAT_EQ(rotor_lift(1.0f, 1.0f, 0.0f, 0.0f, m, 100.0f, 1.0f), 0.0f);

    // Level and released, it holds; W tips the nose down (a turn about -R).
    const glm::vec3 f{0.0f, 0.0f, -1.0f}, r{1.0f, 0.0f, 0.0f};
    EXPECT_EQ(helicopter_attitude(1.0f, {}, f, r, glm::vec3(0.0f)), glm::vec3(0.0f));
    EXPECT_LT(helicopter_attitude(1.0f, {0.0f, 1.0f, 0.0f, 0.0f}, f, r, glm::vec3(0.0f)).x, 0.0f);
    // Held at the lean it asks for, the lean is kept.
    const float lean = 0.42f;
    const glm::vec3 f_down{0.0f, -std::sin(lean), -std::cos(lean)};
    EXPECT_NEAR(helicopter_attitude(1.0f, {0.0f, 1.0f, 0.0f, 0.0f}, f_down, r, glm::vec3(0.0f)).x, 0.0f, 1e-4f);
}

}  // namespace
