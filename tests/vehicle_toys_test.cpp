// Vehicle toys: the light bars and siren, the fire truck's water cannon on real physics, and
// the ice-cream van's horn and trade among pedestrians standing about it.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicle_toys/vehicle_toys.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

TEST(VehicleToys, RedAndBlueLampsTakeTurnsEveryFifthOfASecond) {
    const struct {
        double elapsed;
        bool red, blue;
    } cases[] = {
        {0.0, true, false},   {0.19, true, false}, {0.21, false, true}, {0.39, false, true},
        {0.41, true, false},  {0.59, true, false}, {0.61, false, true}, {1.05, false, true},
        {1.25, true, false},
        {-0.3, true, false},  // before the clock starts: no odd flash yet
        {std::numeric_limits<double>::quiet_NaN(), true, false},
        {1.0e12, false, true},  // the flash count saturates on an odd number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vehicle_toys::lamp_lit(c.elapsed, false), c.red) << c.elapsed;
        EXPECT_EQ(vehicle_toys::lamp_lit(c.elapsed, true), c.blue) << c.elapsed;
    }
}

// The toys' plugin over real physics, playing, with the messages it reads and writes.
struct ToysApp : test::HeadlessApp {
    explicit ToysApp(eng::Duration frame = test::kFrame) : HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        add_message<economy::Earn>();
        with_key_and_mouse_state();
        init_resource<common::UiFocus>();
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        add_plugins(vehicle_toys::VehicleToysPlugin{});
    }
};

// A vehicle with a light bar of two halves.
struct SirenWorld : ToysApp {
    SirenWorld() {
        collect<common::HoldSfx>();
        vehicles::Vehicle v;
        v.kind = VehicleKind::PoliceCruiser;
        v.siren_on = true;
        car = world().spawn(v, eng::Transform{}, eng::Visibility{});
        red = world().spawn(vehicles::SirenLamp{car, false}, eng::Visibility{eng::Visibility::Hidden});
        blue = world().spawn(vehicles::SirenLamp{car, true}, eng::Visibility{eng::Visibility::Hidden});
    }
    // Frames until the game clock is past `t`.
    void until(double t) {
        while (world().resource<eng::Time>()->elapsed_secs_f64() <= t) frames(1);
    }
    bool shown(Entity lamp) { return world().get<eng::Visibility>(lamp)->mode != eng::Visibility::Hidden; }
    vehicles::Vehicle& vehicle() { return *world().get_mut<vehicles::Vehicle>(car); }
    std::size_t sirens_heard() {
        std::size_t n = 0;
        for (const common::HoldSfx& s : collected<common::HoldSfx>()) {
            EXPECT_EQ(s.owner, car);
            EXPECT_EQ(s.sound, common::Sfx::Siren);
            EXPECT_FLOAT_EQ(s.volume, 0.8f);
            EXPECT_FLOAT_EQ(s.pitch, 1.0f);
            ++n;
        }
        collected<common::HoldSfx>().clear();
        return n;
    }
    Entity car, red, blue;
};

TEST(VehicleToys, ALightBarFlashesRedThenBlueWhileTheSirenSounds) {
    SirenWorld w;
    w.until(0.05);
    EXPECT_TRUE(w.shown(w.red));
    EXPECT_FALSE(w.shown(w.blue));
    w.until(0.25);
    EXPECT_FALSE(w.shown(w.red));
    EXPECT_TRUE(w.shown(w.blue));
    w.until(0.45);
    EXPECT_TRUE(w.shown(w.red));
    EXPECT_FALSE(w.shown(w.blue));
    w.sirens_heard();
    w.frames(5);
    EXPECT_EQ(w.sirens_heard(), 5u) << "held every frame";
}

