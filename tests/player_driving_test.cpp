#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <initializer_list>
#include <variant>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "player/driving.h"
#include "player/input.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

using eng::KeyCode;
using vehicles::VehicleInput;
using vehicles::VehicleKind;

constexpr float kFrameSecs = 0.016f;
const glm::vec3 kAt{12.0f, 3.0f, -40.0f};

// The player at the wheel of one vehicle, in a headless app that runs the keys' step (which
// runs the horn's cooldown down) and the driving controls each frame.
struct DriveApp : test::HeadlessApp {
    explicit DriveApp(VehicleKind kind, std::uint8_t horn_row = 0) {
        in_state(common::AppState::Playing).with_key_and_mouse_state().with_shared_messages();
        insert_resource(common::UiFocus{});
        economy::Stats stats;
        stats.horn = horn_row;
        insert_resource(stats);
        insert_resource(player::PlayerState{});
        add_message<vehicles::ResetVehicle>();
        add_systems(eng::Update, eng::systems<player::read_input, player::drive_vehicle>().chain());
        collect<common::PlaySfx>();
        collect<common::GameEvent>();
        collect<vehicles::ResetVehicle>();
        vehicles::Vehicle car;
        car.kind = kind;
        car.controller = vehicles::kPlayer;
        vehicle = world().spawn(std::move(car), VehicleInput{},
                                eng::GlobalTransform{glm::translate(glm::mat4(1.0f), kAt)});
        state().vehicle = vehicle;
    }
    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    VehicleInput& input() { return *world().get_mut<VehicleInput>(vehicle); }
    const vehicles::Vehicle& car() { return *world().get<vehicles::Vehicle>(vehicle); }
    std::vector<common::PlaySfx>& sounds() { return collected<common::PlaySfx>(); }
    std::size_t honks() {
        std::size_t n = 0;
        for (const common::GameEvent& e : collected<common::GameEvent>()) {
            const auto* honk = std::get_if<common::event::Honk>(&e);
            if (!honk) continue;
            EXPECT_EQ(honk->at, kAt);
            EXPECT_TRUE(honk->by_player);
            ++n;
        }
        return n;
    }
    // One frame with the keys held; a key not held before went down in it.
    void hold(std::initializer_list<KeyCode> held, int n = 1) {
        for (int i = 0; i < n; ++i) {
            for (KeyCode k : held) keys().press(k);
            update();
            keys().clear();
        }
    }
    void let_go() { keys().release_all(); keys().clear(); }
    eng::Entity vehicle;
};

TEST(PlayerDriving, HornRowsSetSoundAndRepeatWhileHeld) {
    struct Case {
        std::uint8_t row;
        VehicleKind kind;
        common::Sfx sound;
        float volume, cooldown;
    };
    for (const Case& c : {Case{1, VehicleKind::PickupTruck, common::Sfx::ClownHorn, 1.0f, 0.8f},
                          Case{0, VehicleKind::BeigeSedan, common::Sfx::Horn, 1.0f, 0.45f},
                          Case{9, VehicleKind::PickupTruck, common::Sfx::Horn, 1.0f, 0.45f},
                          Case{4, VehicleKind::Helicopter, common::Sfx::LaCucaracha, 1.0f, 2.5f},
                          // The ice-cream van ignores the fitted horn.
                          Case{1, VehicleKind::IceCreamVan, common::Sfx::IceCreamJingle, 1.3f, 3.0f}}) {
        SCOPED_TRACE(testing::Message() << "row " << int(c.row) << " kind " << int(eng::code_of(c.kind)));
        DriveApp app(c.kind, c.row);
        std::vector<int> sounded;
        for (int frame = 0; frame < 500; ++frame) {
            const std::size_t before = app.sounds().size();
            app.hold({KeyCode::KeyH});
            if (app.sounds().size() > before) sounded.push_back(frame);
        }
        ASSERT_GE(sounded.size(), 2u);
        for (std::size_t i = 1; i < sounded.size(); ++i) {
            const float gap = float(sounded[i] - sounded[i - 1]) * kFrameSecs;
            EXPECT_GE(gap, c.cooldown - 1e-4f);
            EXPECT_LE(gap, c.cooldown + kFrameSecs + 1e-4f);
        }
        for (const common::PlaySfx& s : app.sounds()) {
            EXPECT_EQ(s.sound, c.sound);
            EXPECT_FLOAT_EQ(s.volume, c.volume);
            EXPECT_FLOAT_EQ(s.pitch, 1.0f);
            EXPECT_EQ(s.at, kAt);
        }
        EXPECT_EQ(app.honks(), sounded.size());

        // Let go, and the horn is quiet even once the cooldown has run out.
        app.let_go();
        const std::size_t quiet = app.sounds().size();
        app.frames(300);
        EXPECT_EQ(app.sounds().size(), quiet);
    }
}

