// The big guns on small headless worlds: the army's dispatch and its retreat, turret aim,
// the gun's triggers, shells in flight and what their bursts do to the level, and the surplus
// tank's site and sign.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "difficulty/difficulty.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "support/app.h"
#include "support/chase_world.h"
#include "support/roads.h"
#include "tanks/tanks.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

eng::GlobalTransform placed(glm::vec3 at, glm::quat q = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
    return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(q)};
}

struct TankWorld : test::HeadlessApp {
    explicit TankWorld(eng::Duration frame = test::kFrame) : test::HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        add_message<common::Shake>();
        add_message<feed::Post>();
        init_resource<player::PlayerState>();
        init_resource<chase::Wanted>();
        init_resource<economy::Stats>();
        init_resource<common::UiFocus>();
        init_resource<tanks::Army>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(worldgen::IslandLayout{});
        collect<common::Notify>();
        collect<common::Explosion>();
        collect<feed::Post>();
        collect<npc::Say>();
    }
    template <auto... Systems>
    TankWorld& run() {
        add_systems(eng::Update, eng::systems<Systems...>());
        return *this;
    }
    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
    tanks::Army& army() { return *world().resource_mut<tanks::Army>(); }
    Entity walk(glm::vec3 at) {
        const Entity e = world().spawn(player::Player{}, eng::Transform::from_translation(at), eng::LinearVelocity{});
        state().body = e;
        state().vehicle.reset();
        return e;
    }
    std::size_t count_of(const std::string& text) {
        const auto& all = collected<common::Notify>();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const common::Notify& n) { return n.text == text; }));
    }
    template <typename C>
    std::vector<Entity> all() {
        std::vector<Entity> out;
        world().query<Entity, const C&>().each([&](Entity e, const C&) { out.push_back(e); });
        return out;
    }
    void seconds(float s, float frame) { frames(static_cast<int>(std::lround(s / frame))); }
};

// A country road 180 m east of the origin, all of it in the army's ring.
worldgen::IslandLayout ring_road() {
    worldgen::IslandLayout layout;
    layout.seed = 1337;
    layout.roads.push_back(test::road({{180.0f, 0.0f, -100.0f}, {180.0f, 0.0f, 100.0f}}, 4.0f));
    return layout;
}

// ---- the army -----------------------------------------------------------------------------

TEST(TanksArmy, TheFirstTankComesEightSecondsAfterFiveStarsTheSecondThirtyLaterAndNoThird) {
    constexpr float kFrameSecs = 0.1f;
    TankWorld app(std::chrono::milliseconds(100));
    app.insert_resource(ring_road());
    app.add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
    app.run<tanks::dispatch_army>();
    app.walk({0.0f, 0.0f, 0.0f});
    app.wanted().stars = 4.0f;
    app.frames(2);
    app.wanted().stars = 5.0f;
    std::vector<float> arrivals;
    for (int f = 0; f < 800; ++f) {
        const std::size_t before = app.all<tanks::ArmyTank>().size();
        app.frames(1);
        if (app.all<tanks::ArmyTank>().size() > before) arrivals.push_back(float(f + 1) * kFrameSecs);
    }
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_NEAR(arrivals[0], 8.0f, 0.15f);
    EXPECT_NEAR(arrivals[1] - arrivals[0], 30.0f, 0.15f);
    EXPECT_EQ(app.count_of("THEY'VE SENT THE ARMY"), 2u);
    EXPECT_EQ(app.count_of("Five stars: they've sent the army. For some reason. The tanks fire when they have you in "
                           "their sights: keep moving, keep something between you."),
              1u);
    for (const Entity tank : app.all<tanks::ArmyTank>()) {
        const vehicles::Vehicle& v = *app.world().get<vehicles::Vehicle>(tank);
        EXPECT_EQ(v.kind, VehicleKind::Tank);
        EXPECT_EQ(v.controller, vehicles::kNonPlayer);
        ASSERT_NE(app.world().get<chase::Chaser>(tank), nullptr);
        EXPECT_TRUE(app.world().get<chase::Chaser>(tank)->police);
        const npc::TrafficAi& ai = *app.world().get<npc::TrafficAi>(tank);
        EXPECT_FALSE(ai.halted);
        EXPECT_FLOAT_EQ(ai.cruise_speed, 15.0f);
        EXPECT_GE(ai.along, 15.0f);
        EXPECT_LE(ai.along, 185.0f);
    }
}