TEST(VehicleToys, SirenOffOrWreckedHidesEveryLampAndFallsSilent) {
    for (const bool wrecked : {false, true}) {
        SirenWorld w;
        w.until(0.25);  // the blue half is lit
        ASSERT_TRUE(w.shown(w.blue));
        if (wrecked)
            w.vehicle().wrecked = true;
        else
            w.vehicle().siren_on = false;
        w.sirens_heard();
        w.frames(1);
        EXPECT_FALSE(w.shown(w.red)) << wrecked;
        EXPECT_FALSE(w.shown(w.blue)) << wrecked;
        w.until(0.45);
        EXPECT_FALSE(w.shown(w.red)) << wrecked;
        EXPECT_EQ(w.sirens_heard(), 0u) << wrecked;
    }
    SirenWorld gone;
    gone.until(0.05);
    ASSERT_TRUE(gone.shown(gone.red));
    gone.world().despawn(gone.car);
    gone.frames(1);
    EXPECT_FALSE(gone.shown(gone.red)) << "a lamp whose vehicle is gone";
}

// ---- the water cannon --------------------------------------------------------------------

constexpr glm::vec3 kTruckHalf{1.25f, 1.4f, 4.6f};

// A fire truck hanging still in the air, the player at its wheel, the right mouse button
// held; its own box holds the nozzle, so a jet that did not leave the truck out would hit it.
struct CannonWorld : ToysApp {
    explicit CannonWorld(VehicleKind kind = VehicleKind::FireTruck, float yaw = 0.0f) {
        collect<common::SpawnFx>();
        collect<common::PlaySfx>();
        vehicles::Vehicle v;
        v.kind = kind;
        v.half_extents = kTruckHalf;
        truck = world().spawn(v, eng::Collider::cuboid(2.0f * kTruckHalf.x, 2.0f * kTruckHalf.y, 2.0f * kTruckHalf.z), eng::RigidBody::Kinematic,
                              eng::Transform{glm::vec3(0.0f, 5.0f, 0.0f), glm::angleAxis(yaw, glm::vec3(0, 1, 0)),
                                             glm::vec3(1.0f)});
        player::PlayerState state;
        state.vehicle = truck;
        insert_resource(state);
        mouse().press(eng::MouseButton::Right);
        frames(1);
    }
    const vehicle_toys::WaterJet& jet() { return *world().resource<vehicle_toys::WaterJet>(); }
    // A loose thing where the jet's water is `metres` out, hanging in the air.
    Entity along_jet(float metres, eng::Collider collider) {
        const glm::vec3 at = vehicle_toys::jet_point(jet(), metres);
        return world().spawn(collider, eng::RigidBody::Dynamic, eng::GravityScale{0.0f}, eng::Transform::from_translation(at));
    }
    std::size_t splashes() {
        std::size_t n = 0;
        for (const common::SpawnFx& fx : collected<common::SpawnFx>()) n += fx.count == 3 ? 1 : 0;
        return n;
    }
    Entity truck;
};

TEST(VehicleToys, TheCannonSpraysOnlyFromTheFireTruckWithTheGameInFocusAndTheButtonHeld) {
    const struct {
        VehicleKind kind;
        bool focus_elsewhere, button;
        bool sprays;
    } cases[] = {
        {VehicleKind::FireTruck, false, true, true},
        {VehicleKind::FireTruck, true, true, false},
        {VehicleKind::FireTruck, false, false, false},
        {VehicleKind::PoliceCruiser, false, true, false},
        {VehicleKind::IceCreamVan, false, true, false},
    };
    for (const auto& c : cases) {
        CannonWorld w(c.kind);
        w.world().resource_mut<common::UiFocus>()->ui_open = c.focus_elsewhere;
        if (!c.button) w.mouse().release(eng::MouseButton::Right);
        w.collected<common::SpawnFx>().clear();
        w.collected<common::PlaySfx>().clear();
        w.frames(1);
        EXPECT_EQ(w.jet().active, c.sprays) << int(c.kind);
        EXPECT_EQ(w.collected<common::SpawnFx>().empty(), !c.sprays) << int(c.kind);
    }
    // On foot: nothing, and the jet of a frame ago is over.
    CannonWorld w;
    ASSERT_TRUE(w.jet().active);
    w.world().resource_mut<player::PlayerState>()->vehicle.reset();
    w.frames(1);
    EXPECT_FALSE(w.jet().active);
}