TEST(PlayerDriving, SirenTogglesOncePerPressAndOnlySwitchingOnHonks) {
    for (VehicleKind kind : {VehicleKind::PoliceCruiser, VehicleKind::FireTruck}) {
        SCOPED_TRACE(int(eng::code_of(kind)));
        DriveApp app(kind);
        // Held for two seconds: one switch, no horn.
        app.hold({KeyCode::KeyH}, 125);
        EXPECT_TRUE(app.car().siren_on);
        ASSERT_EQ(app.sounds().size(), 1u);
        EXPECT_EQ(app.sounds()[0].sound, common::Sfx::Click);
        EXPECT_FLOAT_EQ(app.sounds()[0].pitch, 1.4f);
        EXPECT_FLOAT_EQ(app.sounds()[0].volume, 1.0f);
        EXPECT_FALSE(app.sounds()[0].at.has_value());
        EXPECT_EQ(app.honks(), 1u);

        app.let_go();
        app.update();
        app.hold({KeyCode::KeyH});
        EXPECT_FALSE(app.car().siren_on);
        ASSERT_EQ(app.sounds().size(), 2u);
        EXPECT_EQ(app.sounds()[1].sound, common::Sfx::Click);
        EXPECT_FLOAT_EQ(app.sounds()[1].pitch, 0.8f);
        EXPECT_EQ(app.honks(), 1u);
    }
    // Any other kind just honks on H and keeps its siren off.
    DriveApp car(VehicleKind::PickupTruck);
    car.hold({KeyCode::KeyH});
    EXPECT_FALSE(car.car().siren_on);
    ASSERT_EQ(car.sounds().size(), 1u);
    EXPECT_EQ(car.sounds()[0].sound, common::Sfx::Horn);
}

