// The landmarks in play: turning parts, the big wheel, the night lights, the sightseeing
// reward and the names of the planned places.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/app.h"

namespace {

using landmarks::LandmarkKind;
using landmarks::LandmarkSite;

constexpr float kDt = 0.016f;

LandmarkSite site_at(LandmarkKind kind, glm::vec3 at) {
    LandmarkSite s;
    s.kind = kind;
    s.position = at;
    return s;
}

float angle_between(glm::quat a, glm::quat b) {
    return 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b))));
}

}  // namespace

TEST(LandmarksSystems, PartsTurnAboutTheirOwnAxesAndAZeroSpinIsLeftAlone) {
    test::HeadlessApp app;
    app.add_systems(eng::Update, eng::systems<landmarks::spin_parts>());
    const glm::quat tilted = glm::angleAxis(0.9f, glm::normalize(glm::vec3(1, 0, 1)));
    const eng::Entity rotor = app.world().spawn(landmarks::Spin{{0, 0, 0.55f}}, eng::Transform{{1, 2, 3}, tilted});
    const eng::Entity still = app.world().spawn(landmarks::Spin{{0, 0, 0}}, eng::Transform{{0, 0, 0}, tilted});
    app.frames(1);
    const eng::Tick quiet = app.world().change_tick();
    app.frames(10);

    const glm::quat want = tilted * glm::angleAxis(0.55f * 11.0f * kDt, glm::vec3(0, 0, 1));
    EXPECT_NEAR(angle_between(app.world().get<eng::Transform>(rotor)->rotation, want), 0.0f, 1e-4f)
        << "the step goes on the right: about the rotor's own axis";
    EXPECT_EQ(app.world().get<eng::Transform>(rotor)->translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(app.world().get<eng::Transform>(still)->rotation, tilted);
    std::size_t changed = 0;
    app.world().query<eng::Entity, eng::Changed<eng::Transform>>(quiet).each([&](eng::Entity e) {
        EXPECT_NE(e, still);
        ++changed;
    });
    EXPECT_EQ(changed, 1u);
}

TEST(LandmarksSystems, TheWheelCarriesItsGondolasAndTwoWheelsStandStill) {
    test::HeadlessApp app;
    app.add_systems(eng::Update, eng::systems<landmarks::turn_big_wheel>());
    const eng::Entity wheel = app.world().spawn(landmarks::Wheel{0.0f}, eng::Transform::from_xyz(0, 14.5f, 0));
    std::vector<eng::Entity> gondolas;
    for (const float g : {0.0f, 1.5707964f, 3.0f})
        gondolas.push_back(app.world().spawn(landmarks::Gondola{g}, eng::Transform::from_xyz(0, 0, 0)));
    app.frames(50);

    const float angle = app.world().get<landmarks::Wheel>(wheel)->angle;
    EXPECT_NEAR(angle, 0.1f * 50.0f * kDt, 1e-5f);
    EXPECT_NEAR(angle_between(app.world().get<eng::Transform>(wheel)->rotation,
                              glm::angleAxis(angle, glm::vec3(0, 0, 1))),
                0.0f, 1e-5f);
    const double t = app.world().resource<eng::Time>()->elapsed_secs_f64();
    for (const eng::Entity e : gondolas) {
        const float g = app.world().get<landmarks::Gondola>(e)->angle;
        const eng::Transform& at = *app.world().get<eng::Transform>(e);
        EXPECT_NEAR(at.translation.x, 11.0f * std::cos(g + angle), 1e-4f);
        EXPECT_NEAR(at.translation.y, 11.0f * std::sin(g + angle) + 14.5f, 1e-4f);
        EXPECT_EQ(at.translation.z, 0.0f);
        const float sway = 0.05f * float(std::sin(3.0 * g + 1.1 * t));
        EXPECT_NEAR(angle_between(at.rotation, glm::angleAxis(sway, glm::vec3(0, 0, 1))), 0.0f, 1e-4f)
            << "upright, swaying";
    }

    // A second wheel: no one knows which the gondolas hang on, so nothing moves.
    app.world().spawn(landmarks::Wheel{0.0f}, eng::Transform{});
    const glm::vec3 hung = app.world().get<eng::Transform>(gondolas[0])->translation;
    app.frames(20);
    EXPECT_EQ(app.world().get<landmarks::Wheel>(wheel)->angle, angle);
    EXPECT_EQ(app.world().get<eng::Transform>(gondolas[0])->translation, hung);
}

TEST(LandmarksSystems, TheNightWeightFollowsTheSunAndTheFog) {
    struct Case { float time, fog, weight; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{0.5f, 0.0f, 0.0f}, Case{0.0f, 0.0f, 1.0f}, Case{0.5f, 0.5f, 0.45f},
                         Case{0.5f, nan, 0.0f}, Case{0.0f, nan, 1.0f}, Case{0.95f, 0.0f, 1.0f}}) {
        EXPECT_NEAR(landmarks::night_weight(c.time, c.fog), c.weight, 1e-5f) << c.time << " " << c.fog;
    }
    // Dusk comes in between.
    const float dusk = landmarks::night_weight(0.79f, 0.0f);
    EXPECT_GT(dusk, 0.0f);
    EXPECT_LT(dusk, 1.0f);

    // At exactly 0.05 nothing blinks; just above it the bulbs chase and the warning flashes.
    struct Blink { float weight; double t; bool phase, flash; };
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    for (const Blink b : {Blink{0.05f, 0.1, false, false}, Blink{0.0501f, 0.1, true, true},
                          Blink{0.5f, 0.6, false, false}, Blink{0.5f, 1.7, false, true},
                          Blink{0.5f, 1.0e6 + 0.1, true, true}, Blink{0.5f, dnan, true, false}}) {
        const landmarks::LightState s = landmarks::light_state(b.weight, b.t);
        EXPECT_EQ(s.phase, b.phase) << b.weight << " at " << b.t;
        EXPECT_EQ(s.flash, b.flash) << b.weight << " at " << b.t;
    }
    EXPECT_EQ(landmarks::light_state(0.999f, 0.0).level, 49);
    EXPECT_EQ(landmarks::light_state(nan, 0.0).level, 0);
}