TEST(TanksArmy, FiveWholeStarsAreNeededAndWithoutARoadInTheRingTheArmyTriesEveryThreeSeconds) {
    struct Case {
        float stars;
        float road_x;
        std::uint64_t attempts;
    };
    // In 10 s from the first frame at five stars: an attempt at once, then every 3 s.
    for (const Case c : {Case{4.99f, 180.0f, 0}, Case{5.0f, 100.0f, 4}, Case{5.0f, 400.0f, 4}}) {
        SCOPED_TRACE(c.road_x);
        TankWorld app(std::chrono::milliseconds(100));
        worldgen::IslandLayout layout;
        layout.roads.push_back(test::road({{c.road_x, 0.0f, -40.0f}, {c.road_x, 0.0f, 40.0f}}, 4.0f));
        app.insert_resource(std::move(layout));
        app.run<tanks::dispatch_army>();
        app.walk({0.0f, 0.0f, 0.0f});
        app.wanted().stars = c.stars;
        app.frames(100);
        EXPECT_EQ(app.army().spawned, c.attempts);
        EXPECT_TRUE(app.all<tanks::ArmyTank>().empty());
    }
}

TEST(TanksArmy, BelowFiveStarsTheFarTanksGoButNeverThePlayersOwn) {
    TankWorld app;
    app.run<tanks::dispatch_army>();
    app.walk({0.0f, 0.0f, 0.0f});
    const Entity near = app.world().spawn(tanks::ArmyTank{}, eng::Transform::from_xyz(150.0f, 0.0f, 0.0f));
    const Entity far = app.world().spawn(tanks::ArmyTank{}, eng::Transform::from_xyz(0.0f, 0.0f, 200.0f));
    app.wanted().stars = 4.0f;
    app.frames(2);
    EXPECT_TRUE(app.world().alive(near));
    EXPECT_FALSE(app.world().alive(far));
    EXPECT_FLOAT_EQ(app.army().dispatch_timer, 8.0f);

    // Driving a captured army tank, the player is nowhere the army can see: the other goes,
    // the player's stays.
    const Entity mine = app.world().spawn(tanks::ArmyTank{}, eng::Transform::from_xyz(500.0f, 0.0f, 0.0f));
    app.state().vehicle = mine;
    app.frames(2);
    EXPECT_TRUE(app.world().alive(mine));
    EXPECT_FALSE(app.world().alive(near));
}

TEST(TanksArmy, ATankFacesThePlayersWayAlongItsRoadAndAbeamCountsAsAhead) {
    tanks::TankSite site;
    site.point = {0.0f, 0.0f, 0.0f};
    site.direction = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(tanks::travel_sign({50.0f, 0.0f, 0.0f}, site), 1.0f);
    EXPECT_EQ(tanks::travel_sign({0.0f, 0.0f, 30.0f}, site), 1.0f);
    EXPECT_EQ(tanks::travel_sign({0.0f, 0.0f, -30.0f}, site), -1.0f);
    // Forward is −Z: a yaw that faces +Z is a half turn, one that faces −Z none.
    EXPECT_NEAR(std::abs(tanks::facing_yaw(site.direction, 1.0f)), glm::pi<float>(), 1e-5f);
    EXPECT_NEAR(tanks::facing_yaw(site.direction, -1.0f), 0.0f, 1e-5f);
}

// ---- turrets ------------------------------------------------------------------------------

