// Getting into and out of vehicles: the reach, the key's cooldown, leaving at speed and in a
// tunnel, borrowed and wrecked cars, a vanished car, and the driver check's repairs.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <source_location>
#include <string>
#include <vector>

#include "characters/assets.h"
#include "characters/ragdoll.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/render.h"
#include "player/boarding.h"
#include "player/input.h"
#include "support/app.h"
#include "support/layout.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr float kGround = 0.0f;

// A body frame turned by `yaw` about +Y at `at`, as both transforms.
eng::Transform placed(glm::vec3 at, float yaw) {
    return eng::Transform{at, glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f))};
}

// The player's systems on plain vehicle entities (no physics, no models): each vehicle is its
// root's components alone, with its kind's real box and seat.
struct BoardingWorld : test::HeadlessApp {
    explicit BoardingWorld(worldgen::IslandLayout layout = test::flat_layout(8, 8, kGround)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<common::UiFocus>();
        init_resource<camera::CamRig>();
        init_resource<economy::Stats>();
        insert_resource(std::move(layout));
        insert_resource(player::PlayerState{});
        add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        add_systems(eng::Update,
                    eng::systems<player::read_input, player::use_vehicle_key, player::eject_from_wreck>().chain());
        add_systems(eng::PostUpdate, eng::systems<player::check_driver>());
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<common::CarJacked>();
        update();
    }

    Entity vehicle(VehicleKind kind, glm::vec3 at, float yaw = 0.0f, glm::vec3 velocity = glm::vec3(0.0f),
                   std::uint8_t controller = vehicles::kNobody) {
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        vehicles::Vehicle car;
        car.kind = kind;
        car.half_extents = spec.half_extents;
        car.seat = spec.seat;
        car.handling = spec.handling;
        car.controller = controller;
        const eng::Transform t = placed(at, yaw);
        return world().spawn(std::move(car), vehicles::VehicleInput{.throttle = 1.0f}, t,
                             eng::GlobalTransform{t.matrix()}, eng::LinearVelocity{velocity});
    }
    // The player standing on foot at `at`, made as any module makes a body.
    Entity stand(glm::vec3 at, float yaw = 0.0f) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity body = player::exit_to_foot(commands, state(), rig(), assets(), at, yaw, glm::vec3(0.0f));
        queue.apply(world());
        return body;
    }
    // A body of the player's that the state does not know of, as a slip elsewhere would leave.
    Entity body_alone(glm::vec3 at) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity body = player::spawn_body(commands, assets(), at, 0.0f, glm::vec3(0.0f),
                                               std::source_location::current());
        queue.apply(world());
        return body;
    }
    void drive(Entity e) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        player::enter_vehicle(commands, state(), rig(), e, car(e));
        queue.apply(world());
    }
    void press_f() {
        keys().press(eng::KeyCode::KeyF);
        update();
        keys().release(eng::KeyCode::KeyF);
        keys().clear();
    }
    // Long enough for the key to count again.
    void wait() { frames(30); }

    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    camera::CamRig& rig() { return *world().resource_mut<camera::CamRig>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    const characters::CharacterAssets& assets() { return *world().resource<characters::CharacterAssets>(); }
    vehicles::Vehicle& car(Entity e) { return *world().get_mut<vehicles::Vehicle>(e); }
    template <typename T>
    const T* of(Entity e) {
        return world().get<T>(e);
    }
    std::vector<Entity> bodies() {
        std::vector<Entity> found;
        for (Entity e : world().query<Entity, eng::With<player::Player>>()) found.push_back(e);
        return found;
    }
    int driven() {
        int n = 0;
        for (const vehicles::Vehicle& c : world().query<const vehicles::Vehicle&>()) n += c.controller == vehicles::kPlayer ? 1 : 0;
        return n;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> texts;
        for (const common::Notify& n : collected<common::Notify>()) texts.push_back(n.text);
        return texts;
    }
    bool noticed(const std::string& text) {
        for (const std::string& t : notices())
            if (t == text) return true;
        return false;
    }
};