class LandmarksLights : public ::testing::Test {
protected:
    test::HeadlessApp app;
    landmarks::LandmarkMaterials glows;
    eng::Entity beam{}, lantern{};

    void SetUp() override {
        app.init_resource<eng::Assets<eng::StandardMaterial>>().init_resource<sky::TimeOfDay>().init_resource<sky::Weather>();
        app.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
        auto& materials = *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>();
        glows = {landmarks::glow_material(materials, {0.4f, 0.35f, 0.2f, 1}), materials.add(eng::StandardMaterial{}),
                 landmarks::glow_material(materials, {0.3f, 0.25f, 0.15f, 1}),
                 landmarks::glow_material(materials, {0.3f, 0.25f, 0.15f, 1}),
                 landmarks::glow_material(materials, {0.3f, 0.02f, 0.01f, 1})};
        app.insert_resource(glows);
        beam = app.world().spawn(landmarks::Beam{}, eng::Visibility{eng::Visibility::Hidden});
        eng::PointLight dark;
        dark.intensity = 0.0f;
        lantern = app.world().spawn(landmarks::LanternLight{}, dark);
        app.add_systems(eng::Update, eng::systems<landmarks::light_landmarks>());
        materials.drain_events();
    }
    eng::Assets<eng::StandardMaterial>& materials() {
        return *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>();
    }
    glm::vec4 emissive(const eng::Handle<eng::StandardMaterial>& h) { return materials().get(h)->emissive; }
};