TEST(TanksTurret, AHalfTurnGoesClockwiseInAboutTwoPointFourSecondsAndTheBarrelStopsAtItsLimits) {
    constexpr float dt = 0.01f;
    tanks::TurretAngles a;
    float t = 0.0f;
    a = tanks::step_turret(a, {0.0f, 0.0f, 1.0f}, dt);
    EXPECT_LT(a.yaw, 0.0f) << "dead behind wraps to −π";
    t += dt;
    while (std::abs(a.yaw) < glm::pi<float>() - 1e-4f && t < 5.0f) {
        a = tanks::step_turret(a, {0.0f, 0.0f, 1.0f}, dt);
        t += dt;
    }
    EXPECT_NEAR(t, glm::pi<float>() / 1.3f, 0.02f);

    struct Case {
        glm::vec3 local;
        float pitch;
    };
    for (const Case c : {Case{{0.0f, 1.0f, 0.0f}, 1.05f}, Case{{0.0f, -1.0f, -0.2f}, -0.1f},
                         Case{{0.0f, 0.5f, -1.0f}, std::asin(0.5f / std::sqrt(1.25f))}}) {
        tanks::TurretAngles b;
        for (int i = 0; i < 500; ++i) b = tanks::step_turret(b, c.local, dt);
        EXPECT_NEAR(b.pitch, c.pitch, 1e-4f);
    }
}

struct TurretWorld : TankWorld {
    Entity tank, turret, barrel;
    explicit TurretWorld(std::uint8_t controller, glm::quat hull = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        init_resource<camera::CamRig>();
        run<tanks::aim_turrets>();
        vehicles::Vehicle v;
        v.kind = VehicleKind::Tank;
        v.controller = controller;
        tank = world().spawn(v, eng::Transform{{0.0f, 0.0f, 0.0f}, hull});
        barrel = world().spawn(tanks::Barrel{}, eng::Transform::from_xyz(0.0f, 0.3f, -1.25f));
        turret = world().spawn(tanks::Turret{barrel}, eng::Transform::from_xyz(0.0f, 0.46f, 0.3f), eng::ChildOf{tank});
        world().insert(barrel, eng::ChildOf{turret});
        world().insert(tank, tanks::HasTurret{turret});
    }
    const tanks::Turret& aim() { return *world().get<tanks::Turret>(turret); }
    glm::vec3 barrel_forward() {
        return glm::normalize(-glm::vec3(world().get<eng::GlobalTransform>(barrel)->m[2]));
    }
};

TEST(TanksTurret, OnATiltedHullTheArmysBarrelStillPointsAtThePlayer) {
    TurretWorld app(vehicles::kNonPlayer, glm::angleAxis(-0.4f, glm::vec3(0.0f, 0.0f, 1.0f)) *
                                             glm::angleAxis(0.9f, glm::vec3(0.0f, 1.0f, 0.0f)));
    const glm::vec3 target{60.0f, 10.0f, -30.0f};
    app.walk(target);
    app.frames(400);
    const glm::vec3 wanted = glm::normalize(target + glm::vec3(0.0f, 0.8f, 0.0f) - glm::vec3(0.0f, 1.2f, 0.0f));
    EXPECT_GT(glm::dot(app.barrel_forward(), wanted), 0.998f);
}

TEST(TanksTurret, AParkedTanksTurretStaysUntilThePlayerDrivesItThenFollowsTheCamera) {
    TurretWorld app(vehicles::kNobody);
    app.walk({0.0f, 0.0f, 40.0f});
    app.frames(60);
    EXPECT_FLOAT_EQ(app.aim().yaw, 0.0f);
    camera::CamRig& rig = *app.world().resource_mut<camera::CamRig>();
    rig.eye = {0.0f, 3.0f, 0.0f};
    rig.look = {10.0f, 3.0f, 0.0f};  // looking along +X: a quarter turn to the right
    app.state().vehicle = app.tank;
    app.frames(150);
    EXPECT_NEAR(app.aim().yaw, -glm::half_pi<float>(), 1e-3f);
    camera::CamRig still;
    still.eye = still.look = glm::vec3(3.0f);
    EXPECT_NEAR(tanks::view_direction(still).z, -1.0f, 1e-5f) << "eye on the look-at: the heading";
}

