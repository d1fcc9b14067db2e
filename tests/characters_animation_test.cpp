// People's body animation and limb poses: the rules on made-up states, and the systems on
// test people in a headless app.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>

#include "characters/animation.h"
#include "characters/limbs.h"
#include "engine/transform.h"
#include "settings/settings.h"
#include "support/app.h"
#include "support/person.h"

namespace {

using characters::Character;
using characters::PoseRecord;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDt = 0.016f;

glm::quat rx(float a) { return glm::angleAxis(a, glm::vec3(1, 0, 0)); }
glm::quat ry(float a) { return glm::angleAxis(a, glm::vec3(0, 1, 0)); }
glm::quat rz(float a) { return glm::angleAxis(a, glm::vec3(0, 0, 1)); }

// The angle between two rotations, whichever sign their quaternions carry; in double, and
// from the sine, so small angles keep their precision.
float angle_between(glm::quat a, glm::quat b) {
    const glm::dquat d = glm::conjugate(glm::normalize(glm::dquat(a))) * glm::normalize(glm::dquat(b));
    return static_cast<float>(2.0 * std::atan2(glm::length(glm::dvec3(d.x, d.y, d.z)), std::abs(d.w)));
}

// The turn aside and the tilt up of a head's forward direction.
struct Gaze {
    float aside, up;
};
Gaze gaze_of(glm::quat q) {
    const glm::vec3 f = q * glm::vec3(0, 0, -1);
    return {std::atan2(-f.x, -f.z), std::asin(std::clamp(f.y, -1.0f, 1.0f))};
}

// People in a headless app running the animation, standing where the test puts them.
struct AnimationApp : test::HeadlessApp {
    AnimationApp() {
        add_plugins(eng::TransformPlugin{});
        init_resource<characters::CharacterMods>();
        add_systems(eng::Update, eng::systems<characters::animate_characters, characters::jiggle_pupils>().chain());
    }
    test::Person person(glm::vec3 at = {0, 0.83f, 0}, float yaw = 0.0f) { return test::spawn_person(world(), at, yaw); }
    Character& character(const test::Person& p) { return *world().get_mut<Character>(p.root); }
    const eng::Transform& transform(eng::Entity e) { return *world().get<eng::Transform>(e); }
    void move(const test::Person& p, glm::vec3 v) { world().get_mut<eng::LinearVelocity>(p.root)->value = v; }
};

}  // namespace

TEST(CharactersAnimation, RotationsEaseTheShortWayAndNeverBreakDownWhenNearlyEqual) {
    // q and -q are one rotation: easing toward either lands at the same place.
    const glm::quat from = ry(0.2f), to = ry(2.9f);
    EXPECT_LT(angle_between(characters::ease_rotation(from, to, 0.5f), characters::ease_rotation(from, -to, 0.5f)), 1e-5f);
    EXPECT_NEAR(angle_between(characters::ease_rotation(from, to, 0.5f), ry(1.55f)), 0.0f, 1e-4f);
    EXPECT_LT(angle_between(characters::ease_rotation(from, -to, 1.0f), to), 1e-4f);
    // Across the back: from +170° to -170° is a 20° step, not 340°.
    const glm::quat mid = characters::ease_rotation(ry(kPi * 17 / 18), ry(-kPi * 17 / 18), 0.5f);
    EXPECT_LT(angle_between(mid, ry(kPi)), 1e-4f);
    // Nearly equal rotations blend linearly and stay unit length.
    const glm::quat near = characters::ease_rotation(rx(0.3f), rx(0.3f + 1e-5f), 0.5f);
    EXPECT_NEAR(glm::length(near), 1.0f, 1e-6f);
    EXPECT_LT(angle_between(near, rx(0.3f)), 1e-4f);
}

