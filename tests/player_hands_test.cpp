// The player's hands on real physics: aiming, punching, grabbing, carrying and throwing.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "support/hands_scene.h"
#include "support/near.h"

namespace {

using eng::Entity;
using eng::KeyCode;
using eng::MouseButton;
using test::HandsScene;

constexpr common::Sfx kHitSound = common::Sfx::Punch, kSwingSound = common::Sfx::Whoosh, kGrabSound = common::Sfx::Pop;

glm::vec3 velocity(HandsScene& s, Entity e) { return s.world().get<eng::LinearVelocity>(e)->value; }
glm::vec3 position(HandsScene& s, Entity e) { return s.world().get<eng::Position>(e)->value; }

// A 5 kg crate 2 m ahead, taken in hand.
Entity grab_light_crate(HandsScene& s) {
    const Entity crate = s.crate({0.0f, 0.25f, -2.0f}, 5.0f);
    s.look_at({0.0f, 0.25f, -2.0f});
    s.tap(KeyCode::KeyE);
    EXPECT_EQ(s.state().held, crate);
    return crate;
}

}  // namespace

TEST(PlayerAim, TheDirectionRunsFromEyeToFocusOrAlongTheYaw) {
    struct Case {
        const char* name;
        glm::vec3 eye, look;
        float yaw;
        glm::vec3 expect;
    };
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    const Case cases[] = {
        {"ahead, any distance", {1, 2, 3}, {1, 2, -7}, quarter, {0, 0, -1}},
        {"down and to the side", {0, 4, 0}, {3, 0, 0}, 0.0f, {0.6f, -0.8f, 0}},
        {"eye on the focus: the yaw's forward", {5, 5, 5}, {5, 5, 5}, quarter, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        camera::CamRig rig;
        rig.eye = c.eye;
        rig.look = c.look;
        rig.yaw = c.yaw;
        test::expect_near(player::aim_direction(rig), c.expect, 1e-6f, c.name);
    }
}

TEST(PlayerHands, HoldingTheButtonSwingsEveryThreeTenthsOfASecondAtNothing) {
    HandsScene s;
    s.look_along({1.0f, 0.5f, -1.0f});  // up into the empty sky
    s.mouse().press(MouseButton::Left);
    std::vector<int> swings;
    for (int frame = 0; frame < 64; ++frame) {
        const std::size_t before = s.collected<common::PlaySfx>().size();
        s.update();
        if (s.collected<common::PlaySfx>().size() > before) swings.push_back(frame);
    }
    EXPECT_FALSE(s.state().aim.has_value());
    EXPECT_TRUE(s.collected<common::Punch>().empty());
    ASSERT_EQ(swings.size(), 4u);
    for (std::size_t i = 1; i < swings.size(); ++i) {
        const float gap = static_cast<float>(swings[i] - swings[i - 1]) * HandsScene::kStepSecs;
        EXPECT_GE(gap, 0.3f);
        EXPECT_LT(gap, 0.3f + HandsScene::kStepSecs);
    }
    for (const common::PlaySfx& sfx : s.collected<common::PlaySfx>()) {
        EXPECT_EQ(sfx.sound, kSwingSound);
        EXPECT_FLOAT_EQ(sfx.volume, 0.4f);
        EXPECT_FLOAT_EQ(sfx.pitch, 1.6f);
        ASSERT_TRUE(sfx.at.has_value());
        test::expect_near(*sfx.at, s.chest(), 1e-3f, "swing");
    }
    // The arm swings and the body turns to face the blow.
    EXPECT_EQ(s.character().punch, 1.0f);
    const float yaw = s.character().target_yaw;
    test::expect_near({-std::sin(yaw), 0.0f, -std::cos(yaw)}, glm::normalize(glm::vec3(1, 0, -1)), 1e-5f, "facing");
}

TEST(PlayerHands, APunchReachesThreePointFourMetresWithStrengthByTheUpgrade) {
    struct Case {
        const char* name;
        float distance;  // from the chest to the wall
        std::uint32_t level;
        std::optional<float> strength;
    };
    const Case cases[] = {
        {"wall at 3.3 m", 3.3f, 0, 10.0f},
        {"wall at 3.5 m: only a swing", 3.5f, 0, std::nullopt},
        {"level 2 at 3.3 m", 3.3f, 2, 24.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandsScene s;
        s.stats().upgrade_level = c.level;
        const glm::vec3 chest = s.chest();
        const Entity wall = s.wall({chest.x + c.distance + 0.5f, 1.0f, 0.0f}, {1.0f, 4.0f, 4.0f});
        s.look_along({1.0f, 0.0f, 0.0f});
        s.click(MouseButton::Left);

        ASSERT_TRUE(s.state().aim.has_value());
        EXPECT_EQ(s.state().aim->entity, wall);
        const glm::vec3 face = chest + glm::vec3(c.distance, 0.0f, 0.0f);
        test::expect_near(s.state().aim->point, face, 1e-3f, "aim");
        const auto& sounds = s.collected<common::PlaySfx>();
        ASSERT_EQ(sounds.size(), 1u);
        if (!c.strength) {
            EXPECT_TRUE(s.collected<common::Punch>().empty());
            EXPECT_EQ(sounds[0].sound, kSwingSound);
            continue;
        }
        ASSERT_EQ(s.collected<common::Punch>().size(), 1u);
        const common::Punch& p = s.collected<common::Punch>()[0];
        EXPECT_EQ(p.target, wall);
        test::expect_near(p.at, face, 1e-3f, "at");
        test::expect_near(p.surface_dir, {-1, 0, 0}, 1e-5f, "normal");
        test::expect_near(p.dir, {1, 0, 0}, 1e-5f, "direction");
        EXPECT_FLOAT_EQ(p.strength, *c.strength);
        EXPECT_EQ(p.by, s.state().body) << "thrown by the player";
        EXPECT_EQ(sounds[0].sound, kHitSound);
        EXPECT_FLOAT_EQ(sounds[0].volume, 1.0f);
        EXPECT_NEAR(sounds[0].pitch, 0.99f, 1e-3f);  // x = 3.3 here
        test::expect_near(sounds[0].at.value_or(glm::vec3(-99.0f)), face, 1e-3f, "hit sound");
    }
}

TEST(PlayerHands, EGrabsOnlyLightDynamicBodiesWithinFourMetres) {
    struct Case {
        const char* name;
        std::optional<float> mass;  // none: a static box
        float ahead;
        bool held, too_heavy;
    };
    const Case cases[] = {
        {"5 kg crate", 5.0f, 2.0f, true, false},
        {"699 kg", 699.0f, 2.0f, true, false},
        {"700 kg", 700.0f, 2.0f, false, true},
        {"800 kg", 800.0f, 2.0f, false, true},
        {"static box", std::nullopt, 2.0f, false, false},
        {"5 kg crate out of reach", 5.0f, 4.6f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandsScene s;
        const glm::vec3 at{0.0f, 0.25f, -c.ahead};
        const Entity object = c.mass ? s.crate(at, *c.mass) : s.wall(at, glm::vec3(0.5f));
        s.look_at(at);
        s.tap(KeyCode::KeyE);

        ASSERT_TRUE(s.state().aim.has_value());
        EXPECT_EQ(s.state().aim->entity, object);
        EXPECT_EQ(s.state().held, c.held ? std::optional<Entity>(object) : std::nullopt);
        const auto& notices = s.collected<common::Notify>();
        if (c.too_heavy) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].text, "TOO HEAVY. SKIP LEG DAY LESS.");
            EXPECT_EQ(notices[0].kind, 1);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        const auto& sounds = s.collected<common::PlaySfx>();
        ASSERT_EQ(sounds.size(), c.held ? 1u : 0u);
        if (c.held) {
            EXPECT_EQ(sounds[0].sound, kGrabSound);
            EXPECT_FLOAT_EQ(sounds[0].pitch, 0.7f);
            test::expect_near(sounds[0].at.value_or(glm::vec3(-99.0f)), s.state().aim->point, 1e-4f, "grab sound");
        }
    }
}

TEST(PlayerHands, AThrowGoesAlongTheAimAtItsSpeedWithALiftForLightThings) {
    struct Case {
        const char* name;
        float mass;
        std::uint32_t level;
        bool mass_known;
        float speed, lift;
    };
    const Case cases[] = {
        {"5 kg at level 2", 5.0f, 2, true, 24.0f, 0.6f},
        {"half a kilo", 0.5f, 0, true, 16.0f, 3.0f},
        {"1 kg at level 1", 1.0f, 1, true, 20.0f, 3.0f},
        {"a mass nobody knows", 5.0f, 0, false, 16.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandsScene s;
        s.stats().upgrade_level = c.level;
        const Entity crate = s.crate({0.0f, 0.25f, -2.0f}, c.mass);
        s.look_at({0.0f, 0.25f, -2.0f});
        s.tap(KeyCode::KeyE);
        ASSERT_EQ(s.state().held, crate);
        s.frames(30);
        if (!c.mass_known) s.world().remove<eng::MassProperties>(crate);
        const glm::vec3 d = glm::normalize(glm::vec3(0.3f, 0.2f, -1.0f));
        s.look_along(d);
        s.forget_messages();
        s.click(MouseButton::Left);

        EXPECT_FALSE(s.state().held.has_value());
        test::expect_near(velocity(s, crate), c.speed * d + glm::vec3(0.0f, c.lift, 0.0f), 1e-4f, "thrown");
        EXPECT_TRUE(s.collected<common::Punch>().empty());  // the button threw instead of punching
        ASSERT_EQ(s.collected<common::PlaySfx>().size(), 1u);
        const common::PlaySfx& sfx = s.collected<common::PlaySfx>()[0];
        EXPECT_EQ(sfx.sound, kSwingSound);
        EXPECT_FLOAT_EQ(sfx.volume, 1.0f);
        EXPECT_FLOAT_EQ(sfx.pitch, 1.0f);
        EXPECT_EQ(s.character().punch, 1.0f);
    }
}

TEST(PlayerHands, AThrowOrADropEndsTheFramesHandWork) {
    struct Case {
        const char* name;
        bool throw_it;
    };
    for (const Case& c : {Case{"throw", true}, Case{"drop", false}}) {
        SCOPED_TRACE(c.name);
        HandsScene s;
        grab_light_crate(s);
        s.frames(20);
        s.state().hotbar = 1;  // a ramp, and wood to pay for it
        s.stats().resources = {10, 10, 10, 0, 0, 10};
        s.look_at({0.0f, 0.0f, -3.0f});
        s.forget_messages();
        if (c.throw_it) s.mouse().press(MouseButton::Left);
        else s.keys().press(KeyCode::KeyE);
        s.mouse().press(MouseButton::Right);
        s.update();
        s.mouse().release_all();
        s.keys().release_all();

        EXPECT_FALSE(s.state().held.has_value());
        EXPECT_TRUE(s.collected<items::PlaceItem>().empty());
        EXPECT_TRUE(s.collected<common::Notify>().empty());
        EXPECT_EQ(s.stats().resources[0], 10u);
        EXPECT_TRUE(s.collected<common::Punch>().empty());
        // Only that frame: the next click places.
        s.click(MouseButton::Right);
        EXPECT_EQ(s.collected<items::PlaceItem>().size(), 1u);
    }
}

TEST(PlayerHands, WhatIsCarriedFloatsAtTheCarryPointUntilItIsFarOff) {
    HandsScene s;
    const Entity crate = grab_light_crate(s);

    // Looking level, it hangs 2.8 m ahead of the head.
    s.look_along({0.0f, 0.0f, -1.0f});
    s.frames(64);
    const glm::vec3 body = position(s, s.body);
    test::expect_near(position(s, crate), body + glm::vec3(0.0f, 0.9f, -2.8f), 0.05f, "level");

    // Looking down as far as the camera goes, it stays out in front instead of at the feet.
    const float pitch = 1.45f;
    s.look_along({0.0f, -std::sin(pitch), -std::cos(pitch)});
    s.frames(64);
    EXPECT_EQ(s.state().held, crate);
    const glm::vec3 low = position(s, crate);
    EXPECT_LT(low.z, body.z - 0.9f);
    EXPECT_NEAR(low.x, body.x, 0.1f);

    // Far off its point it is pulled at no more than 25 m/s.
    s.look_along({0.0f, 0.0f, -1.0f});
    const glm::vec3 target = body + glm::vec3(0.0f, 0.9f, -2.8f);
    s.world().get_mut<eng::Position>(crate)->value = target + glm::vec3(0.0f, 4.0f, -5.0f);
    s.update();
    EXPECT_EQ(s.state().held, crate);
    const glm::vec3 pull = velocity(s, crate);
    EXPECT_NEAR(glm::length(pull), 25.0f, 0.5f);
    EXPECT_GT(glm::dot(glm::normalize(pull), glm::normalize(glm::vec3(0.0f, -4.0f, 5.0f))), 0.99f);

    // More than 8 m off, it is let go.
    s.world().get_mut<eng::Position>(crate)->value = target + glm::vec3(0.0f, 5.0f, -7.0f);
    s.update();
    EXPECT_FALSE(s.state().held.has_value());
}

TEST(PlayerHands, AHeldThingThatIsGoneIsLetGo) {
    HandsScene s;
    const Entity crate = grab_light_crate(s);
    s.world().despawn(crate);
    s.update();
    EXPECT_FALSE(s.state().held.has_value());
}

TEST(PlayerHands, WithoutTheInputTheAimStillFollowsButTheHandsRest) {
    struct Case {
        const char* name;
        common::UiFocus focus;
    };
    for (const Case& c : {Case{"a menu open", {true, true}}, Case{"the pointer free", {false, false}}}) {
        SCOPED_TRACE(c.name);
        HandsScene s;
        s.focus() = c.focus;
        const Entity crate = s.crate({0.0f, 0.25f, -2.0f}, 5.0f);
        s.look_at({0.0f, 0.25f, -2.0f});
        s.state().hotbar = 0;
        s.mouse().press(MouseButton::Left);
        s.mouse().press(MouseButton::Right);
        s.keys().press(KeyCode::KeyE);
        s.frames(3);

        ASSERT_TRUE(s.state().aim.has_value());
        EXPECT_EQ(s.state().aim->entity, crate);
        EXPECT_FALSE(s.state().held.has_value());
        EXPECT_EQ(s.state().punch_cooldown, 0.0f);
        EXPECT_EQ(s.character().punch, 0.0f);
        EXPECT_TRUE(s.collected<common::Punch>().empty());
        EXPECT_TRUE(s.collected<common::PlaySfx>().empty());
        EXPECT_TRUE(s.collected<common::Notify>().empty());
        EXPECT_TRUE(s.collected<items::PlaceItem>().empty());
    }
}

TEST(PlayerHands, DrivingClearsTheAimAndUsesNoHands) {
    HandsScene s;
    s.crate({0.0f, 0.25f, -2.0f}, 5.0f);
    s.look_at({0.0f, 0.25f, -2.0f});
    s.update();
    ASSERT_TRUE(s.state().aim.has_value());

    s.state().vehicle = s.world().spawn(eng::Transform{});
    s.mouse().press(MouseButton::Left);
    s.keys().press(KeyCode::KeyE);
    s.frames(2);
    EXPECT_FALSE(s.state().aim.has_value());
    EXPECT_FALSE(s.state().held.has_value());
    EXPECT_TRUE(s.collected<common::PlaySfx>().empty());
}