// ---- the gun ------------------------------------------------------------------------------

TEST(TanksGun, TheArmyFiresBelowNinetyFiveMetresWithinTenDegrees) {
    const glm::vec3 f{0.0f, 0.0f, -1.0f};
    struct Case {
        float distance, degrees;
        bool fires;
    };
    for (const Case c : {Case{95.0f, 0.0f, false}, Case{94.9f, 0.0f, true}, Case{94.9f, 9.8f, true},
                         Case{94.9f, 10.2f, false}, Case{0.0f, 0.0f, false}}) {
        SCOPED_TRACE(c.degrees);
        const float a = glm::radians(c.degrees);
        const glm::vec3 target = c.distance * glm::vec3(std::sin(a), 0.0f, -std::cos(a));
        EXPECT_EQ(tanks::ai_has_shot(glm::vec3(0.0f), f, target), c.fires);
    }
}

struct GunWorld : TankWorld {
    Entity tank, turret, barrel;
    GunWorld(std::uint8_t controller, bool army) {
        insert_resource(tanks::TankAssets{});
        run<tanks::fire_tank_guns>();
        vehicles::Vehicle v;
        v.kind = VehicleKind::Tank;
        v.controller = controller;
        barrel = world().spawn(placed({0.0f, 1.8f, -1.0f}));
        turret = world().spawn(tanks::Turret{barrel});
        tank = world().spawn(v, placed({0.0f, 1.0f, 0.0f}), eng::LinearVelocity{}, tanks::HasTurret{turret});
        if (army) world().insert(tank, tanks::ArmyTank{});
    }
    std::size_t shells() { return all<tanks::ShellMarker>().size(); }
    void click() {
        world().resource_mut<eng::ButtonInput<eng::MouseButton>>()->press(eng::MouseButton::Left);
        frames(1);
        world().resource_mut<eng::ButtonInput<eng::MouseButton>>()->clear();
        world().resource_mut<eng::ButtonInput<eng::MouseButton>>()->release(eng::MouseButton::Left);
    }
};

TEST(TanksGun, AnArmyTankInRangeFiresThenReloadsFourAndAHalfSeconds) {
    GunWorld app(vehicles::kNonPlayer, true);
    app.walk({0.0f, 1.0f, -60.0f});
    app.frames(2);
    EXPECT_EQ(app.shells(), 1u);
    const tanks::Shell& shell = *app.world().get<tanks::Shell>(app.all<tanks::ShellMarker>()[0]);
    EXPECT_NEAR(shell.velocity.z, -95.0f, 1e-3f);
    EXPECT_FALSE(shell.by_player);
    EXPECT_NEAR(app.world().get<eng::LinearVelocity>(app.tank)->value.z, 0.9f, 1e-5f) << "recoil";
    app.frames(275);  // 4.4 s
    EXPECT_EQ(app.shells(), 1u);
    app.frames(10);
    EXPECT_EQ(app.shells(), 2u);

    GunWorld stray(vehicles::kNonPlayer, false);  // a tank the army did not send
    stray.walk({0.0f, 1.0f, -60.0f});
    stray.frames(10);
    EXPECT_EQ(stray.shells(), 0u);
}

TEST(TanksGun, ThePlayersTankFiresOnAClickUnlessAScreenHasTheFocusAndPostsOnce) {
    GunWorld app(vehicles::kPlayer, false);
    app.state().vehicle = app.tank;
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.click();
    EXPECT_EQ(app.shells(), 0u);
    app.world().resource_mut<common::UiFocus>()->ui_open = false;
    app.click();
    EXPECT_EQ(app.shells(), 1u);
    EXPECT_TRUE(app.world().get<tanks::Shell>(app.all<tanks::ShellMarker>()[0])->by_player);
    app.frames(110);  // reloaded after 1.6 s
    app.click();
    EXPECT_EQ(app.shells(), 2u);
    EXPECT_EQ(app.world().resource<economy::Stats>()->shells, 2u);
    ASSERT_EQ(app.collected<feed::Post>().size(), 1u);
    EXPECT_EQ(app.collected<feed::Post>()[0].text, "is that a TANK?? firing?? on a TUESDAY??");
}

