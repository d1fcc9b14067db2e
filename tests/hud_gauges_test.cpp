#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "hud/gauges.h"
#include "support/allocations.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace {

// The needle after `secs` of steps of `dt` towards the speed's angle.
hud::DialNeedle settle(float kmh, float secs = 6.0f, float dt = 0.016f) {
    hud::DialNeedle n;
    for (float t = 0.0f; t < secs; t += dt) hud::step_needle(n, hud::needle_target(kmh), dt);
    return n;
}

}  // namespace

TEST(HudGauges, TheNeedleSpringsToItsSpeed) {
    struct Case {
        float kmh, degrees;
    };
    for (const Case& c :
         {Case{0.0f, -130.0f}, Case{120.0f, 0.0f}, Case{240.0f, 130.0f}, Case{260.0f, 150.8f}, Case{300.0f, 150.8f}})
        EXPECT_NEAR(settle(c.kmh).degrees, c.degrees, 0.01f) << c.kmh;
    EXPECT_EQ(hud::needle_target(std::numeric_limits<float>::quiet_NaN()), -130.0f);
    EXPECT_EQ(hud::needle_target(std::numeric_limits<float>::infinity()), -130.0f);

    // A paused clock still creeps the needle on, 0.0001 s a frame; a long frame
    // counts 0.05 s.
    hud::DialNeedle paused;
    hud::step_needle(paused, 0.0f, 0.0f);
    EXPECT_NEAR(paused.speed, 130.0f * 170.0f * 0.0001f, 1e-3f);
    EXPECT_GT(paused.degrees, -130.0f);
    hud::DialNeedle slow;
    hud::step_needle(slow, 0.0f, 1.0f);
    EXPECT_NEAR(slow.speed, 130.0f * 170.0f * 0.05f, 1e-2f);

    // A needle knocked to no number starts again from rest.
    hud::DialNeedle lost{std::numeric_limits<float>::quiet_NaN(), 3.0f};
    hud::step_needle(lost, -130.0f, 0.016f);
    EXPECT_EQ(lost.degrees, -130.0f);
    EXPECT_EQ(lost.speed, 0.0f);
}

