// The zipline: the slide's speeds and marks as a plain step, and boarding, the trolley, the
// fling at the bottom and the abandoned ride in a small app.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "characters/ragdoll.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "zipline/zipline.h"

namespace {

using zipline::Zipline;

// A cable from `start` along the unit direction `d` for `length` metres.
Zipline cable(glm::vec3 d, float length, glm::vec3 start = {0.0f, 200.0f, 0.0f}) {
    Zipline z;
    z.start = start;
    z.end = start + length * d;
    z.boarding = start - glm::vec3(0.0f, 8.6f, 0.0f);
    return z;
}

glm::vec3 sloped(float dy) { return {std::sqrt(1.0f - dy * dy), dy, 0.0f}; }

eng::GlobalTransform placed(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

struct Line {
    test::HeadlessApp app;
    eng::Entity body;

    explicit Line(eng::Duration frame = test::kFrame) : app(frame) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.insert_resource(player::PlayerState{});
        app.add_plugins(zipline::ZiplinePlugin{});
        app.collect<feedback::Stamp>().collect<common::PlaySfx>().collect<common::SpawnFx>();
        body = app.world().spawn(placed(glm::vec3(0.0f)), eng::CollisionLayers{4u, 0xF0u});
        app.world().resource_mut<player::PlayerState>()->body = body;
        app.frames(1);  // every later frame a whole one
    }
    eng::World& w() { return app.world(); }
    void stand_at(glm::vec3 p) { *w().get_mut<eng::GlobalTransform>(body) = placed(p); }
    eng::Entity add(const Zipline& z) { return w().spawn(z); }
    zipline::Riding& riding() { return *w().resource_mut<zipline::Riding>(); }
    std::size_t count(common::Sfx s) {
        const auto& all = app.collected<common::PlaySfx>();
        return std::size_t(std::count_if(all.begin(), all.end(), [&](const common::PlaySfx& p) { return p.sound == s; }));
    }
};

}  // namespace

TEST(ZiplineSlide, SpeedsSettleBetweenTheClampsWhateverTheSlope) {
    struct Case {
        const char* what;
        glm::vec3 d;
        float settles;
    };
    for (const Case& c : {Case{"gentle", sloped(-0.2f), 19.81f}, Case{"steep, held at the cap", sloped(-0.5f), 26.0f},
                          Case{"level", {1.0f, 0.0f, 0.0f}, 8.0f}, Case{"climbing", sloped(0.3f), 8.0f}}) {
        SCOPED_TRACE(c.what);
        const Zipline z = cable(c.d, 100000.0f);
        float s = 0.0f, v = zipline::kStartSpeed;
        for (int i = 0; i < 4000; ++i) {
            const zipline::Slide step = zipline::slide(z, s, v, 0.05f);
            ASSERT_FALSE(step.ends);
            EXPECT_GE(step.speed, 8.0f);
            EXPECT_LE(step.speed, 26.0f);
            s = step.distance;
            v = step.speed;
        }
        EXPECT_NEAR(v, c.settles, 0.01f);
    }
}