TEST_F(LandmarksLights, AtNoonEverythingIsDimAndNothingIsRewrittenUntilTheLightChanges) {
    app.frames(1);
    EXPECT_EQ(app.world().get<eng::Visibility>(beam)->mode, eng::Visibility::Hidden);
    EXPECT_EQ(app.world().get<eng::PointLight>(lantern)->intensity, 0.0f);
    for (const auto* h : {&glows.wheel_lights_a, &glows.wheel_lights_b}) {
        const glm::vec4 e = emissive(*h);
        EXPECT_NEAR(e.r, 0.35f, 1e-6f);
        EXPECT_NEAR(e.g, 0.28f, 1e-6f);
        EXPECT_NEAR(e.b, 0.15f, 1e-6f);
    }
    EXPECT_EQ(emissive(glows.warning_light), glm::vec4(0.3f, 0.02f, 0.01f, 1.0f));
    EXPECT_NEAR(emissive(glows.lamp).r, 0.6f, 1e-6f);
    EXPECT_EQ(materials().drain_events().changed.size(), 5u) << "the first frame applies";

    // Noon goes on: no frame writes a material, the beam or the lantern again.
    const eng::Tick quiet = app.world().change_tick();
    app.frames(30);
    EXPECT_TRUE(materials().drain_events().changed.empty());
    const std::size_t beams_written = app.world().query<eng::Entity, eng::Changed<eng::Visibility>>(quiet).count();
    const std::size_t lanterns_written = app.world().query<eng::Entity, eng::Changed<eng::PointLight>>(quiet).count();
    EXPECT_EQ(beams_written, 0u);
    EXPECT_EQ(lanterns_written, 0u);
}

TEST_F(LandmarksLights, FogInDaylightBringsTheLightsOn) {
    app.world().resource_mut<sky::Weather>()->fog = 0.5f;
    app.frames(1);
    EXPECT_EQ(app.world().get<eng::Visibility>(beam)->mode, eng::Visibility::Inherited);
    EXPECT_NEAR(app.world().get<eng::PointLight>(lantern)->intensity, 3'000'000.0f * 0.45f, 1.0f);
    EXPECT_NEAR(materials().get(glows.beam)->base_color.r, 0.13f * 0.45f, 1e-6f);
    EXPECT_NEAR(emissive(glows.lamp).g, (0.9f * 0.45f + 0.1f) * 5.0f, 1e-5f);

    // The two sets of bulbs take turns being bright, every half second.
    const glm::vec4 bright{9.0f, 6.5f, 3.0f, 1.0f};
    int a_bright = 0, b_bright = 0, flashes = 0;
    for (int frame = 0; frame < 200; ++frame) {
        app.frames(1);
        const bool a = emissive(glows.wheel_lights_a) == bright, b = emissive(glows.wheel_lights_b) == bright;
        EXPECT_NE(a, b) << "one set at a time, frame " << frame;
        a_bright += a;
        b_bright += b;
        flashes += emissive(glows.warning_light).r == 14.0f;
    }
    EXPECT_GT(a_bright, 50);
    EXPECT_GT(b_bright, 50);
    // A quarter second of every 1.6 s: about 31 of 200 frames.
    EXPECT_GT(flashes, 20);
    EXPECT_LT(flashes, 45);
}

class LandmarksSightseeing : public ::testing::Test {
protected:
    test::HeadlessApp app;
    eng::Entity body{};

    void SetUp() override {
        app.with_shared_messages();
        app.add_message<feedback::Stamp>().add_message<economy::Earn>();
        app.init_resource<economy::Stats>().init_resource<landmarks::LandmarkSites>();
        app.collect<feedback::Stamp>().collect<economy::Earn>().collect<common::Notify>().collect<common::SpawnFx>();
        body = app.world().spawn(eng::Transform{}, eng::GlobalTransform{});
        player::PlayerState state;
        state.body = body;
        app.insert_resource(state);
        app.add_systems(eng::Update, eng::systems<landmarks::count_sightseeing>());
    }
    void stand_at(glm::vec3 p) {
        app.world().get_mut<eng::GlobalTransform>(body)->m = glm::translate(glm::mat4(1.0f), p);
    }
    void list(std::vector<LandmarkSite> sites) {
        app.world().resource_mut<landmarks::LandmarkSites>()->sites = std::move(sites);
    }
};