TEST(HudGauges, RemarksSayWhatMattersInOrder) {
    using K = vehicles::VehicleKind;
    auto wheels = [](int flat, int missing) {
        vehicles::Vehicle v;
        v.wheels.resize(4);
        for (int i = 0; i < flat; ++i) v.wheels[i].tyre_burst = true;
        for (int i = 0; i < missing; ++i) v.wheels[3 - i].detached = true;
        return v;
    };
    auto with = [](K kind, auto set) {
        vehicles::Vehicle v;
        v.kind = kind;
        set(v);
        return v;
    };
    struct Case {
        const char* what;
        vehicles::Vehicle v;
        float altitude;
        std::string remarks;
    };
    const Case cases[] = {
        {"two flat, one missing", wheels(2, 1), 0.0f, "WHEELS MISSING: 1"},
        {"two flat", wheels(2, 0), 0.0f, "FLAT TYRES: 2"},
        {"bathtub at 0.3", with(K::Bathtub, [](auto& v) { v.submersion = 0.3f; }), 0.0f, "SMOOTH SAILING (ALLEGEDLY)"},
        {"car at 0.3", with(K::BeigeSedan, [](auto& v) { v.submersion = 0.3f; }), 0.0f, ""},
        {"car at 0.6", with(K::BeigeSedan, [](auto& v) { v.submersion = 0.6f; }), 0.0f, "YOUR CAR IS NOW A BAD BOAT"},
        {"bathtub at 0.6", with(K::Bathtub, [](auto& v) { v.submersion = 0.6f; }), 0.0f, "SMOOTH SAILING (ALLEGEDLY)"},
        {"smoking", with(K::BeigeSedan, [](auto& v) { v.engine_health = 29.0f; }), 0.0f,
         "ENGINE: SMOKING (PRESS F TO PANIC)"},
        {"helicopter over the sea", with(K::Helicopter, [](auto& v) { v.throttle = 0.55f; }), 12.4f,
         "ROTOR 55%  ALT 12 m"},
        {"washing machine, one wing",
         with(K::WashingMachine,
              [](auto& v) {
                  v.wings = 1;
                  v.throttle = 1.0f;
              }),
         3.0f, "THROTTLE 100%  ALT 3 m\nWINGS: INSUFFICIENT"},
        {"airtime", with(K::BeigeSedan, [](auto& v) { v.airtime = 0.7f; }), 0.0f, "AIRTIME 0.7s"},
        {"airtime 0.5", with(K::BeigeSedan, [](auto& v) { v.airtime = 0.5f; }), 0.0f, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hud::vehicle_remarks(c.v, c.altitude, 0.0), c.remarks) << c.what;

    // Fire blinks over the smoke and never shows the smoking line.
    vehicles::Vehicle burning;
    burning.fire_time = 2.0f;
    burning.engine_health = 10.0f;
    EXPECT_EQ(hud::vehicle_remarks(burning, 0.0f, 0.2),
              "!! ON FIRE !!");                               // sin(1.2) > 0
    EXPECT_EQ(hud::vehicle_remarks(burning, 0.0f, 0.7), "");  // sin(4.2) < 0
    // The fire's dark half keeps its line between the others.
    burning.kind = vehicles::VehicleKind::Helicopter;
    burning.throttle = 0.5f;
    burning.airtime = 0.7f;
    EXPECT_EQ(hud::vehicle_remarks(burning, 12.0f, 0.7), "ROTOR 50%  ALT 12 m\n\nAIRTIME 0.7s");
    EXPECT_EQ(hud::vehicle_remarks(burning, 12.0f, 0.2), "ROTOR 50%  ALT 12 m\n!! ON FIRE !!\nAIRTIME 0.7s");

    // Light blue only in the air and not burning.
    vehicles::Vehicle flying;
    flying.airtime = 0.7f;
    EXPECT_EQ(hud::remark_colour(flying), glm::vec4(0.5f, 0.9f, 1.0f, 1.0f));
    flying.fire_time = 0.1f;
    EXPECT_EQ(hud::remark_colour(flying), glm::vec4(1.0f, 0.4f, 0.3f, 1.0f));
}

namespace {

void run_panel(eng::Res<eng::Time> time, eng::Local<hud::VehiclePanelMemory> memory, std::optional<eng::Res<player::PlayerState>> player,
               std::optional<eng::Res<worldgen::IslandLayout>> layout,
               eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity*> vehicles,
               eng::Query<eng::Mut<eng::Visibility>, eng::With<hud::VehiclePanel>> panels,
               eng::Query<eng::Mut<eng::ui::Text>, eng::With<hud::VehName>> names,
               eng::Query<eng::Mut<eng::ui::Text>, eng::With<hud::VehSpeed>, eng::Without<hud::VehName>> speeds,
               eng::Query<eng::Mut<eng::ui::Text>, eng::Mut<eng::ui::TextColor>, eng::With<hud::VehExtra>,
                          eng::Without<hud::VehName>, eng::Without<hud::VehSpeed>>
                   extras,
               eng::Query<hud::DialNeedle&, eng::ui::UiTransform&> needles,
               eng::Query<const hud::VehBar&, eng::Mut<eng::ui::Node>> bars) {
    hud::update_vehicle_panel(time, memory, player, layout, vehicles, panels, names, speeds, extras, needles, bars);
}

}  // namespace

TEST(HudGauges, ThePanelShowsTheVehicleDriven) {
    test::HeadlessApp app;
    app.add_systems(eng::Update, eng::systems<run_panel>());
    auto& w = app.world();
    vehicles::Vehicle v;
    v.kind = vehicles::VehicleKind::BeigeSedan;
    v.forward_speed = -100.0f / 3.6f;  // backwards counts too
    v.health = 50.0f;
    v.engine_health = 150.0f;
    v.boost_charge = 0.25f;
    const eng::Entity car = w.spawn(std::move(v), eng::GlobalTransform{});
    const eng::Entity panel = w.spawn(hud::VehiclePanel{}, eng::Visibility{eng::Visibility::Hidden});
    const eng::Entity name = w.spawn(hud::VehName{}, eng::ui::Text{});
    const eng::Entity speed = w.spawn(hud::VehSpeed{}, eng::ui::Text{"0"});
    const eng::Entity extra = w.spawn(hud::VehExtra{}, eng::ui::Text{}, eng::ui::TextColor{});
    const eng::Entity needle = w.spawn(hud::DialNeedle{}, eng::ui::UiTransform{});
    eng::Entity bars[3];
    for (std::uint8_t i = 0; i < 3; ++i) bars[i] = w.spawn(hud::VehBar{i}, eng::ui::Node{});
    const eng::Entity stray = w.spawn(hud::VehBar{3}, eng::ui::Node{});
    player::PlayerState p;
    app.insert_resource(p);

    app.update();
    EXPECT_EQ(w.get<eng::Visibility>(panel)->mode, eng::Visibility::Hidden);
    EXPECT_EQ(w.get<hud::DialNeedle>(needle)->degrees,
              -130.0f);  // still on foot: it stays

    w.resource_mut<player::PlayerState>()->vehicle = car;
    app.frames(400);
    EXPECT_EQ(w.get<eng::Visibility>(panel)->mode, eng::Visibility::Inherited);
    EXPECT_EQ(w.get<eng::ui::Text>(speed)->text, "100");
    EXPECT_EQ(w.get<eng::ui::Text>(name)->text, vehicles::vehicle_spec(vehicles::VehicleKind::BeigeSedan).name);
    EXPECT_EQ(w.get<eng::ui::Text>(extra)->text, "");
    EXPECT_NEAR(w.get<eng::ui::UiTransform>(needle)->rotation * 180.0f / 3.14159265f, 100.0f / 240.0f * 260.0f - 130.0f,
                0.05f);
    const float widths[] = {50.0f, 100.0f, 25.0f};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.get<eng::ui::Node>(bars[i])->width, eng::ui::Val::percent(widths[i])) << i;
    EXPECT_EQ(w.get<eng::ui::Node>(stray)->width, eng::ui::Node{}.width);
}