TEST(VehicleToys, TheJetLeavesTheRoofTowardsTheFrontTiltedUpAndSplashesEveryThirdOfASecond) {
    for (const float yaw : {0.0f, std::numbers::pi_v<float> / 2.0f}) {
        CannonWorld w(VehicleKind::FireTruck, yaw);
        const glm::quat turn = glm::angleAxis(yaw, glm::vec3(0, 1, 0));
        const glm::vec3 nozzle = glm::vec3(0.0f, 5.0f, 0.0f) + turn * glm::vec3(0.0f, 1.24f, -(4.6f - 1.1f));
        const glm::vec3 ahead = turn * glm::vec3(0.0f, 0.0f, -1.0f);
        EXPECT_LT(glm::distance(w.jet().origin, nozzle), 1e-4f) << yaw;
        EXPECT_NEAR(glm::dot(w.jet().direction, ahead), 1.0f / std::sqrt(1.0f + 0.12f * 0.12f), 1e-5f);
        EXPECT_NEAR(w.jet().direction.y, 0.12f / std::sqrt(1.0f + 0.12f * 0.12f), 1e-5f);
    }
    // The sound plays as soon as spraying starts, then every 0.35 s: at 16 ms a frame, the
    // first, the 23rd and the 45th frames.
    CannonWorld w;
    w.frames(49);
    std::size_t sounds = 0;
    for (const common::PlaySfx& s : w.collected<common::PlaySfx>()) {
        EXPECT_EQ(s.sound, common::Sfx::Splash);
        ++sounds;
    }
    EXPECT_EQ(sounds, 3u);
}

TEST(VehicleToys, AJetThatHitsNothingSpraysButSplashesOnNothing) {
    CannonWorld w;
    w.frames(3);
    EXPECT_TRUE(w.jet().active);
    EXPECT_EQ(w.splashes(), 0u) << "nothing within 26 m, and the truck's own box is left out";
    EXPECT_FALSE(w.collected<common::SpawnFx>().empty());
    // Beyond the reach, a box is no target either.
    const Entity far = w.along_jet(27.0f, eng::Collider::cuboid(1.0f, 1.0f, 1.0f));
    w.frames(3);
    EXPECT_EQ(w.splashes(), 0u);
    EXPECT_FLOAT_EQ(w.world().get<eng::LinearVelocity>(far)->value.z, 0.0f);
}

TEST(VehicleToys, TheJetKnocksAPersonOverAndPushesABoxAlongTheGround) {
    {
        CannonWorld w;
        const Entity person = w.along_jet(8.0f, eng::Collider::capsule(0.3f, 1.2f));
        w.world().insert(person, characters::Character{});
        w.frames(2);
        const characters::Ragdoll* fallen = w.world().get<characters::Ragdoll>(person);
        ASSERT_NE(fallen, nullptr);
        EXPECT_GT(fallen->timer, 1.9f);
        const glm::vec3 d = w.jet().direction;
        const glm::vec3 v = w.world().get<eng::LinearVelocity>(person)->value;
        // Thrown 9 m/s along the water's heading where it hits, and 3 m/s up: ahead of the
        // truck, and less up than the nozzle aims, since by then the water falls.
        EXPECT_NEAR(v.x, 0.0f, 1e-3f);
        EXPECT_LT(v.z, -8.5f);
        EXPECT_GT(v.z, -9.0f - 1e-3f);
        EXPECT_LT(v.y, 9.0f * d.y + 3.0f);
        EXPECT_GT(v.y, 3.0f - 9.0f * 0.5f);
        EXPECT_GT(w.splashes(), 0u);
    }
    {
        CannonWorld w;
        const Entity box = w.along_jet(10.0f, eng::Collider::cuboid(1.0f, 1.0f, 1.0f));
        w.frames(2);
        w.collected<common::SpawnFx>().clear();
        const float before = w.world().get<eng::LinearVelocity>(box)->value.z;
        w.frames(10);
        const glm::vec3 v = w.world().get<eng::LinearVelocity>(box)->value;
        // 14 m/s² along the jet's heading over the ground, the truck facing -Z.
        EXPECT_NEAR(v.z - before, -14.0f * 10 * 0.016f, 0.05f);
        EXPECT_NEAR(v.x, 0.0f, 1e-4f);
        EXPECT_NEAR(v.y, 0.0f, 1e-4f) << "pushed along the ground, not lifted";
        EXPECT_EQ(w.world().get<characters::Ragdoll>(box), nullptr);
        EXPECT_EQ(w.splashes(), 10u);
    }
}