TEST(ZiplineSlide, TheTrolleyRunsAlongTheCableFacingDownItAndStopsShortOfTheEnd) {
    const Zipline z = cable(glm::normalize(glm::vec3(-3.0f, -1.0f, 4.0f)), 50.0f);
    const zipline::Slide first = zipline::slide(z, 0.0f, 9.0f, 0.1f);
    EXPECT_FALSE(first.mark) << "no whirr at boarding";
    EXPECT_NEAR(glm::distance(first.trolley, z.start), first.distance, 1e-3f);
    // -z of the trolley turned by yaw points down the cable, seen from above.
    const glm::vec3 forward = glm::angleAxis(first.yaw, glm::vec3(0, 1, 0)) * glm::vec3(0, 0, -1);
    EXPECT_NEAR(glm::dot(forward, glm::normalize(glm::vec3(-3.0f, 0.0f, 4.0f))), 1.0f, 1e-5f);

    // One whirr per 6 m mark passed while the ride goes on.
    float s = 0.0f, v = 9.0f, last = 0.0f;
    int marks = 0, steps = 0;
    zipline::Slide step;
    while (steps < 1000) {
        step = zipline::slide(z, s, v, 0.05f);
        ++steps;
        if (step.ends) break;
        marks += step.mark ? 1 : 0;
        last = s = step.distance;
        v = step.speed;
    }
    EXPECT_TRUE(step.ends);
    EXPECT_GE(step.distance, 48.5f);
    EXPECT_EQ(marks, int(std::floor(last / 6.0f)));

    struct Case {
        const char* what;
        float length;
        float distance;
        bool ends;
    };
    for (const Case& c : {Case{"1.5 m long", 1.5f, 0.0f, true}, Case{"1 m long", 1.0f, 0.0f, true},
                          Case{"just short of the margin", 50.0f, 48.3f, false},
                          Case{"into the margin this step", 50.0f, 48.42f, true},
                          Case{"lost", 50.0f, std::numeric_limits<float>::quiet_NaN(), true}}) {
        EXPECT_EQ(zipline::slide(cable(sloped(-0.2f), c.length), c.distance, 9.0f, 0.01f).ends, c.ends) << c.what;
    }
    // A cable with no length: straight "down" by the fallback yaw, and over at once.
    Zipline point;
    point.start = point.end = {1.0f, 2.0f, 3.0f};
    const zipline::Slide none = zipline::slide(point, 0.0f, 9.0f, 0.016f);
    EXPECT_FLOAT_EQ(none.yaw, -std::numbers::pi_v<float>);
    EXPECT_TRUE(none.ends);
}

TEST(ZiplineRide, BoardsWithinReachAfterThisFramesCountdown) {
    struct Case {
        const char* what;
        float off;
        float cooldown;  // left before the frame
        bool boards;
    };
    const float dt = 0.016f;
    for (const Case& c : {Case{"1.39 m", 1.39f, 0.0f, true}, Case{"1.41 m", 1.41f, 0.0f, false},
                          Case{"resting exactly this frame out", 0.0f, dt, true},
                          Case{"resting past this frame", 0.0f, dt + 0.001f, false}}) {
        SCOPED_TRACE(c.what);
        Line l;
        Zipline z = cable(sloped(-0.2f), 80.0f);
        z.cooldown = c.cooldown;
        l.add(z);
        l.stand_at(z.boarding + glm::vec3(c.off, 0.0f, 0.0f));
        l.app.frames(1);
        EXPECT_EQ(l.riding().ride.has_value(), c.boards);
        if (!c.boards) continue;
        EXPECT_EQ(l.w().get<eng::CollisionLayers>(l.body)->memberships, 0u) << "rides through everything";
        EXPECT_EQ(l.riding().ride->saved_layers.filters, 0xF0u);
        ASSERT_EQ(l.app.collected<feedback::Stamp>().size(), 1u);
        EXPECT_EQ(l.app.collected<feedback::Stamp>()[0].text, "WHEEEEE!");
        EXPECT_EQ(l.count(common::Sfx::Whoosh), 1u);
    }
    // Knocked over or driving, the boarding point does nothing.
    for (const bool driving : {false, true}) {
        Line l;
        const Zipline z = cable(sloped(-0.2f), 80.0f);
        l.add(z);
        l.stand_at(z.boarding);
        if (driving)
            l.w().resource_mut<player::PlayerState>()->vehicle = l.w().spawn(eng::Transform{});
        else
            l.w().insert(l.body, characters::Ragdoll{1.0f});
        l.app.frames(2);
        EXPECT_FALSE(l.riding().ride.has_value()) << (driving ? "driving" : "knocked over");
    }
}