// Beside the car's left side, `gap` metres from its box, level with its middle.
glm::vec3 beside(VehicleKind kind, float gap, float along = 0.0f) {
    return {-(vehicles::vehicle_spec(kind).half_extents.x + gap), 1.0f, along};
}

const std::string kNoneNearby = "No vehicle nearby. Walk up to one and press F.";

}  // namespace

TEST(PlayerBoarding, FReachesAVehicleFromItsBoxNotItsCentre) {
    const float bus_end = vehicles::vehicle_spec(VehicleKind::SchoolBus).half_extents.z;
    struct Case {
        const char* what;
        VehicleKind kind;
        float yaw;
        glm::vec3 player;
        bool enters;
    };
    const Case cases[] = {
        {"2.1 m from the side", VehicleKind::BeigeSedan, 0.0f, beside(VehicleKind::BeigeSedan, 2.1f), true},
        {"2.3 m from the side", VehicleKind::BeigeSedan, 0.0f, beside(VehicleKind::BeigeSedan, 2.3f), false},
        {"by a bus's rear wheels", VehicleKind::SchoolBus, 0.0f, beside(VehicleKind::SchoolBus, 2.1f, bus_end - 0.5f),
         true},
        {"off a bus's corner", VehicleKind::SchoolBus, 0.0f,
         beside(VehicleKind::SchoolBus, 1.6f, bus_end + 1.6f), false},  // 2.26 m on the diagonal
        // Turned a quarter round, the car's front is where its side was.
        {"ahead of a car turned away", VehicleKind::BeigeSedan, glm::half_pi<float>(),
         glm::vec3(0.0f, 1.0f, vehicles::vehicle_spec(VehicleKind::BeigeSedan).half_extents.z + 2.1f), false},
    };
    for (const Case& c : cases) {
        BoardingWorld app;
        const Entity car = app.vehicle(c.kind, {0.0f, 1.0f, 0.0f}, c.yaw);
        app.stand(c.player);
        app.press_f();
        EXPECT_EQ(app.state().vehicle == car, c.enters) << c.what;
        EXPECT_EQ(app.state().body.has_value(), !c.enters) << c.what;
        EXPECT_EQ(app.noticed(kNoneNearby), !c.enters) << c.what;
    }
}

TEST(PlayerBoarding, OfTwoVehiclesAsNearTheFirstInQueryOrderIsTaken) {
    for (bool left_first : {true, false}) {
        BoardingWorld app;
        const float gap = 1.0f + vehicles::vehicle_spec(VehicleKind::Hatchback).half_extents.x;
        const glm::vec3 left{-gap, 1.0f, 0.0f}, right{gap, 1.0f, 0.0f};
        const Entity first = app.vehicle(VehicleKind::Hatchback, left_first ? left : right);
        app.vehicle(VehicleKind::Hatchback, left_first ? right : left);
        app.stand({0.0f, 1.0f, 0.0f});
        app.press_f();
        EXPECT_EQ(app.state().vehicle, first) << left_first;
    }
}

