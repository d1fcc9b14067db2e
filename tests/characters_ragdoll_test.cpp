// Knocking people over and standing them up again, on the rule and on real physics.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

#include "characters/animation.h"
#include "characters/ragdoll.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "support/app.h"
#include "support/person.h"

namespace {

constexpr eng::Duration kStep{15'625'000};  // one physics step a frame
constexpr float kStepSecs = 1.0f / 64.0f;

// How far a body is turned from standing straight, facing as it was spawned.
float turn_of(glm::quat q) { return 2.0f * std::atan2(glm::length(glm::vec3(q.x, q.y, q.z)), std::abs(q.w)); }

// People on a flat floor, with the game's physics set-up: moved transforms reach the bodies
// through the game's own copy, and the characters' systems run every frame.
struct RagdollWorld : test::HeadlessApp {
    RagdollWorld() : HeadlessApp(kStep) {
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        add_systems(eng::PostUpdate, eng::systems<entry::mark_bodies_for_interpolation>());
        init_resource<characters::CharacterMods>();
        add_systems(eng::Update, eng::systems<characters::animate_characters, characters::jiggle_pupils,
                                              characters::recover_ragdolls>()
                                     .chain());
        world().spawn(eng::Collider::cuboid(60, 2, 60), eng::RigidBody::Static, eng::Transform::from_xyz(0, -1, 0));
    }
    test::Person person(glm::vec3 at = {0, 0.83f, 0}, float yaw = 0.0f) { return test::spawn_person(world(), at, yaw); }
    void push(eng::Entity e, glm::vec3 velocity, float duration) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        characters::push_ragdoll(commands, e, velocity, duration);
        queue.apply(world());
    }
    template <typename T>
    const T& get(eng::Entity e) {
        return *world().get<T>(e);
    }
    bool down(eng::Entity e) { return world().has<characters::Ragdoll>(e); }
};

}  // namespace

TEST(CharactersRagdoll, APushTipsTheBodyTheWayItGoesAndSpinsIt) {
    RagdollWorld app;
    const test::Person p = app.person();
    app.frames(10);
    app.push(p.root, {5, 2, 0}, 1.5f);
    EXPECT_EQ(app.get<characters::Ragdoll>(p.root).timer, 1.5f);
    EXPECT_EQ(app.get<eng::LinearVelocity>(p.root).value, glm::vec3(5, 2, 0));
    EXPECT_EQ(app.get<eng::AngularVelocity>(p.root).value, glm::vec3(0, 3, -3));
    EXPECT_EQ(app.get<eng::LockedAxes>(p.root), eng::LockedAxes::all_unlocked());
    EXPECT_EQ(app.get<eng::Friction>(p.root).coefficient, 0.6f);
    EXPECT_EQ(app.get<eng::Friction>(p.root).combine, eng::CombineRule::Average);

    app.frames(20);
    // Pushed along +X it falls over toward +X, its head ahead of its feet.
    const glm::vec3 up = app.get<eng::Rotation>(p.root).value * glm::vec3(0, 1, 0);
    EXPECT_GT(up.x, 0.3f);
    EXPECT_GT(app.get<eng::Position>(p.root).value.x, 1.0f);
    EXPECT_TRUE(app.down(p.root));

    // Pushed again while down, it starts afresh.
    app.push(p.root, {0, 0, -4}, 2.0f);
    EXPECT_EQ(app.get<characters::Ragdoll>(p.root).timer, 2.0f);
    EXPECT_EQ(app.get<eng::AngularVelocity>(p.root).value, glm::vec3(-2.4f, 3, 0));
}