TEST_F(LandmarksSightseeing, ALandmarkReachedPaysOnce) {
    list({site_at(LandmarkKind::Billboard, {0, 0, 0}), site_at(LandmarkKind::Windmill, {100, 5, 0})});
    stand_at({61.0f, 30.0f, 0.0f});  // 39 m away across the ground, well above it
    app.frames(1);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "SIGHTSEEING 1/5");
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].color, glm::vec4(0.38f, 0.82f, 1.0f, 1.0f));
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    const economy::Earn& paid = app.collected<economy::Earn>()[0];
    EXPECT_EQ(paid.reason, "SIGHTSEEING");
    EXPECT_EQ(paid.amount, 250);
    EXPECT_FALSE(paid.chaos);
    EXPECT_EQ(*paid.at, glm::vec3(61.0f, 30.0f, 0.0f));
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text, "The Old Windmill (still grinding)");
    EXPECT_EQ(app.collected<common::Notify>()[0].kind, 0);
    ASSERT_EQ(app.collected<common::SpawnFx>().size(), 1u);
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].at, glm::vec3(61.0f, 32.0f, 0.0f));
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].kind, common::FxKind::Confetti);
    EXPECT_EQ(app.world().resource<economy::Stats>()->sights, 1u << 2);

    // Standing there a while longer pays nothing more.
    app.frames(120);
    EXPECT_EQ(app.collected<economy::Earn>().size(), 1u);
}

TEST_F(LandmarksSightseeing, TwoKindsCountInOneCheckAndFarOnesDoNot) {
    list({site_at(LandmarkKind::Lighthouse, {10, 0, 0}), site_at(LandmarkKind::Donut, {-10, 0, 5}),
          site_at(LandmarkKind::Turbine, {40.5f, 0, 0})});
    app.world().resource_mut<economy::Stats>()->sights = 1u << 3;  // the wheel, seen in an earlier session
    stand_at({0.0f, 0.0f, 0.0f});
    app.frames(1);
    const auto& stamps = app.collected<feedback::Stamp>();
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0].text, "SIGHTSEEING 2/5");
    EXPECT_EQ(stamps[1].text, "SIGHTSEEING 3/5");
    EXPECT_EQ(app.collected<common::Notify>()[0].text, "The Lighthouse of Mild Concern");
    EXPECT_EQ(app.collected<common::Notify>()[1].text, "The Giant Donut (not edible)");
    EXPECT_EQ(app.world().resource<economy::Stats>()->sights, (1u << 0) | (1u << 3) | (1u << 4));

    // The check runs twice a second: stepping up to the turbine counts within half a second.
    stand_at({2.0f, 0.0f, 0.0f});
    app.frames(20);
    EXPECT_EQ(app.collected<feedback::Stamp>().size(), 2u);
    app.frames(20);
    EXPECT_EQ(app.collected<feedback::Stamp>().size(), 3u);
}

TEST(LandmarksNames, EveryPlannedPlaceGetsAName) {
    LandmarkSite stray = site_at(LandmarkKind::Lighthouse, {0, 0, 0});
    stray.kind = static_cast<LandmarkKind>(77);
    const auto names = landmarks::landmark_names({site_at(LandmarkKind::Lighthouse, {1, 2, 3}),
                                                  site_at(LandmarkKind::Billboard, {4, 5, 6}), stray,
                                                  site_at(LandmarkKind::ZiplineBottom, {7, 8, 9})});
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].name, "The Lighthouse of Mild Concern");
    EXPECT_EQ(names[0].x, 1.0f);
    EXPECT_EQ(names[0].z, 3.0f);
    EXPECT_EQ(names[1].name, "the Billboard");
    EXPECT_EQ(names[2].name, "the ZiplineBottom");
    EXPECT_TRUE(landmarks::landmark_names({}).empty());
}