TEST(HudGauges, AnAircraftsSpeedIsItsSpeedThroughTheAirAsTheFlightDisplayReadsIt) {
    struct Case {
        vehicles::VehicleKind kind;
        float forward;       // m/s
        glm::vec3 velocity;  // m/s
        std::string shown;
    };
    // Climbing at 30 m/s while 40 m/s forward is 50 m/s through the air.
    const Case cases[] = {
        {vehicles::VehicleKind::PrivateJet, 40.0f, {40.0f, 30.0f, 0.0f}, "180"},
        {vehicles::VehicleKind::WashingMachine, 40.0f, {0.0f, 30.0f, -40.0f}, "180"},
        {vehicles::VehicleKind::BeigeSedan, 40.0f, {40.0f, 30.0f, 0.0f}, "144"},  // a car's is its wheels'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        test::HeadlessApp app;
        app.add_systems(eng::Update, eng::systems<run_panel>());
        auto& w = app.world();
        vehicles::Vehicle v;
        v.kind = c.kind;
        v.forward_speed = c.forward;
        player::PlayerState p;
        p.vehicle = w.spawn(std::move(v), eng::GlobalTransform{}, eng::LinearVelocity{c.velocity});
        app.insert_resource(p);
        const eng::Entity speed = w.spawn(hud::VehSpeed{}, eng::ui::Text{"0"});
        app.update();
        EXPECT_EQ(w.get<eng::ui::Text>(speed)->text, c.shown);
    }
}

// A car that is swapped for another shows the new one's name; a burning, flying machine's
// frames write their speed and remarks into the room the texts had.
TEST(HudGauges, TheNameFollowsTheRideAndTheRemarksTakeNoNewRoom) {
    test::HeadlessApp app;
    app.add_systems(eng::Update, eng::systems<run_panel>());
    auto& w = app.world();
    vehicles::Vehicle v;
    v.kind = vehicles::VehicleKind::WashingMachine;
    v.throttle = 0.5f;
    v.fire_time = 2.0f;
    v.airtime = 1.5f;
    v.forward_speed = 30.0f;
    const eng::Entity car = w.spawn(std::move(v), eng::GlobalTransform{});
    const eng::Entity name = w.spawn(hud::VehName{}, eng::ui::Text{});
    const eng::Entity extra = w.spawn(hud::VehExtra{}, eng::ui::Text{}, eng::ui::TextColor{});
    w.spawn(hud::VehSpeed{}, eng::ui::Text{"0"});
    player::PlayerState p;
    p.vehicle = car;
    app.insert_resource(p);
    app.frames(3);
    EXPECT_EQ(w.get<eng::ui::Text>(name)->text, vehicles::vehicle_spec(vehicles::VehicleKind::WashingMachine).name);
    EXPECT_NE(w.get<eng::ui::Text>(extra)->text.find("AIRTIME 1.5s"), std::string::npos);

    // The air time ticks on in tenths, the fire blinks: the texts change in their old room.
    const std::uint64_t before = test::heap_allocations();
    for (int i = 0; i < 30; ++i) {
        w.get_mut<vehicles::Vehicle>(car)->airtime = 1.5f + 0.1f * float(i % 5);
        app.update();
    }
    EXPECT_EQ(test::heap_allocations() - before, 0u);

    w.get_mut<vehicles::Vehicle>(car)->kind = vehicles::VehicleKind::BeigeSedan;
    app.update();
    EXPECT_EQ(w.get<eng::ui::Text>(name)->text, vehicles::vehicle_spec(vehicles::VehicleKind::BeigeSedan).name);
}