TEST(VehicleToys, TheJetFallsOntoAPersonStandingOnTheStreetAhead) {
    // The truck's wheels stand on the ground 1.4 m below its centre; the nozzle aims above
    // every head, and only the falling water reaches them.
    constexpr float kGround = 5.0f - 1.4f;
    const struct {
        float ahead;
        bool knocked_over;
    } cases[] = {{6.0f, false}, {21.0f, true}, {30.0f, false}};
    for (const auto& c : cases) {
        CannonWorld w;
        const Entity person =
            w.world().spawn(eng::Collider::capsule(0.3f, 1.2f), eng::RigidBody::Dynamic, eng::GravityScale{0.0f},
                            characters::Character{},
                            eng::Transform::from_translation(glm::vec3(0.0f, kGround + 0.9f, -c.ahead)));
        w.frames(2);
        EXPECT_EQ(w.world().get<characters::Ragdoll>(person) != nullptr, c.knocked_over) << c.ahead << " m ahead";
    }
}

// ---- the ice-cream van -------------------------------------------------------------------

constexpr glm::vec3 kVanAt{100.0f, 0.0f, 50.0f};
// A tenth of a second a frame: the minute between sales in 600 frames.
constexpr eng::Duration kTenth{100'000'000};

// Horns to sound in the next frame, sent from within it as the player's driving sends them.
struct Horns {
    std::vector<bool> pending;  // by the player?
};

void sound_horns(eng::ResMut<Horns> horns, eng::MessageWriter<common::GameEvent> events) {
    for (const bool by_player : horns->pending) events.write(common::event::Honk{kVanAt, by_player});
    horns->pending.clear();
}

struct VanWorld : ToysApp {
    explicit VanWorld(VehicleKind kind = VehicleKind::IceCreamVan) : ToysApp(kTenth) {
        collect<npc::Say>();
        collect<economy::Earn>();
        collect<common::PlaySfx>();
        init_resource<Horns>();
        add_systems(eng::PreUpdate, eng::systems<sound_horns>());
        vehicles::Vehicle v;
        v.kind = kind;
        van = world().spawn(v, eng::GlobalTransform{eng::Transform::from_translation(kVanAt).matrix()}, eng::LinearVelocity{});
        player::PlayerState state;
        state.vehicle = van;
        insert_resource(state);
    }
    // A pedestrian `offset` from the van, with a walk of its own under way.
    Entity pedestrian(glm::vec3 offset) {
        npc::Pedestrian p;
        p.target = glm::vec2(-500.0f);
        p.wander_timer = 3.0f;
        p.dodge_timer = 2.0f;
        return world().spawn(p, eng::GlobalTransform{eng::Transform::from_translation(kVanAt + offset).matrix()});
    }
    void speed(float v) { world().get_mut<eng::LinearVelocity>(van)->value = glm::vec3(v, 0.0f, 0.0f); }
    void honk(bool by_player = true) { world().resource_mut<Horns>()->pending.push_back(by_player); }
    npc::Pedestrian& walker(Entity e) { return *world().get_mut<npc::Pedestrian>(e); }
    std::vector<economy::Earn>& sales() { return collected<economy::Earn>(); }
    Entity van;
};