TEST(PlayerDriving, KeysMapToGroundAndFlyingAxes) {
    struct Case {
        const char* what;
        VehicleKind kind;
        std::vector<KeyCode> held;
        VehicleInput expect;
    };
    const VehicleInput none{};
    const auto with = [&](auto change) {
        VehicleInput in = none;
        change(in);
        return in;
    };
    using K = KeyCode;
    const Case cases[] = {
        {"W drives a car", VehicleKind::PickupTruck, {K::KeyW}, with([](VehicleInput& i) { i.throttle = 1; })},
        {"S reverses, A steers left", VehicleKind::Supercar, {K::KeyS, K::KeyA},
         with([](VehicleInput& i) { i.throttle = -1; i.steer = -1; })},
        {"W and S cancel", VehicleKind::PickupTruck, {K::KeyW, K::KeyS}, none},
        {"Shift in a car is the boost", VehicleKind::PickupTruck, {K::ShiftLeft},
         with([](VehicleInput& i) { i.boost = true; })},
        {"E rolls a car, Space brakes", VehicleKind::Tank, {K::KeyE, K::Space},
         with([](VehicleInput& i) { i.roll = 1; i.handbrake = true; })},
        {"W tilts the helicopter", VehicleKind::Helicopter, {K::KeyW}, with([](VehicleInput& i) { i.pitch = 1; })},
        {"Shift lifts", VehicleKind::Helicopter, {K::ShiftLeft}, with([](VehicleInput& i) { i.power = 1; })},
        {"Ctrl lowers", VehicleKind::PrivateJet, {K::ControlLeft}, with([](VehicleInput& i) { i.power = -1; })},
        {"D rolls and steers, Q yaws", VehicleKind::WashingMachine, {K::KeyD, K::KeyQ},
         with([](VehicleInput& i) { i.roll = 1; i.steer = 1; i.yaw = -1; })},
        {"Space brakes in the air", VehicleKind::Helicopter, {K::Space},
         with([](VehicleInput& i) { i.handbrake = true; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveApp app(c.kind);
        for (K k : c.held) app.keys().press(k);
        app.update();
        const VehicleInput& in = app.input();
        EXPECT_EQ(in.throttle, c.expect.throttle);
        EXPECT_EQ(in.steer, c.expect.steer);
        EXPECT_EQ(in.pitch, c.expect.pitch);
        EXPECT_EQ(in.roll, c.expect.roll);
        EXPECT_EQ(in.yaw, c.expect.yaw);
        EXPECT_EQ(in.power, c.expect.power);
        EXPECT_EQ(in.handbrake, c.expect.handbrake);
        EXPECT_EQ(in.boost, c.expect.boost);
    }
}

TEST(PlayerDriving, GroundKeysLeaveTheFlightAxesAndAircraftDropTheThrottle) {
    // A car keeps what its flight axes held; an aircraft never keeps a throttle or a boost.
    DriveApp car(VehicleKind::PickupTruck);
    car.input().pitch = 0.5f;
    car.input().yaw = -0.5f;
    car.input().power = 0.25f;
    car.hold({KeyCode::KeyW});
    EXPECT_EQ(car.input().pitch, 0.5f);
    EXPECT_EQ(car.input().yaw, -0.5f);
    EXPECT_EQ(car.input().power, 0.25f);

    DriveApp jet(VehicleKind::PrivateJet);
    jet.input().throttle = 1.0f;
    jet.input().boost = true;
    jet.hold({KeyCode::ShiftLeft});
    EXPECT_EQ(jet.input().throttle, 0.0f);
    EXPECT_FALSE(jet.input().boost);
    EXPECT_EQ(jet.input().power, 1.0f);
}

TEST(PlayerDriving, AMenuBrakesAndReleasesEveryAxis) {
    for (VehicleKind kind : {VehicleKind::PickupTruck, VehicleKind::Helicopter}) {
        SCOPED_TRACE(int(eng::code_of(kind)));
        DriveApp app(kind);
        app.input().blinker = 2;
        app.input().pitch = 1.0f;
        app.input().power = 1.0f;
        app.world().resource_mut<common::UiFocus>()->ui_open = true;
        app.hold({KeyCode::KeyW, KeyCode::KeyD, KeyCode::ShiftLeft, KeyCode::KeyH, KeyCode::KeyR}, 3);
        const VehicleInput& in = app.input();
        EXPECT_EQ(in.throttle, 0.0f);
        EXPECT_EQ(in.steer, 0.0f);
        EXPECT_EQ(in.pitch, 0.0f);
        EXPECT_EQ(in.roll, 0.0f);
        EXPECT_EQ(in.yaw, 0.0f);
        EXPECT_EQ(in.power, 0.0f);
        EXPECT_EQ(in.blinker, 0);
        EXPECT_FALSE(in.boost);
        EXPECT_TRUE(in.handbrake);
        // Nor do the horn and the reset reach past the menu.
        EXPECT_TRUE(app.sounds().empty());
        EXPECT_TRUE(app.collected<vehicles::ResetVehicle>().empty());

        // Closed again, the keys still held drive on.
        app.world().resource_mut<common::UiFocus>()->ui_open = false;
        app.hold({KeyCode::KeyW});
        EXPECT_FALSE(app.input().handbrake);
        EXPECT_EQ(kind == VehicleKind::Helicopter ? app.input().pitch : app.input().throttle, 1.0f);
    }
}

TEST(PlayerDriving, RSendsOneResetPerPress) {
    DriveApp app(VehicleKind::PickupTruck);
    app.hold({KeyCode::KeyR}, 40);
    app.let_go();
    app.frames(5);
    app.hold({KeyCode::KeyR});
    const auto& resets = app.collected<vehicles::ResetVehicle>();
    ASSERT_EQ(resets.size(), 2u);
    for (const vehicles::ResetVehicle& r : resets) {
        EXPECT_EQ(r.vehicle, app.vehicle);
        EXPECT_FALSE(r.target.has_value());
    }
}

TEST(PlayerDriving, OnFootOrWithTheVehicleGoneNothingIsDriven) {
    DriveApp app(VehicleKind::PickupTruck);
    app.state().vehicle.reset();
    app.hold({KeyCode::KeyW, KeyCode::KeyH, KeyCode::KeyR});
    EXPECT_EQ(app.input().throttle, 0.0f);

    app.let_go();
    app.state().vehicle = app.vehicle;
    app.world().despawn(app.vehicle);
    app.hold({KeyCode::KeyW, KeyCode::KeyH, KeyCode::KeyR});
    EXPECT_TRUE(app.sounds().empty());
    EXPECT_TRUE(app.collected<vehicles::ResetVehicle>().empty());
    EXPECT_TRUE(app.collected<common::GameEvent>().empty());
}

}  // namespace