TEST(CharactersAnimation, TheBodyTurnsTheShortWayTowardItsTargetFacing) {
    struct Case {
        float offset, turned;
    };
    for (const Case& c : {Case{3 * kPi / 2, -kPi / 2}, Case{-3 * kPi / 2, kPi / 2}, Case{kPi / 4, kPi / 4},
                          Case{2 * kPi + 0.5f, 0.5f}}) {
        SCOPED_TRACE(c.offset);
        Character ch;
        ch.yaw = 0.4f;
        ch.target_yaw = 0.4f + c.offset;
        float lowest = 0.0f, highest = 0.0f;
        for (int i = 0; i < 120; ++i) {
            characters::advance_character(ch, glm::vec3(0), false, kDt);
            lowest = std::min(lowest, ch.yaw - 0.4f);
            highest = std::max(highest, ch.yaw - 0.4f);
        }
        EXPECT_NEAR(ch.yaw - 0.4f, c.turned, 1e-3f);
        // Straight there, never the long way round.
        EXPECT_GE(lowest, std::min(c.turned, 0.0f) - 1e-4f);
        EXPECT_LE(highest, std::max(c.turned, 0.0f) + 1e-4f);
    }
    // Knocked over, the facing holds.
    Character fallen;
    fallen.target_yaw = 2.0f;
    characters::advance_character(fallen, glm::vec3(0), true, kDt);
    EXPECT_EQ(fallen.yaw, 0.0f);
}

// Waving and being startled run down with the frame time, standing or fallen, and stop at 0.
TEST(CharactersAnimation, TheWaveAndStartleCountdownsRunDownToZero) {
    for (const bool ragdolled : {false, true}) {
        Character ch;
        ch.wave = 0.1f;
        ch.startle = 2.5f;
        for (int i = 0; i < 10; ++i) characters::advance_character(ch, glm::vec3(0), ragdolled, 0.25f);
        EXPECT_EQ(ch.wave, 0.0f) << ragdolled;
        EXPECT_NEAR(ch.startle, 0.0f, 1e-5f) << ragdolled;
        characters::advance_character(ch, glm::vec3(0), ragdolled, 0.25f);
        EXPECT_EQ(ch.startle, 0.0f) << "never below 0";
    }
    Character ch;
    ch.startle = 2.5f;
    characters::advance_character(ch, glm::vec3(0), false, 1.0f);
    EXPECT_FLOAT_EQ(ch.startle, 1.5f);
}