TEST(VehicleToys, AVanRollingAt2MetresPerSecondSellsNothing) {
    const struct {
        float speed;
        std::size_t sales;
    } cases[] = {{2.0f, 0}, {1.01f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1.0f, 1}, {0.0f, 1}};
    for (const auto& c : cases) {
        VanWorld w;
        w.speed(c.speed);
        w.pedestrian({2.0f, 0.0f, 1.0f});
        w.pedestrian({5.0f, 0.0f, 0.0f});  // beyond the counter's 4.5 m
        w.frames(3);
        EXPECT_EQ(w.sales().size(), c.sales) << c.speed;
    }
}

TEST(VehicleToys, ASaleTakesEightDollarsWithAClinkAtTheVan) {
    VanWorld w;
    const Entity e = w.pedestrian({0.0f, 0.0f, 4.0f});
    w.frames(1);
    ASSERT_EQ(w.sales().size(), 1u);
    const economy::Earn& sale = w.sales()[0];
    EXPECT_EQ(sale.reason, "ICE CREAM SOLD");
    EXPECT_EQ(sale.amount, 8);
    EXPECT_FALSE(sale.chaos);
    ASSERT_TRUE(sale.at);
    EXPECT_EQ(*sale.at, kVanAt + glm::vec3(0.0f, 0.0f, 4.0f));
    ASSERT_EQ(w.collected<common::PlaySfx>().size(), 1u);
    const common::PlaySfx& clink = w.collected<common::PlaySfx>()[0];
    EXPECT_EQ(clink.sound, common::Sfx::Coin);
    EXPECT_EQ(clink.at, std::optional<glm::vec3>(kVanAt));
    EXPECT_FLOAT_EQ(clink.pitch, 1.3f);
    ASSERT_EQ(w.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(w.collected<npc::Say>()[0].speaker, e);
    EXPECT_FLOAT_EQ(w.collected<npc::Say>()[0].height, 2.2f);
}

TEST(VehicleToys, ACustomerBuysAgainOnlyAfterAMinute) {
    VanWorld w;
    w.pedestrian({1.0f, 0.0f, 1.0f});
    w.frames(1);
    ASSERT_EQ(w.sales().size(), 1u);
    w.frames(590);  // 59 s later
    EXPECT_EQ(w.sales().size(), 1u);
    w.frames(20);
    EXPECT_EQ(w.sales().size(), 2u);
}

TEST(VehicleToys, TheNinthSaleRepeatsTheFirstLine) {
    VanWorld w;
    for (int i = 0; i < 9; ++i) w.pedestrian({std::cos(float(i)) * 2.0f, 0.0f, std::sin(float(i)) * 2.0f});
    w.frames(1);
    const std::vector<npc::Say>& lines = w.collected<npc::Say>();
    ASSERT_EQ(lines.size(), 9u);
    std::set<std::string> first_eight;
    for (int i = 0; i < 8; ++i) first_eight.insert(lines[std::size_t(i)].text);
    EXPECT_EQ(first_eight.size(), 8u) << "eight different lines";
    EXPECT_EQ(lines[8].text, lines[0].text);
    EXPECT_EQ(w.sales().size(), 9u);
}

TEST(VehicleToys, TheHornCallsPeopleToAPointBesideTheVan) {
    const struct {
        glm::vec3 offset;
        std::optional<glm::vec2> gather;  // from the van; none: not called
    } cases[] = {
        {{10.0f, 0.0f, 0.0f}, glm::vec2(3.0f, 0.0f)},
        {{0.0f, 3.0f, -20.0f}, glm::vec2(0.0f, -3.0f)},
        {{-30.0f, 0.0f, 30.0f}, glm::vec2(-3.0f, 3.0f) / std::sqrt(2.0f)},
        {{0.0f, 2.0f, 0.0f}, glm::vec2(3.0f, 0.0f)},  // right at the van: to its +X side
        {{44.0f, 0.0f, 0.0f}, glm::vec2(3.0f, 0.0f)},
        {{46.0f, 0.0f, 0.0f}, std::nullopt},
        {{40.0f, 21.0f, 0.0f}, std::nullopt},  // 45 m counts in three dimensions
    };
    for (const auto& c : cases) {
        VanWorld w;
        w.speed(6.0f);  // no sales get in the way
        const Entity e = w.pedestrian(c.offset);
        w.honk();
        w.frames(1);
        const npc::Pedestrian& p = w.walker(e);
        if (!c.gather) {
            EXPECT_EQ(p.target, glm::vec2(-500.0f));
            EXPECT_FLOAT_EQ(p.wander_timer, 3.0f);
            continue;
        }
        const glm::vec2 expected = glm::vec2(kVanAt.x, kVanAt.z) + *c.gather;
        EXPECT_LT(glm::distance(p.target, expected), 1e-4f) << c.offset.x << " " << c.offset.z;
        EXPECT_FLOAT_EQ(p.wander_timer, 12.0f);
        EXPECT_FLOAT_EQ(p.dodge_timer, 0.0f);
    }
}

TEST(VehicleToys, OnlyThePlayersHornInTheVanCalls) {
    for (const bool in_van : {true, false}) {
        VanWorld w(in_van ? VehicleKind::IceCreamVan : VehicleKind::BeigeSedan);
        w.speed(6.0f);
        const Entity e = w.pedestrian({20.0f, 0.0f, 0.0f});
        w.honk(false);  // traffic's horn
        w.frames(1);
        EXPECT_EQ(w.walker(e).target, glm::vec2(-500.0f));
        w.honk();
        w.frames(1);
        EXPECT_EQ(w.walker(e).target != glm::vec2(-500.0f), in_van);
    }
}

TEST(VehicleToys, ASecondHornInOneFrameCallsAgainTheNextFrame) {
    VanWorld w;
    w.speed(6.0f);
    const Entity e = w.pedestrian({20.0f, 0.0f, 0.0f});
    w.honk();
    w.honk();
    w.frames(1);
    ASSERT_FLOAT_EQ(w.walker(e).wander_timer, 12.0f);
    w.walker(e).wander_timer = 1.0f;
    w.frames(1);
    EXPECT_FLOAT_EQ(w.walker(e).wander_timer, 12.0f) << "the second horn, a frame late";
    w.walker(e).wander_timer = 1.0f;
    w.frames(1);
    EXPECT_FLOAT_EQ(w.walker(e).wander_timer, 1.0f) << "no third";
}

TEST(VehicleToys, EachCallerShoutsOnceInThreeHornsAndServedOnesIgnoreTheHorn) {
    VanWorld w;
    w.speed(6.0f);
    std::vector<Entity> callers;
    for (int i = 0; i < 5; ++i) callers.push_back(w.pedestrian({10.0f + float(i), 0.0f, 0.0f}));
    for (int i = 0; i < 3; ++i) {
        w.honk();
        w.frames(1);
    }
    for (const Entity e : callers) {
        std::size_t shouts = 0;
        for (const npc::Say& s : w.collected<npc::Say>()) {
            if (s.speaker != e) continue;
            EXPECT_EQ(s.text, "ICE CREAM!");
            ++shouts;
        }
        EXPECT_EQ(shouts, 1u);
    }

    // One served a moment ago stays where it was going.
    VanWorld served;
    const Entity e = served.pedestrian({2.0f, 0.0f, 0.0f});
    served.frames(1);
    ASSERT_EQ(served.sales().size(), 1u);
    served.speed(6.0f);
    served.walker(e).wander_timer = 1.0f;
    served.honk();
    served.frames(1);
    EXPECT_FLOAT_EQ(served.walker(e).wander_timer, 1.0f);
}

}  // namespace