TEST(PlayerBoarding, GettingInDrivesTheCarAndTheCameraChasesIt) {
    BoardingWorld app;
    const Entity car = app.vehicle(VehicleKind::BeigeSedan, {0.0f, 1.0f, 0.0f});
    const Entity body = app.stand(beside(VehicleKind::BeigeSedan, 1.0f));
    app.state().held = Entity{99, 0};
    app.state().aim = player::Aim{Entity{98, 0}};
    app.press_f();
    EXPECT_EQ(app.state().vehicle, car);
    EXPECT_EQ(app.state().body, std::nullopt);
    EXPECT_FALSE(app.world().alive(body));
    EXPECT_EQ(app.state().held, std::nullopt);
    EXPECT_FALSE(app.state().aim.has_value());
    EXPECT_EQ(app.car(car).controller, vehicles::kPlayer);
    ASSERT_NE(app.of<eng::SweptCcd>(car), nullptr);
    EXPECT_EQ(*app.of<eng::SweptCcd>(car), (eng::SweptCcd{12.0f, 1000.0f}));
    const auto* chase = std::get_if<camera::Driving>(&app.rig().mode);
    ASSERT_NE(chase, nullptr);
    EXPECT_EQ(chase->target, car);
    EXPECT_FALSE(chase->aircraft);
    EXPECT_FLOAT_EQ(chase->size, glm::length(vehicles::vehicle_spec(VehicleKind::BeigeSedan).half_extents));
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Thud);
    EXPECT_FALSE(app.collected<common::PlaySfx>()[0].at.has_value());
    EXPECT_TRUE(app.bodies().empty());
}

TEST(PlayerBoarding, FCountsOnceIn0_4Seconds) {
    BoardingWorld app;
    const Entity car = app.vehicle(VehicleKind::BeigeSedan, {0.0f, 1.0f, 0.0f});
    app.stand(beside(VehicleKind::BeigeSedan, 1.0f));
    app.press_f();
    ASSERT_EQ(app.state().vehicle, car);
    app.frames(20);  // 0.32 s
    app.press_f();
    EXPECT_EQ(app.state().vehicle, car) << "the second press came too soon";
    app.frames(24);
    app.press_f();
    EXPECT_EQ(app.state().vehicle, std::nullopt);
    EXPECT_EQ(app.bodies().size(), 1u);
}

TEST(PlayerBoarding, TheGarageTunesTheCarOnBoarding) {
    BoardingWorld app;
    economy::Stats& stats = app.stats();
    stats.upgrades[economy::upgrade::kAlienEngine] = 1;
    stats.upgrades[economy::upgrade::kRocketBoost] = 1;
    stats.upgrades[economy::upgrade::kSwitchedOff] = eng::code_of(economy::Feature::RocketBoost);
    stats.tuning[eng::code_of(VehicleKind::Supercar)] = {2, 1, 0, 3};  // engine, tyres, brakes, nitro
    const Entity car = app.vehicle(VehicleKind::Supercar, {0.0f, 1.0f, 0.0f});
    app.stand(beside(VehicleKind::Supercar, 1.0f));
    app.press_f();
    const vehicles::Vehicle& v = app.car(car);
    EXPECT_TRUE(v.alien_engine);
    EXPECT_FALSE(v.rocket_boost) << "switched off in the garage";
    EXPECT_FLOAT_EQ(v.nitro, 1.6f);
    EXPECT_EQ(v.handling, vehicles::tuned_handling(VehicleKind::Supercar, 0x03000102u));
    EXPECT_NE(v.handling, vehicles::vehicle_spec(VehicleKind::Supercar).handling);
}