TEST(CharactersRagdoll, TheTimerRunsOutThenTheBodySlowsAndGetsUpOnceTheSpinSlows) {
    struct Case {
        const char* name;
        float timer;
        float spin;
        bool slows, gets_up;
    };
    const Case cases[] = {
        {"time left", 0.5f, 0.0f, false, false},
        {"time just out, barely spinning", 0.01f, 2.9f, true, true},
        {"time out, spinning at 3 rad/s", 0.0f, 3.0f, true, false},
        {"spinning fast, not yet 4 s past", -3.98f, 10.0f, true, false},
        {"spinning fast, 4 s past", -3.99f, 10.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        characters::Ragdoll r{c.timer};
        glm::vec3 v(2, 0, 0);
        const bool up = characters::tick_ragdoll(r, v, glm::vec3(0, c.spin, 0), 0.016f);
        EXPECT_EQ(up, c.gets_up);
        EXPECT_NEAR(r.timer, c.timer - 0.016f, 1e-6f);
        EXPECT_NEAR(v.x, c.slows ? 2.0f / 1.064f : 2.0f, 1e-6f);
    }
}

TEST(CharactersRagdoll, AFallenBodyStandsUpUprightHigherAndAtRestFacingAsBefore) {
    RagdollWorld app;
    const test::Person p = app.person({0, 0.83f, 0}, 0.7f);
    app.frames(30);
    app.push(p.root, {3, 1, 0}, 1.0f);
    app.world().get_mut<characters::Character>(p.root)->target_yaw = 2.0f;
    int frames = 0;
    glm::vec3 lying{};
    float lowest_timer = 1.0f;
    while (app.down(p.root) && frames < 64 * 10) {
        lying = app.get<eng::Position>(p.root).value;
        lowest_timer = app.get<characters::Ragdoll>(p.root).timer;
        app.update();
        ++frames;
        // While down it keeps its facing and looks straight ahead.
        EXPECT_EQ(app.get<characters::Character>(p.root).yaw, 0.7f);
    }
    ASSERT_FALSE(app.down(p.root)) << "still down after 10 s";
    EXPECT_LE(lowest_timer, kStepSecs);
    EXPECT_GE(lowest_timer, -4.0f);
    // The standing settings are back at once, and the body is set upright at rest.
    EXPECT_EQ(app.get<eng::LockedAxes>(p.root), eng::LockedAxes::rotation_locked());
    EXPECT_EQ(app.get<eng::Friction>(p.root).coefficient, 0.0f);
    EXPECT_EQ(app.get<eng::Friction>(p.root).combine, eng::CombineRule::Min);
    EXPECT_EQ(app.get<eng::Rotation>(p.root).value, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(app.get<eng::LinearVelocity>(p.root).value, glm::vec3(0));
    EXPECT_EQ(app.get<eng::Transform>(p.root).rotation, glm::quat(1, 0, 0, 0));

    // The body itself rises with its transform at the next step.
    app.update();
    EXPECT_GT(app.get<eng::Position>(p.root).value.y, lying.y + 0.35f);
    EXPECT_LT(turn_of(app.get<eng::Rotation>(p.root).value), 1e-3f);

    // And it stays standing: upright, unturned and still on its feet; only the visual turns
    // now, toward its new facing.
    app.frames(64);
    const glm::vec3 at = app.get<eng::Position>(p.root).value;
    EXPECT_LT(turn_of(app.get<eng::Rotation>(p.root).value), 1e-3f);
    EXPECT_LT(glm::length(app.get<eng::LinearVelocity>(p.root).value), 0.05f);
    EXPECT_NEAR(at.y, 0.83f, 0.03f);
    EXPECT_NEAR(app.get<characters::Character>(p.root).yaw, 2.0f, 1e-3f);
}

TEST(CharactersRagdoll, ABodyKeptSpinningStaysDownUntilFourSecondsPastItsTime) {
    RagdollWorld app;
    const test::Person p = app.person();
    app.frames(30);
    app.push(p.root, {0, 0, 2}, 0.5f);
    float last_timer = 0.5f;
    int frames = 0;
    while (app.down(p.root) && frames < 64 * 10) {
        last_timer = app.get<characters::Ragdoll>(p.root).timer;
        app.world().get_mut<eng::AngularVelocity>(p.root)->value = {0, 5, 0};
        app.update();
        ++frames;
    }
    ASSERT_FALSE(app.down(p.root));
    // The frame that took the timer below -4 stood it up, not one earlier.
    EXPECT_GE(last_timer, -4.0f);
    EXPECT_LT(last_timer - kStepSecs, -4.0f);
    EXPECT_EQ(frames, static_cast<int>(std::floor(4.5f / kStepSecs)) + 1);

    app.frames(64);
    EXPECT_LT(turn_of(app.get<eng::Rotation>(p.root).value), 1e-3f);
    EXPECT_NEAR(app.get<eng::Position>(p.root).value.y, 0.83f, 0.03f);
}