// ---- shells -------------------------------------------------------------------------------

struct ShellWorld : TankWorld {
    ShellWorld() { run<tanks::fly_shells>(); }
    Entity shell(glm::vec3 at, glm::vec3 velocity, bool by_player = false, float time_left = 4.0f,
                 Entity shooter = Entity{}) {
        return world().spawn(tanks::Shell{shooter, velocity, time_left, by_player}, tanks::ShellMarker{},
                             eng::Transform::from_translation(at));
    }
};

TEST(TanksShells, AShellDropsFortyThreeMetresInFourSecondsAndBurstsSmallWhenSpent) {
    ShellWorld app;
    app.shell({0.0f, 100.0f, 0.0f}, {0.0f, 0.0f, -95.0f});
    app.walk({4.0f, 100.0f, -150.0f});  // passing the player is no reason to burst
    app.frames(249);
    EXPECT_TRUE(app.collected<common::Explosion>().empty());
    app.frames(3);
    ASSERT_EQ(app.collected<common::Explosion>().size(), 1u);
    const common::Explosion& x = app.collected<common::Explosion>()[0];
    EXPECT_NEAR(100.0f - x.at.y, 43.1f, 0.5f);
    EXPECT_FLOAT_EQ(x.radius, 5.0f);
    EXPECT_FALSE(x.crater);
    EXPECT_TRUE(app.all<tanks::ShellMarker>().empty());
}

TEST(TanksShells, AShellPassingThePoliceHelicopterBurstsBesideIt) {
    ShellWorld app;
    app.world().spawn(police::PoliceHeli{}, eng::Transform::from_xyz(4.0f, 50.0f, -30.0f));
    app.shell({0.0f, 50.0f, 0.0f}, {0.0f, 0.0f, -95.0f});
    app.frames(30);
    ASSERT_EQ(app.collected<common::Explosion>().size(), 1u);
    EXPECT_FLOAT_EQ(app.collected<common::Explosion>()[0].radius, 6.0f);
}

TEST(TanksShells, AShellStrikesWhatItMeetsButNeverItsOwnTank) {
    ShellWorld app;
    eng::PhysicsWorld physics;
    const Entity shooter = app.world().spawn(eng::Name{"Own tank"});
    const Entity wall = app.world().spawn(eng::Name{"Wall"});
    eng::BodyDesc own;
    own.kind = eng::RigidBody::Static;
    own.collider = eng::Collider::cuboid(4.0f, 4.0f, 2.0f);
    own.position = {0.0f, 2.0f, -3.0f};
    physics.add_body(shooter, own);
    eng::BodyDesc block = own;
    block.position = {0.0f, 2.0f, -20.0f};
    physics.add_body(wall, block);
    app.insert_resource(std::move(physics));
    app.shell({0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, -95.0f}, false, 4.0f, shooter);
    app.frames(20);
    ASSERT_EQ(app.collected<common::Explosion>().size(), 1u);
    const common::Explosion& x = app.collected<common::Explosion>()[0];
    EXPECT_NEAR(x.at.z, -19.0f + 0.3f, 0.05f) << "0.3 m off the wall's face";
    EXPECT_FLOAT_EQ(x.radius, 7.5f);
    EXPECT_TRUE(x.crater);
}