TEST(PlayerBoarding, LeavingFasterThan9MetresASecondKnocksThePlayerOver) {
    struct Case {
        float speed;
        float yaw;
        bool tumbles;
    };
    for (const Case& c : {Case{10.0f, 0.0f, true}, Case{9.0f, 0.0f, false}, Case{10.0f, 0.7f, true},
                          Case{0.0f, -2.0f, false}}) {
        BoardingWorld app;
        const glm::quat turn = glm::angleAxis(c.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::vec3 velocity = turn * glm::vec3(0.0f, 0.0f, -c.speed);
        const glm::vec3 at{10.0f, 1.0f, -4.0f};
        const Entity car = app.vehicle(VehicleKind::BeigeSedan, at, c.yaw, velocity);
        app.drive(car);
        app.wait();
        app.press_f();
        ASSERT_TRUE(app.state().body) << c.speed;
        const Entity body = *app.state().body;
        EXPECT_EQ(app.state().vehicle, std::nullopt);
        EXPECT_EQ(app.state().last_vehicle, car);
        EXPECT_EQ(app.car(car).controller, vehicles::kNobody);
        EXPECT_TRUE(app.of<vehicles::VehicleInput>(car)->handbrake);
        EXPECT_EQ(app.of<vehicles::VehicleInput>(car)->throttle, 0.0f);
        EXPECT_EQ(app.of<eng::SweptCcd>(car), nullptr);

        // Out by the driver's door, 1.1 m off the left side at the seat, facing the car's way.
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(VehicleKind::BeigeSedan);
        const glm::vec3 door = at + turn * glm::vec3(-(spec.half_extents.x + 1.1f), 0.3f, spec.seat.z);
        const glm::vec3 placed_at = app.of<eng::Transform>(body)->translation;
        EXPECT_NEAR(glm::distance(placed_at, door), 0.0f, 1e-4f) << c.speed;
        EXPECT_NEAR(app.of<characters::Character>(body)->yaw, c.yaw, 1e-4f);
        const auto* foot = std::get_if<camera::OnFoot>(&app.rig().mode);
        ASSERT_NE(foot, nullptr);
        EXPECT_EQ(foot->target, body);
        EXPECT_FLOAT_EQ(app.rig().distance, 6.0f);

        const glm::vec3 moving = app.of<eng::LinearVelocity>(body)->value;
        const characters::Ragdoll* down = app.of<characters::Ragdoll>(body);
        EXPECT_EQ(down != nullptr, c.tumbles) << c.speed;
        EXPECT_EQ(app.noticed("EXITED A MOVING VEHICLE. BOLD."), c.tumbles) << c.speed;
        if (down) {
            EXPECT_FLOAT_EQ(down->timer, 2.5f);
            EXPECT_NEAR(glm::distance(moving, velocity + glm::vec3(0.0f, 3.0f, 0.0f)), 0.0f, 1e-4f);
        } else {
            EXPECT_NEAR(glm::distance(moving, velocity), 0.0f, 1e-4f) << "the player keeps the car's speed";
        }
    }
}

TEST(PlayerBoarding, LeavingInATunnelLandsOnItsFloor) {
    // High ground over a tunnel whose floor is 25 m below it.
    worldgen::IslandLayout layout = test::flat_layout(8, 8, 30.0f);
    layout.tunnels.push_back(worldgen::Tunnel{{0.0f, 5.0f, -50.0f}, {0.0f, 5.0f, 50.0f}, 5.0f, 6.0f});
    BoardingWorld app(std::move(layout));
    // Sunk a little into the floor, so the door point would be below the feet's reach.
    const Entity car = app.vehicle(VehicleKind::BeigeSedan, {0.0f, 5.2f, 0.0f});
    app.drive(car);
    app.wait();
    app.press_f();
    ASSERT_TRUE(app.state().body);
    EXPECT_NEAR(app.of<eng::Transform>(*app.state().body)->translation.y, 5.0f + 0.83f + 0.2f, 1e-4f);
}

TEST(PlayerBoarding, TakingAPedestriansCarIsBorrowingIt) {
    BoardingWorld app;
    const Entity car = app.vehicle(VehicleKind::Hatchback, {0.0f, 1.0f, 0.0f}, 0.0f, glm::vec3(0.0f),
                                   vehicles::kNonPlayer);
    app.stand(beside(VehicleKind::Hatchback, 0.5f));
    app.press_f();
    ASSERT_EQ(app.collected<common::CarJacked>().size(), 1u);
    EXPECT_EQ(app.collected<common::CarJacked>()[0].vehicle, car);
    EXPECT_TRUE(app.noticed("You 'borrowed' a car. The owner seems fine with it. (They are not.)"));
    EXPECT_EQ(app.car(car).controller, vehicles::kPlayer);
}

TEST(PlayerBoarding, AWreckCannotBeEnteredAndThrowsItsDriverOut) {
    {
        BoardingWorld app;
        const Entity car = app.vehicle(VehicleKind::Hatchback, {0.0f, 1.0f, 0.0f});
        app.car(car).wrecked = true;
        const Entity body = app.stand(beside(VehicleKind::Hatchback, 0.5f));
        app.press_f();
        EXPECT_TRUE(app.noticed("THIS VEHICLE IS A FORMER VEHICLE"));
        EXPECT_EQ(app.state().body, body);
        EXPECT_EQ(app.car(car).controller, vehicles::kNobody);
        EXPECT_TRUE(app.collected<common::PlaySfx>().empty());
    }
    {
        BoardingWorld app;
        const glm::vec3 at{3.0f, 1.0f, 2.0f};
        const Entity car = app.vehicle(VehicleKind::Hatchback, at, 0.0f, {0.0f, 0.0f, -10.0f});
        app.drive(car);
        app.update();
        app.car(car).wrecked = true;
        app.update();
        ASSERT_TRUE(app.state().body);
        const Entity body = *app.state().body;
        EXPECT_EQ(app.state().vehicle, std::nullopt);
        EXPECT_EQ(app.car(car).controller, vehicles::kNobody);
        EXPECT_TRUE(app.of<vehicles::VehicleInput>(car)->handbrake);
        EXPECT_NEAR(glm::distance(app.of<eng::Transform>(body)->translation, at + glm::vec3(0.0f, 2.5f, 0.0f)), 0.0f,
                    1e-4f);
        ASSERT_NE(app.of<characters::Ragdoll>(body), nullptr);
        EXPECT_FLOAT_EQ(app.of<characters::Ragdoll>(body)->timer, 3.0f);
        // Up and out of the left side, with part of the car's speed.
        const glm::vec3 thrown = app.of<eng::LinearVelocity>(body)->value;
        EXPECT_NEAR(glm::distance(thrown, glm::vec3(-4.0f, 11.0f, -4.0f)), 0.0f, 1e-4f);
        EXPECT_TRUE(app.noticed("You have been forcibly removed from the vehicle by the vehicle."));
        EXPECT_EQ(app.bodies().size(), 1u);
    }
}

TEST(PlayerBoarding, AVanishedVehicleLeavesThePlayerWhereTheCameraLooks) {
    for (bool with_f : {false, true}) {
        // Ground below sea level: the player stands on the sea there.
        BoardingWorld app(test::flat_layout(8, 8, -5.0f));
        const Entity car = app.vehicle(VehicleKind::Hatchback, {0.0f, 1.0f, 0.0f});
        app.drive(car);
        app.wait();
        app.rig().look = {5.0f, -3.0f, 7.0f};
        app.rig().yaw = 1.2f;
        app.world().despawn(car);
        if (with_f)
            app.press_f();
        else
            app.update();
        ASSERT_TRUE(app.state().body) << with_f;
        const Entity body = *app.state().body;
        EXPECT_NEAR(glm::distance(app.of<eng::Transform>(body)->translation, glm::vec3(5.0f, 1.83f, 7.0f)), 0.0f,
                    1e-4f);
        EXPECT_NEAR(app.of<characters::Character>(body)->yaw, 1.2f, 1e-5f);
        EXPECT_EQ(glm::length(app.of<eng::LinearVelocity>(body)->value), 0.0f);
        EXPECT_EQ(app.bodies().size(), 1u) << with_f;
        EXPECT_TRUE(app.notices().empty());
    }
}

TEST(PlayerBoarding, FlyingKindsExplainTheirControlsOnEveryEntry) {
    const std::string machine = "WASHING MACHINE: Shift/Ctrl throttle, W/S pitch, A/D roll, Q/E yaw, Space brake.";
    const std::string helicopter =
        "HELICOPTER: Shift up, Ctrl down (let go: it hovers), W/S/A/D lean it that way, Q/E turn.";
    struct Case {
        VehicleKind kind;
        std::optional<std::string> help;
    };
    for (const Case& c : {Case{VehicleKind::Helicopter, helicopter}, Case{VehicleKind::WashingMachine, machine},
                          Case{VehicleKind::PrivateJet, machine}, Case{VehicleKind::BeigeSedan, std::nullopt}}) {
        BoardingWorld app;
        app.vehicle(c.kind, {0.0f, 1.0f, 0.0f});
        app.stand(beside(c.kind, 0.5f));
        for (int entry = 0; entry < 2; ++entry) {
            app.press_f();  // in
            app.wait();
            app.press_f();  // out, beside the door again
            app.wait();
        }
        const std::vector<std::string> said = app.notices();
        const auto shown = std::count(said.begin(), said.end(), c.help.value_or(""));
        EXPECT_EQ(shown, c.help ? 2 : 0) << eng::code_of(c.kind);
        EXPECT_EQ(said.size(), c.help ? 2u : 0u) << eng::code_of(c.kind);
        const bool aircraft = c.kind != VehicleKind::BeigeSedan;
        app.press_f();
        const auto* chase = std::get_if<camera::Driving>(&app.rig().mode);
        ASSERT_NE(chase, nullptr);
        EXPECT_EQ(chase->aircraft, aircraft);
    }
}

TEST(PlayerBoarding, ABodyRemembersWhereItWasMade) {
    BoardingWorld app;
    eng::CommandQueue queue;
    eng::Commands commands(app.world(), queue);
    const int line = __LINE__ + 1;
    const Entity body = player::exit_to_foot(commands, app.state(), app.rig(), app.assets(), glm::vec3(0.0f), 0.0f, {});
    queue.apply(app.world());
    const std::string at = player::spawned_at(app.of<player::BodyOrigin>(body));
    EXPECT_NE(at.find("player_boarding_test.cpp:" + std::to_string(line) + ":"), std::string::npos) << at;
    EXPECT_EQ(player::spawned_at(nullptr), "?");
}

TEST(PlayerBoarding, TheDriverCheckPutsTheWorldRight) {
    eng::LogCapture log;
    BoardingWorld app;
    const Entity mine = app.vehicle(VehicleKind::BeigeSedan, {0.0f, 1.0f, 0.0f});
    const Entity other = app.vehicle(VehicleKind::Hatchback, {20.0f, 1.0f, 0.0f});
    app.drive(mine);
    app.update();
    // Other modules' slips: my car forgets me, another thinks I drive it and keeps its sweep,
    // a body on foot and a stray second one appear, the camera looks elsewhere.
    app.car(mine).controller = vehicles::kNobody;
    app.car(other).controller = vehicles::kPlayer;
    app.world().insert(other, eng::SweptCcd{});
    const Entity body = app.body_alone({0.0f, 1.0f, 5.0f});
    const Entity stray = app.body_alone({0.0f, 1.0f, 9.0f});
    app.state().body = body;
    app.rig().mode = camera::OnFoot{body};
    app.update();

    EXPECT_EQ(app.car(mine).controller, vehicles::kPlayer);
    EXPECT_NE(app.of<eng::SweptCcd>(mine), nullptr);
    EXPECT_EQ(app.car(other).controller, vehicles::kNobody);
    EXPECT_TRUE(app.of<vehicles::VehicleInput>(other)->handbrake);
    EXPECT_EQ(app.of<eng::SweptCcd>(other), nullptr);
    EXPECT_EQ(app.state().body, std::nullopt);
    EXPECT_EQ(app.state().vehicle, mine);
    EXPECT_FALSE(app.world().alive(body));
    EXPECT_FALSE(app.world().alive(stray));
    EXPECT_TRUE(app.bodies().empty());
    const auto* chase = std::get_if<camera::Driving>(&app.rig().mode);
    ASSERT_NE(chase, nullptr);
    EXPECT_EQ(chase->target, mine);

    const std::string_view sedan = vehicles::vehicle_spec(VehicleKind::BeigeSedan).name;
    const std::string_view hatchback = vehicles::vehicle_spec(VehicleKind::Hatchback).name;
    const std::string warnings[] = {
        fmt::format("[player] in a {} that didn't know it: you're its driver again", sedan),
        fmt::format("[player] a body on foot ({}, made at ", body),
        "player_boarding_test.cpp:",
        fmt::format(") while driving the {} ({}): gone", sedan, mine),
        fmt::format("[player] a second body of you ({}, made at ", stray),
        fmt::format("; you're none, driving {}): gone", mine),
        fmt::format("[player] a {} ({}) still thought you were driving it (you're in {})", hatchback, other, mine),
    };
    for (const std::string& w : warnings) EXPECT_TRUE(log.contains(eng::LogLevel::Warn, w)) << w;
    // Put right, the next frame has nothing to say.
    log.clear();
    app.update();
    EXPECT_TRUE(log.records().empty());
}

TEST(PlayerBoarding, AnySequenceOfEntriesExitsAndLossesKeepOneDriverAndOneBody) {
    std::mt19937 rng(20261227u);
    BoardingWorld app;
    std::vector<Entity> cars;
    const VehicleKind kinds[] = {VehicleKind::BeigeSedan, VehicleKind::SchoolBus, VehicleKind::Helicopter,
                                 VehicleKind::ShoppingCart};
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    auto add_car = [&] {
        const glm::vec3 at(static_cast<float>(pick(5)) * 3.0f, 1.0f, static_cast<float>(pick(5)) * 3.0f);
        cars.push_back(app.vehicle(kinds[pick(4)], at, 0.3f * static_cast<float>(pick(20)), {}, vehicles::kNobody));
    };
    for (int i = 0; i < 4; ++i) add_car();
    app.stand({0.0f, 1.0f, 0.0f});
    for (int step = 0; step < 300; ++step) {
        std::erase_if(cars, [&](Entity e) { return !app.world().alive(e); });
        const std::size_t action = pick(8);
        if (cars.empty() || action == 0) {
            add_car();
        } else if (action == 1) {
            app.world().despawn(cars[pick(cars.size())]);
        } else if (action == 2) {
            app.drive(cars[pick(cars.size())]);  // a career hands the player a car
        } else if (action == 3) {
            if (pick(2) == 0)
                app.stand({1.0f, 1.0f, 1.0f});  // a pursuit pulls the player out
            else
                app.body_alone({2.0f, 1.0f, 2.0f});  // a slip elsewhere leaves a second body
        } else if (action == 4) {
            app.car(cars[pick(cars.size())]).wrecked = pick(3) == 0;
        } else if (action == 5) {
            // Walk up to a car, when on foot.
            if (app.state().body && app.world().alive(*app.state().body)) {
                const Entity target = cars[pick(cars.size())];
                const glm::vec3 at = app.of<eng::Transform>(target)->translation;
                app.world().get_mut<eng::Transform>(*app.state().body)->translation = at + glm::vec3(0.0f, 0.0f, 0.5f);
            }
        } else {
            app.keys().press(eng::KeyCode::KeyF);
        }
        app.update();
        app.keys().release_all();
        app.keys().clear();
        ASSERT_LE(app.driven(), 1) << "step " << step;
        ASSERT_LE(app.bodies().size(), 1u) << "step " << step;
        const player::PlayerState& s = app.state();
        ASSERT_FALSE(s.body && s.vehicle) << "step " << step;
        if (s.body && app.world().alive(*s.body)) {
            ASSERT_EQ(app.bodies(), std::vector<Entity>{*s.body}) << "step " << step;
        }
        if (s.vehicle && app.world().alive(*s.vehicle)) {
            ASSERT_EQ(app.car(*s.vehicle).controller, vehicles::kPlayer) << "step " << step;
        }
    }
}