TEST(CharactersAnimation, ALandingSquashesByHowFastTheFallWas) {
    struct Case {
        const char* name;
        float falling, landed;
        bool ragdolled;
        float squash;
        bool landing_squash = true;
    };
    const Case cases[] = {
        {"hard landing at -12 m/s", -12.0f, 0.0f, false, 0.533f},
        {"just past -5 m/s", -5.5f, 0.0f, false, 0.12f},
        {"slower than 5 m/s", -4.9f, 0.0f, false, 0.0f},
        {"a huge fall is capped", -30.0f, 0.0f, false, 0.8f},
        {"slowing gently is no landing", -12.0f, -8.5f, false, 0.0f},
        {"a fallen body does not squash", -12.0f, 0.0f, true, 0.0f},
        {"no squash with it switched off", -12.0f, 0.0f, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Character ch;
        for (int i = 0; i < 3; ++i)
            characters::advance_character(ch, glm::vec3(0, c.falling, 0), c.ragdolled, kDt, c.landing_squash);
        // A very short landing frame shows the squash before its spring has moved it.
        characters::advance_character(ch, glm::vec3(0, c.landed, 0), c.ragdolled, 1e-5f, c.landing_squash);
        EXPECT_NEAR(ch.squash, c.squash, 0.002f);
    }

    Character ch;
    ch.squash = 0.5333f;
    const eng::Transform squashed = characters::body_transform(ch, false, false, 0, 0.0f);
    EXPECT_NEAR(squashed.scale.x, 1.096f, 0.001f);  // 10 % wider
    EXPECT_NEAR(squashed.scale.z, 1.096f, 0.001f);
    // 16 % lower (moving, so it does not breathe).
    ch.speed = 1.0f;
    EXPECT_NEAR(characters::body_transform(ch, false, false, 0, 0.0f).scale.y, 0.84f, 0.001f);
    // The spring overshoots below nothing and settles.
    float lowest = 1.0f;
    for (int i = 0; i < 200; ++i) {
        characters::advance_character(ch, glm::vec3(0), false, kDt);
        lowest = std::min(lowest, ch.squash);
    }
    EXPECT_LT(lowest, -0.05f);
    EXPECT_NEAR(ch.squash, 0.0f, 0.005f);
}

TEST(CharactersAnimation, ReducedMotionInTheSettingsKeepsLandingsFlat) {
    for (const bool reduced : {false, true}) {
        AnimationApp app;
        settings::Settings s;
        s.reduced_motion = reduced;
        app.insert_resource(s);
        const test::Person p = app.person();
        app.move(p, {0, -12, 0});
        app.frames(3);
        app.move(p, {0, 0, 0});
        app.update();
        EXPECT_EQ(app.character(p).squash > 0.1f, !reduced) << "reduced motion " << reduced;
    }
}

TEST(CharactersAnimation, AStandingPersonBreathesAndAWalkingOneDoesNot) {
    AnimationApp app;
    const test::Person a = app.person({0, 0.83f, 0});
    const test::Person b = app.person({2, 0.83f, 0});
    float lowest = 2.0f, highest = 0.0f;
    bool out_of_step = false;
    for (int i = 0; i < 300; ++i) {
        app.update();
        const float ya = app.transform(a.visual).scale.y;
        lowest = std::min(lowest, ya);
        highest = std::max(highest, ya);
        out_of_step = out_of_step || std::abs(ya - app.transform(b.visual).scale.y) > 0.005f;
    }
    EXPECT_GE(lowest, 0.988f - 1e-5f);
    EXPECT_LE(highest, 1.012f + 1e-5f);
    EXPECT_LT(lowest, 0.9885f);
    EXPECT_GT(highest, 1.0115f);
    EXPECT_TRUE(out_of_step);

    app.move(a, {0.6f, 0, 0});
    app.update();
    EXPECT_EQ(app.transform(a.visual).scale.y, 1.0f);
    EXPECT_NEAR(app.character(a).speed, 0.6f, 1e-6f);
}

TEST(CharactersAnimation, TheBodyLeansSitsAndTipsAsItsStateSays) {
    const Character standing;
    const eng::Transform rest = characters::body_transform(standing, false, false, 0, 0.0f);
    EXPECT_EQ(rest.translation, glm::vec3(0, -0.83f, 0));
    EXPECT_LT(angle_between(rest.rotation, glm::quat(1, 0, 0, 0)), 1e-6f);

    // Sprinting at 11 m/s tips the body 0.16 rad forward; it bobs at most 5 cm.
    Character sprint;
    sprint.speed = 11.0f;
    sprint.walk_phase = kPi / 4;
    const eng::Transform run = characters::body_transform(sprint, false, false, 0, 0.0f);
    const glm::vec3 up = run.rotation * glm::vec3(0, 1, 0);
    EXPECT_NEAR(std::asin(-up.z), 0.16f, 1e-4f);
    EXPECT_NEAR(run.translation.y, -0.83f + 0.05f, 1e-5f);
    EXPECT_NEAR(characters::body_transform(sprint, false, true, 0, 0.0f).translation.y, -0.83f, 1e-6f);

    // Seated facing +X (yaw -π/2), the body moves back (to -X) and down.
    Character seated;
    seated.sit = 1.0f;
    seated.yaw = -kPi / 2;
    const eng::Transform sitting = characters::body_transform(seated, false, false, 0, 0.0f);
    EXPECT_NEAR(sitting.translation.x, -0.55f, 1e-5f);
    EXPECT_NEAR(sitting.translation.y, -1.13f, 1e-5f);
    EXPECT_NEAR(sitting.translation.z, 0.0f, 1e-5f);
    EXPECT_NEAR(characters::body_transform(seated, true, false, 0, 0.0f).translation.x, 0.0f, 1e-6f);

    // A swimmer at speed lies nearly flat, lifted by a metre.
    Character swimmer;
    swimmer.swim = 1.0f;
    swimmer.speed = 4.0f;
    const eng::Transform swim = characters::body_transform(swimmer, false, false, 0, 0.0f);
    EXPECT_NEAR(angle_between(swim.rotation, glm::quat(1, 0, 0, 0)), 1.25f, 1e-4f);
    EXPECT_NEAR(swim.translation.y, 0.17f, 1e-5f);

    // A positive tilt tips the body forward about the root's centre: the feet swing back.
    Character tipped;
    tipped.tilt = kPi / 2;
    const eng::Transform tip = characters::body_transform(tipped, false, false, 0, 0.0f);
    EXPECT_LT(glm::length(tip.rotation * glm::vec3(0, 1, 0) - glm::vec3(0, 0, -1)), 1e-5f);
    EXPECT_LT(glm::length(tip.translation - glm::vec3(0, 0, 0.83f)), 1e-5f);
}

TEST(CharactersAnimation, TheHeadTurnsTowardItsPointWithinLimits) {
    const glm::vec3 root(10, 1, -4);
    const glm::vec3 eye = root + glm::vec3(0, 0.8f, 0);
    struct Case {
        const char* name;
        std::optional<glm::vec3> at;
        float yaw;
        float aside, up;
    };
    const Case cases[] = {
        {"nothing to look at", std::nullopt, 0.0f, 0.0f, 0.0f},
        {"straight ahead", eye + glm::vec3(0, 0, -20), 0.0f, 0.0f, 0.0f},
        {"half right", eye + glm::vec3(5, 0, -5), 0.0f, -kPi / 4, 0.0f},
        {"behind, a little to the left", eye + glm::vec3(-0.5f, 0, 20), 0.0f, 1.2f, 0.0f},
        {"far above", eye + glm::vec3(0, 500, -1), 0.0f, 0.0f, 0.5f},
        {"far below", eye + glm::vec3(0, -500, -1), 0.0f, 0.0f, -0.4f},
        {"ahead of a body facing -X", eye + glm::vec3(-7, 0, 0), kPi / 2, 0.0f, 0.0f},
        {"to the right of a body facing -X", eye + glm::vec3(0, 0, -7), kPi / 2, -1.2f, 0.0f},
        {"the eye itself", eye, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Gaze g = gaze_of(characters::head_target(c.at, root, c.yaw));
        EXPECT_NEAR(g.aside, c.aside, 1e-4f);
        EXPECT_NEAR(g.up, c.up, 1e-4f);
    }

    // In the app the head eases toward the point, and a fallen person looks straight ahead.
    AnimationApp app;
    const test::Person p = app.person(root);
    app.update();
    app.character(p).look_at = eye + glm::vec3(20, 0, 0);
    app.frames(120);
    EXPECT_NEAR(gaze_of(app.transform(p.head).rotation).aside, -1.2f, 1e-3f);
    app.world().insert(p.root, characters::Ragdoll{2.0f});
    app.frames(120);
    EXPECT_LT(angle_between(app.transform(p.head).rotation, glm::quat(1, 0, 0, 0)), 1e-3f);
}

TEST(CharactersAnimation, BigHeadsGrowRiseAndStretchTheNeck) {
    AnimationApp app;
    const test::Person p = app.person();
    auto neck_top = [&] { return 1.34f + app.transform(p.neck).scale.y; };
    app.update();
    EXPECT_NEAR(app.transform(p.head).translation.y, 1.62f, 1e-5f);
    EXPECT_NEAR(neck_top(), 1.62f - 0.1f, 1e-5f);

    app.world().resource_mut<characters::CharacterMods>()->big_heads = true;
    app.frames(32);  // about half a second
    EXPECT_GT(app.transform(p.head).scale.x, 2.2f);
    app.frames(200);
    const eng::Transform& big = app.transform(p.head);
    EXPECT_NEAR(big.scale.x, 2.4f, 1e-3f);
    EXPECT_EQ(big.scale.x, big.scale.y);
    EXPECT_NEAR(big.translation.y, 1.62f + 0.28f, 1e-3f);
    EXPECT_NEAR(neck_top(), big.translation.y - 0.1f, 1e-5f);

    app.world().resource_mut<characters::CharacterMods>()->big_heads = false;
    app.frames(200);
    EXPECT_NEAR(app.transform(p.head).scale.x, 1.0f, 1e-3f);
    EXPECT_NEAR(app.transform(p.head).translation.y, 1.62f, 1e-3f);
}

TEST(CharactersAnimation, AFlyingNoodleStretchesOvershootsAndRelaxesOnceUp) {
    characters::Noodle noodle;
    float highest = 0.0f;
    for (int i = 0; i < 120; ++i) highest = std::max(highest, characters::stretch_noodle(noodle, {20, 0, 0}, true, kDt));
    EXPECT_GT(highest, 2.3f);
    EXPECT_NEAR(noodle.stretch, 2.24f, 0.01f);
    for (int i = 0; i < 150; ++i) characters::stretch_noodle(noodle, {20, 0, 0}, false, kDt);
    EXPECT_NEAR(noodle.stretch, 0.0f, 0.01f);

    // In the app the limbs and the neck follow the stretch.
    AnimationApp app;
    const test::Person p = app.person();
    app.world().insert(p.root, characters::Noodle{}, characters::Ragdoll{5.0f});
    app.move(p, {0, 0, -20});
    app.frames(120);
    const float s = app.world().get<characters::Noodle>(p.root)->stretch;
    EXPECT_NEAR(s, 2.24f, 0.02f);
    for (eng::Entity limb : p.limbs) EXPECT_NEAR(app.transform(limb).scale.y, 1.0f + s, 1e-5f);
    EXPECT_NEAR(app.transform(p.head).translation.y, 1.62f + 0.55f * s, 1e-4f);
}

TEST(CharactersAnimation, APersonMissingAPartIsAnimatedWithoutIt) {
    for (const bool head_gone : {true, false}) {
        SCOPED_TRACE(head_gone ? "head gone" : "visual gone");
        AnimationApp app;
        const test::Person p = app.person();
        // So that head and neck outlive their parent.
        if (!head_gone)
            for (eng::Entity part : {p.head, p.neck}) app.world().remove<eng::ChildOf>(part);
        app.world().despawn(head_gone ? p.head : p.visual);
        app.character(p).target_yaw = 1.0f;
        app.character(p).punch = 1.0f;
        app.move(p, {2, 0, 0});
        app.frames(60);
        const Character& c = app.character(p);
        EXPECT_NEAR(c.yaw, 1.0f, 1e-3f);
        EXPECT_NEAR(c.walk_phase, 2.0f * 60 * 0.016f * 2.4f, 1e-3f);
        if (head_gone) {
            EXPECT_LT(angle_between(app.transform(p.visual).rotation, ry(1.0f)), 1e-3f);
            EXPECT_NE(app.transform(p.limbs[3]).rotation, glm::quat(1, 0, 0, 0));
        } else {
            EXPECT_NEAR(app.transform(p.head).translation.y, 1.62f, 1e-5f);
            EXPECT_NEAR(app.transform(p.neck).scale.y, 0.18f, 1e-5f);
        }
    }
}

TEST(CharactersAnimation, PupilsSagLagAndStayInsideTheEye) {
    characters::Pupil still;
    for (int i = 0; i < 300; ++i) characters::jiggle_pupil(still, glm::vec3(0), kDt);
    EXPECT_NEAR(still.offset.x, 0.0f, 1e-6f);
    EXPECT_LT(still.offset.y, -0.002f);  // a few millimetres down
    EXPECT_GT(still.offset.y, -0.006f);

    // Moving right, the pupil lags to the left; a jolt throws it to the rim and back.
    characters::Pupil lagging;
    for (int i = 0; i < 10; ++i) characters::jiggle_pupil(lagging, glm::vec3(2, 0, 0), kDt);
    EXPECT_LT(lagging.offset.x, 0.0f);
    characters::Pupil jolted;
    characters::jiggle_pupil(jolted, glm::vec3(0, 5000, 0), kDt);
    EXPECT_NEAR(glm::length(jolted.offset), 0.032f, 1e-6f);
    EXPECT_GT(jolted.velocity.y, 0.0f);  // bounced: heading back up from the bottom rim

    // In the app: the pupil sits at its home plus its offset, and the root's place is kept.
    AnimationApp app;
    const test::Person p = app.person({3, 0.83f, 1});
    app.character(p).last_position = {3, 0.83f, 1};
    app.frames(120);
    const characters::Pupil& pupil = *app.world().get<characters::Pupil>(p.pupils[1]);
    EXPECT_EQ(app.transform(p.pupils[1]).translation, pupil.home + glm::vec3(pupil.offset, 0.0f));
    EXPECT_LT(pupil.offset.y, -0.002f);
    app.world().get_mut<eng::Position>(p.root)->value = {4, 0.83f, 1};
    app.update();
    EXPECT_EQ(app.character(p).last_position, glm::vec3(4, 0.83f, 1));
}

TEST(CharactersAnimation, PartsThatKeptStillAreNotMarkedMoved) {
    // A person standing still: head, neck and pupils come to rest, and only what still moves
    // (the breathing body) is marked, so nothing under a resting part is walked again for it.
    AnimationApp app;
    const test::Person p = app.person({3, 0.83f, 1});
    app.character(p).last_position = {3, 0.83f, 1};
    std::set<eng::Entity> moved;
    app.add_systems(eng::Last, eng::system("watch", [&](eng::Query<eng::Entity, eng::Changed<eng::Transform>> q) {
                        for (eng::Entity e : q) moved.insert(e);
                    }));
    app.frames(600);
    moved.clear();
    app.frames(2);
    EXPECT_TRUE(moved.count(p.visual));
    for (eng::Entity part : {p.head, p.neck, p.pupils[0], p.pupils[1]}) EXPECT_FALSE(moved.count(part)) << part.index;
}

// ---- limb poses ----

TEST(CharactersLimbs, EachStateGivesItsLimbTarget) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        PoseRecord pose;
        glm::quat target;
        float rate;
    };
    const glm::quat none(1, 0, 0, 0);
    // At t = 0 every wobble is at rest.
    const Case cases[] = {
        {"standing, arms hang just off the sides", 2, {}, rz(-0.12f), 18},
        {"punch halfway: the right arm's highest point", 3, {.punch = 0.5f}, rx(1.8f), 18},
        {"a fresh punch starts low", 3, {.punch = 1.0f}, rx(0.2f), 18},
        {"waving", 3, {.wave = 1.0f}, rz(2.5f), 18},
        {"arms up", 2, {.arms_up = 1.0f}, rz(-2.6f), 18},
        {"reaching with both arms", 2, {.arms_forward = 1.0f}, rx(1.3f) * rz(0.45f), 18},
        {"holding an umbrella up", 3, {.holds_umbrella = true}, rx(2.75f) * rz(-0.3f), 18},
        {"walking, the leg swings with the stride", 0, {.speed = 5.0f, .walk_phase = kPi / 2}, rx(0.75f), 18},
        {"the other leg swings against it", 1, {.speed = 5.0f, .walk_phase = kPi / 2}, rx(-0.75f), 18},
        {"T-pose, left arm out", 2, {.t_pose = true}, rz(-kPi / 2), 40},
        {"T-pose, right arm out", 3, {.t_pose = true}, rz(kPi / 2), 40},
        {"T-pose, legs straight", 1, {.walk_phase = 1.0f, .t_pose = true}, none, 40},
        {"a knocked-over T-pose flails instead", 2, {.ragdolled = true, .t_pose = true}, rz(-0.12f), 18},
        {"crawl stroke", 2, {.speed = 2.0f, .walk_phase = 1.0f, .swim = 1.0f}, rx(-1.2f), 14},
        {"crawl stroke, other arm half a turn on", 3, {.speed = 2.0f, .walk_phase = 1.0f, .swim = 1.0f},
         rx(-1.2f + kPi), 14},
        {"treading water: sculling", 2, {.speed = 0.8f, .swim = 1.0f}, rz(-0.95f), 14},
        {"treading water, right arm", 3, {.speed = 0.8f, .swim = 1.0f}, rz(0.95f), 14},
        {"reaching while swimming", 2, {.arms_forward = 1.0f, .swim = 1.0f}, rx(1.3f) * rz(0.45f), 18},
        {"seated leg", 0, {.sit = 1.0f}, rx(1.15f) * rz(-0.05f), 18},
        {"seated right arm", 3, {.sit = 1.0f}, rx(0.5f) * rz(0.1f), 18},
        {"seated and punching keeps the punch", 3, {.punch = 0.5f, .sit = 1.0f}, rx(1.8f), 18},
        {"performing pose 4", 2, {.pose_weight = 1.0f, .pose = 4}, rx(0.85f) * rz(0.5f), 18},
        {"a pose past the table plays pose 2", 3, {.pose_weight = 1.0f, .pose = 9}, rx(0.75f) * rz(-0.25f), 18},
        {"a pose leaves the legs alone", 1, {.pose_weight = 1.0f, .pose = 4}, none, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const characters::LimbTarget got = characters::limb_target(c.kind, c.pose, 0.0f);
        EXPECT_LT(angle_between(got.rotation, c.target), 1e-4f);
        EXPECT_EQ(got.rate, c.rate);
    }
}

TEST(CharactersLimbs, AFallenPersonFlailsWithNoSeatedPoseOrIdleLayer) {
    PoseRecord fallen{.sit = 1.0f, .pose_weight = 1.0f, .pose = 3, .ragdolled = true};
    PoseRecord plain{.ragdolled = true};
    float leg_swing = 0.0f, arm_swing = 0.0f;
    for (float t = 0.0f; t < 30.0f; t += 0.01f) {
        for (std::uint8_t kind = 0; kind < 4; ++kind)
            ASSERT_LT(angle_between(characters::limb_target(kind, fallen, t).rotation,
                                    characters::limb_target(kind, plain, t).rotation),
                      1e-6f)
                << "kind " << int(kind) << " at " << t;
        const glm::vec3 foot = characters::limb_target(0, fallen, t).rotation * glm::vec3(0, -1, 0);
        leg_swing = std::max(leg_swing, std::atan2(-foot.z, -foot.y));
        arm_swing = std::max(arm_swing, angle_between(characters::limb_target(2, fallen, t).rotation, rz(-0.12f)));
    }
    // 0.9 rad of flail at 18 rad/s; the legs swing 0.4 of it.
    EXPECT_NEAR(leg_swing, 0.36f, 2e-3f);
    EXPECT_GT(arm_swing, 0.9f);
    const float quarter = kPi / 36;  // a quarter of a period of sin(18 t)
    EXPECT_NEAR(gaze_of(characters::limb_target(0, plain, quarter).rotation).up, 0.36f, 1e-4f);
}

TEST(CharactersLimbs, IdleGesturesFollowEachPersonsOwnScheduleAndSeatedOnesOnlyLiftOrWave) {
    // Standing with the arms at rest, the first moment either arm moves.
    auto first_gesture = [](const PoseRecord& p) {
        for (float t = 0.0f; t < 200.0f; t += 0.01f)
            if (angle_between(characters::limb_target(2, p, t).rotation, rz(-0.12f)) > 1e-3f ||
                angle_between(characters::limb_target(3, p, t).rotation, rz(0.12f)) > 1e-3f)
                return t;
        return -1.0f;
    };
    // Two people side by side: their visuals' indices set their gestures apart.
    const float start_a = first_gesture(PoseRecord{.index = 40});
    const float start_b = first_gesture(PoseRecord{.index = 41});
    EXPECT_GE(start_a, 0.0f);
    EXPECT_GE(start_b, 0.0f);
    EXPECT_GT(std::abs(start_a - start_b), 0.5f);

    // Seated: only the left hand lifts (gesture 0) or the right hand waves (gesture 2), never both arms.
    for (std::uint32_t index : {0u, 7u, 40u, 41u, 996u, 123457u}) {
        SCOPED_TRACE(index);
        const PoseRecord seated{.sit = 1.0f, .index = index};
        const glm::quat left_rest = rx(0.5f) * rz(-0.1f), right_rest = rx(0.5f) * rz(0.1f);
        bool lifted = false, waved = false;
        for (float t = 0.0f; t < 300.0f; t += 0.02f) {
            const bool left = angle_between(characters::limb_target(2, seated, t).rotation, left_rest) > 0.05f;
            const bool right = angle_between(characters::limb_target(3, seated, t).rotation, right_rest) > 0.05f;
            ASSERT_FALSE(left && right) << "both arms at " << t;
            lifted = lifted || left;
            waved = waved || right;
        }
        EXPECT_TRUE(lifted);
        EXPECT_TRUE(waved);
    }
}

TEST(CharactersLimbs, AKnockedOverTPoseSnapsBackWithinATenthOfASecond) {
    eng::Transform arm;
    const PoseRecord down{.ragdolled = true, .t_pose = true};
    for (int i = 0; i < 30; ++i) characters::pose_limb(arm, 2, down, float(i) * kDt, kDt);
    EXPECT_GT(angle_between(arm.rotation, rz(-kPi / 2)), 0.5f);
    const PoseRecord up{.t_pose = true};
    for (int i = 0; i < 6; ++i) characters::pose_limb(arm, 2, up, 0.5f + float(i) * kDt, kDt);
    EXPECT_LT(angle_between(arm.rotation, rz(-kPi / 2)), 0.05f);
}

TEST(CharactersLimbs, OnlyLimbsOfAnAnimatedVisualArePosed) {
    AnimationApp app;
    const test::Person p = app.person();
    const eng::Entity stranger = app.world().spawn(eng::Transform{});
    const eng::Transform odd{{0.3f, 1.2f, 0}, rx(0.7f), {1, 2, 1}};
    const eng::Entity loose = app.world().spawn(characters::Limb{3}, odd, eng::ChildOf{stranger});
    // Hung straight from the root, not from the visual, is foreign too.
    const eng::Entity misplaced = app.world().spawn(characters::Limb{2}, odd, eng::ChildOf{p.root});
    app.character(p).punch = 1.0f;
    app.frames(10);
    for (eng::Entity e : {loose, misplaced}) {
        const eng::Transform& t = app.transform(e);
        EXPECT_EQ(t.translation, odd.translation);
        EXPECT_EQ(t.rotation, odd.rotation);
        EXPECT_EQ(t.scale, odd.scale);
    }
    EXPECT_GT(angle_between(app.transform(p.limbs[3]).rotation, glm::quat(1, 0, 0, 0)), 0.5f);
}

TEST(CharactersLimbs, ThePoseMapFindsEveryVisualAndKeepsItsStorage) {
    characters::PoseMap map;
    EXPECT_EQ(map.find(eng::Entity{1, 0}), nullptr);
    // Indices close together and one index in several generations.
    std::vector<eng::Entity> visuals;
    for (std::uint32_t i = 0; i < 300; ++i) visuals.push_back(eng::Entity{i * 3, i % 4});
    for (std::uint32_t g = 1; g < 5; ++g) visuals.push_back(eng::Entity{5, g});
    auto fill = [&] {
        for (std::size_t i = 0; i < visuals.size(); ++i)
            map.insert(visuals[i], PoseRecord{.speed = float(i)});
    };
    fill();
    ASSERT_EQ(map.size(), visuals.size());
    for (std::size_t i = 0; i < visuals.size(); ++i) {
        const PoseRecord* found = map.find(visuals[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->speed, float(i));
    }
    EXPECT_EQ(map.find(eng::Entity{1, 0}), nullptr);
    EXPECT_EQ(map.find(eng::Entity{5, 9}), nullptr);
    map.insert(visuals[5], PoseRecord{.speed = -1.0f});
    EXPECT_EQ(map.size(), visuals.size());
    EXPECT_EQ(map.find(visuals[5])->speed, -1.0f);

    const std::size_t capacity = map.capacity();
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.find(visuals[0]), nullptr);
    fill();
    EXPECT_EQ(map.capacity(), capacity);
    EXPECT_EQ(map.find(visuals.back())->speed, float(visuals.size() - 1));
}