TEST(ZiplineRide, RidesDownUnderTheTrolleyAndFlingsTheRiderOffAtTheBottom) {
    Line l;
    const Zipline z = cable(sloped(-0.2f), 40.0f);
    const eng::Entity line = l.add(z);
    l.stand_at(z.boarding);
    l.app.frames(1);
    ASSERT_TRUE(l.riding().ride);
    const eng::Entity trolley = l.riding().ride->trolley;
    const auto mesh = l.riding().trolley_mesh;
    ASSERT_TRUE(mesh);
    l.app.frames(1);
    EXPECT_EQ(l.w().get<eng::Name>(trolley)->text, "Zipline trolley");
    const glm::vec3 cart = l.w().get<eng::Transform>(trolley)->translation;
    EXPECT_LT(glm::distance(l.w().get<eng::Position>(l.body)->value, cart - glm::vec3(0.0f, 2.1f, 0.0f)), 1e-4f)
        << "hanging 2.1 m under the trolley";
    EXPECT_GT(glm::length(l.w().get<eng::LinearVelocity>(l.body)->value), 8.0f);
    int frames = 0;
    while (l.riding().ride && frames < 1000) {
        l.app.frames(1);
        ++frames;
    }
    ASSERT_FALSE(l.riding().ride);
    l.app.frames(1);
    EXPECT_FALSE(l.w().alive(trolley));
    EXPECT_EQ(l.w().get<eng::CollisionLayers>(l.body)->memberships, 4u);
    EXPECT_EQ(l.w().get<eng::CollisionLayers>(l.body)->filters, 0xF0u);
    ASSERT_NE(l.w().get<characters::Ragdoll>(l.body), nullptr) << "flung off";
    const glm::vec3 fling = l.w().get<eng::LinearVelocity>(l.body)->value;
    EXPECT_FLOAT_EQ(fling.y, 2.5f);
    EXPECT_GT(fling.x, 0.0f) << "on down the line";
    EXPECT_NEAR(l.w().get<Zipline>(line)->cooldown, 3.0f - 0.016f, 1e-4f);
    EXPECT_EQ(l.count(common::Sfx::Thud), 1u);
    const auto& fx = l.app.collected<common::SpawnFx>();
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].kind, common::FxKind::Grass);
    EXPECT_EQ(fx[0].count, 20u);
    EXPECT_GE(l.count(common::Sfx::Whoosh), 1u + 4u) << "the boarding and a whirr for each 6 m";

    // Up again, the rider waits out the rest; the next ride reuses the trolley's mesh.
    l.w().remove<characters::Ragdoll>(l.body);
    const std::size_t meshes = l.w().resource<eng::Assets<eng::Mesh>>()->len();
    l.app.frames(1);
    EXPECT_FALSE(l.riding().ride) << "resting";
    l.w().get_mut<Zipline>(line)->cooldown = 0.0f;
    l.app.frames(1);
    ASSERT_TRUE(l.riding().ride);
    EXPECT_TRUE(*l.riding().trolley_mesh == *mesh);
    EXPECT_EQ(l.w().resource<eng::Assets<eng::Mesh>>()->len(), meshes);
}

TEST(ZiplineRide, AShortCableEndsOnTheFirstStepWithTheFling) {
    Line l;
    const Zipline z = cable(sloped(-0.2f), 1.5f);
    l.add(z);
    l.stand_at(z.boarding);
    l.app.frames(1);
    ASSERT_TRUE(l.riding().ride);
    l.app.frames(1);
    EXPECT_FALSE(l.riding().ride);
    EXPECT_NE(l.w().get<characters::Ragdoll>(l.body), nullptr);
    EXPECT_EQ(l.count(common::Sfx::Thud), 1u);
}

TEST(ZiplineRide, AbandonedRidesGiveTheLayersBackAndTakeTheTrolleyAwayWithoutAFling) {
    for (const char* what : {"the zipline despawned", "another body", "in a vehicle"}) {
        SCOPED_TRACE(what);
        Line l;
        const Zipline z = cable(sloped(-0.2f), 80.0f);
        const eng::Entity line = l.add(z);
        l.stand_at(z.boarding);
        l.app.frames(3);
        ASSERT_TRUE(l.riding().ride);
        const eng::Entity trolley = l.riding().ride->trolley;
        const std::string_view w = what;
        if (w == "the zipline despawned") l.w().despawn(line);
        if (w == "another body") l.w().resource_mut<player::PlayerState>()->body = l.w().spawn(eng::Transform{});
        if (w == "in a vehicle") l.w().resource_mut<player::PlayerState>()->vehicle = l.w().spawn(eng::Transform{});
        l.app.frames(1);
        EXPECT_FALSE(l.riding().ride);
        EXPECT_FALSE(l.w().alive(trolley));
        EXPECT_EQ(l.w().get<eng::CollisionLayers>(l.body)->memberships, 4u);
        EXPECT_EQ(l.w().get<characters::Ragdoll>(l.body), nullptr);
        EXPECT_EQ(l.count(common::Sfx::Thud), 0u);
        if (l.w().alive(line)) {
            EXPECT_EQ(l.w().get<Zipline>(line)->cooldown, 0.0f) << "ready at once";
        }
    }
}