TEST(TanksShells, APlayersBurstNearADrivingCruiserRaisesTheLevelOnceUnderTheCap) {
    enum class Car { Driving, Parked, Wrecked };
    struct Case {
        std::uint8_t difficulty;
        float stars;
        Car car;
        float grace;
        float after;
        const char* notice;
    };
    for (const Case c : {Case{1, 4.5f, Car::Driving, 0.0f, 5.3f, "WANTED LEVEL 5: TANK WARFARE (UNLICENSED)"},
                         Case{1, 5.5f, Car::Driving, 0.0f, 5.99f, nullptr},
                         Case{0, 4.5f, Car::Driving, 0.0f, 4.99f, nullptr},
                         Case{1, 1.0f, Car::Parked, 0.0f, 1.0f, nullptr},
                         Case{1, 1.0f, Car::Wrecked, 0.0f, 1.0f, nullptr},
                         Case{1, 1.0f, Car::Driving, 3.0f, 1.0f, nullptr}}) {
        SCOPED_TRACE(c.stars);
        test::DifficultyFor level(c.difficulty);
        ShellWorld app;
        app.wanted().stars = c.stars;
        app.wanted().grace = c.grace;
        app.wanted().unseen = 7.0f;
        for (int k = 0; k < 2; ++k) {  // two cars in range: still one rise
            vehicles::Vehicle v;
            v.kind = VehicleKind::PoliceCruiser;
            v.controller = c.car == Car::Parked ? vehicles::kNobody : vehicles::kNonPlayer;
            v.wrecked = c.car == Car::Wrecked;
            app.world().spawn(v, placed({100.0f, 0.0f, float(k)}));
        }
        app.shell({0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, -95.0f}, true, 0.001f);
        app.frames(1);
        EXPECT_NEAR(app.wanted().stars, c.after, 1e-5f);
        const bool rose = c.after != c.stars;
        EXPECT_EQ(app.wanted().unseen, rose ? 0.0f : 7.0f);
        const auto& notices = app.collected<common::Notify>();
        if (c.notice) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].text, c.notice);
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

// ---- army surplus -------------------------------------------------------------------------

TEST(TanksSurplus, TheTankStandsBesideTheHangarLotAndNowhereWithoutOne) {
    worldgen::IslandLayout layout;
    layout.runway.centre = {100.0f, 50.0f};
    layout.runway.axis = {1.0f, 0.0f};
    layout.runway.width = 60.0f;
    EXPECT_FALSE(tanks::surplus_site(layout)) << "no hangar lot";
    worldgen::Lot hangar;
    hangar.kind = worldgen::BuildingKind::Hangar;
    layout.lots.push_back(hangar);
    const auto site = tanks::surplus_site(layout);
    ASSERT_TRUE(site);
    EXPECT_NEAR(site->tank.x, 8.0f, 1e-4f);
    EXPECT_NEAR(site->tank.y, 104.0f, 1e-4f);
    EXPECT_NEAR(site->sign.x, 14.0f, 1e-4f);
    EXPECT_NEAR(site->sign.y, 107.5f, 1e-4f);
    // Facing along the axis; the sign's lettered face (its −Z) turned to −N, back across the tank's line.
    EXPECT_NEAR(site->tank_yaw, -glm::half_pi<float>(), 1e-5f);
    const glm::quat sign = glm::angleAxis(site->sign_yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 face = sign * glm::vec3(0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(face.z, -1.0f, 1e-5f);
}

TEST(TanksSurplus, TheSignsLettersStandJustInFrontOfItsBoard) {
    const meshgen::MeshBuilder sign = tanks::build_surplus_sign();
    const glm::vec4 ink = eng::srgb_to_linear(glm::vec4(0.95f, 0.9f, 0.75f, 1.0f));
    std::size_t letters = 0;
    for (std::size_t i = 0; i < sign.positions.size(); ++i) {
        if (glm::distance(sign.colours[i], ink) > 1e-4f) continue;
        ++letters;
        EXPECT_LE(sign.positions[i].z, -0.045f + 1e-4f);
        EXPECT_GE(sign.positions[i].z, -0.06f - 1e-4f);
        EXPECT_LT(std::abs(sign.positions[i].x), 1.0f + 1e-4f);
        EXPECT_NEAR(sign.positions[i].y, 1.65f, 0.34f);
    }
    EXPECT_GT(letters, 100u);
}

}  // namespace
