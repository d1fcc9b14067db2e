// The fair lights: the wire's sag and its bulbs, which spans are strung between which
// attractions, the ring round the carousel, darkness, and the lights in a running app.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>

#include "cowrousel/cowrousel.h"
#include "dunk/dunk.h"
#include "engine/transform.h"
#include "fair/fair.h"
#include "fairlights/fairlights.h"
#include "fortune/fortune.h"
#include "sky/sky.h"
#include "support/app.h"

namespace {

using fairlights::Anchors;

}  // namespace

TEST(FairLightsSpan, SagsAndHangsItsBulbsBelowTheWire) {
    const glm::vec3 a{0.0f, 5.0f, 0.0f}, b{10.0f, 5.0f, 0.0f};
    const fairlights::Plan plan = fairlights::plan_lights({a, b}, std::nullopt);
    ASSERT_EQ(plan.strings, 1u) << "two anchors: one span, no wire back";
    ASSERT_EQ(plan.wires.size(), 1u);
    const std::vector<glm::vec3>& wire = plan.wires[0];
    ASSERT_EQ(wire.size(), 16u) << "15 segments";
    EXPECT_EQ(wire.front(), a);
    EXPECT_EQ(wire.back(), b);
    const glm::vec3 middle = fairlights::sag_curve(a, b, 1.2f, 2)[1];
    EXPECT_NEAR(middle.y, 5.0f - 1.2f, 1e-5f) << "1.2 m of sag in the middle";
    ASSERT_EQ(plan.bulbs.size(), 14u);
    for (std::size_t i = 0; i < plan.bulbs.size(); ++i) {
        EXPECT_NEAR(plan.bulbs[i].at.y, wire[i + 1].y - 0.08f, 1e-5f) << i;
        EXPECT_EQ(plan.bulbs[i].colour, (i + 1) % 5) << i;
    }
    EXPECT_EQ(plan.bulbs[0].colour, 1u) << "the first bulb is red";

    struct Case {
        const char* what;
        float length;
        std::uint32_t strings;
    };
    for (const Case& c : {Case{"exactly 45 m", 45.0f, 1}, Case{"45.01 m", 45.01f, 0}, Case{"1 m: two segments", 1.0f, 1}}) {
        const fairlights::Plan p = fairlights::plan_lights({glm::vec3(0.0f), glm::vec3(c.length, 0.0f, 0.0f)}, std::nullopt);
        EXPECT_EQ(p.strings, c.strings) << c.what;
        if (c.length == 1.0f) {
            EXPECT_EQ(p.wires[0].size(), 3u) << c.what;
        }
    }
}

TEST(FairLightsSpan, StringsRoundTheAnchorsInAngleOrderWithTheCarouselRing) {
    Anchors a;
    a.striker = glm::vec3(10.0f, 0.0f, 0.0f);
    a.gallery = glm::vec3(0.0f, 0.0f, 10.0f);
    a.gallery_facing = {0.0f, 0.0f, 1.0f};
    a.carousel = glm::vec3(-10.0f, 0.0f, 0.0f);
    a.tent = glm::vec3(0.0f, 0.0f, -10.0f);
    a.tank = glm::vec3(5.0f, 0.0f, -5.0f);
    const std::vector<glm::vec3> p = fairlights::anchor_points(a);
    ASSERT_EQ(p.size(), 5u);
    // Angles round the middle (1, -1.02): the tent, the tank, the striker, the gallery, the carousel.
    EXPECT_EQ(p[0], glm::vec3(0.0f, 4.35f, -10.0f));
    EXPECT_EQ(p[1], glm::vec3(5.0f, 3.0f, -5.0f));
    EXPECT_EQ(p[2], glm::vec3(10.0f, 6.9f, 0.0f));
    EXPECT_EQ(p[3], glm::vec3(0.0f, 3.95f, 9.9f));
    EXPECT_EQ(p[4], glm::vec3(-10.0f, 5.4f, 0.0f));
    const fairlights::Plan plan = fairlights::plan_lights(p, a.carousel);
    EXPECT_EQ(plan.strings, 5u) << "five spans round the fairground";
    std::size_t strung = 0;
    for (const auto& w : plan.wires) strung += w.size() - 2;
    ASSERT_EQ(plan.bulbs.size(), strung + 32);
    const fairlights::Bulb& first = plan.bulbs[strung];
    EXPECT_EQ(first.colour, 0u) << "the ring starts warm white";
    EXPECT_NEAR(first.at.x, -10.0f + 5.55f, 1e-5f);
    EXPECT_NEAR(first.at.y, 3.7f, 1e-5f);
    EXPECT_EQ(plan.bulbs.back().colour, 31u % 5);

    Anchors one;
    one.carousel = glm::vec3(0.0f);
    EXPECT_EQ(fairlights::anchor_points(one).size(), 1u);
}

TEST(FairLightsDark, ShowsAtNightOrInThickWeather) {
    struct Case {
        const char* what;
        float tau, fog;
        bool lit;
    };
    for (const Case& c : {Case{"noon, clear", 0.5f, 0.0f, false}, Case{"midnight", 0.0f, 0.0f, true},
                          Case{"0.95", 0.95f, 0.0f, true}, Case{"morning", 0.34f, 0.0f, false},
                          Case{"noon, dimming 0.5", 0.5f, 0.5f, true}, Case{"noon, NaN dimming", 0.5f, std::nanf(""), false},
                          Case{"night, NaN dimming", 0.0f, std::nanf(""), true}})
        EXPECT_EQ(fairlights::darkness(c.tau, c.fog) > 0.3f, c.lit) << c.what;
    EXPECT_NEAR(fairlights::darkness(0.5f, 0.5f), 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(fairlights::darkness(0.0f, 0.0f), 1.0f);
    for (std::size_t j = 0; j < 5; ++j)
        for (double t = 0.0; t < 3.0; t += 0.1) {
            EXPECT_GE(fairlights::pulse(j, t), 10.0f);
            EXPECT_LE(fairlights::pulse(j, t), 16.0f);
        }
}

// The plugin in an app: strung at 11 s, at most eleven draw entities, hidden by day.
TEST(FairLightsApp, StringsOnceAndLightsOnlyAfterDark) {
    test::HeadlessApp app(std::chrono::milliseconds(250));
    app.in_state(common::AppState::Playing);
    app.add_plugins(eng::TransformPlugin{});
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    fair::Fair f;
    f.striker_position = glm::vec3(0.0f);
    f.gallery_position = glm::vec3(8.0f, 0.0f, 0.0f);
    app.insert_resource(f);
    cowrousel::Cowrousel c;
    c.position = glm::vec3(4.0f, 0.0f, 15.0f);
    app.insert_resource(c);
    fortune::Fortune t;
    t.tent = glm::vec3(-6.0f, 0.0f, 8.0f);
    app.insert_resource(t);
    app.insert_resource(dunk::Dunk{});
    sky::TimeOfDay clock;
    clock.time = 0.5f;
    app.insert_resource(clock);
    app.insert_resource(sky::Weather{});
    app.add_plugins(fairlights::FairLightsPlugin{});
    app.frames(43);
    EXPECT_FALSE(app.world().resource<fairlights::FairLights>()->spawned) << "10.75 s";
    app.frames(2);
    const fairlights::FairLights& l = *app.world().resource<fairlights::FairLights>();
    ASSERT_TRUE(l.spawned);
    EXPECT_EQ(l.entities.size(), 10u) << "every colour in use: a glow and a halo each";
    EXPECT_GT(l.bulbs, 32u);
    EXPECT_EQ(l.glow_materials.size(), 5u);
    EXPECT_FALSE(l.lit);
    for (const eng::Entity e : l.entities)
        EXPECT_EQ(app.world().get<eng::Visibility>(e)->mode, eng::Visibility::Hidden) << "noon";
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.95f;
    app.frames(1);
    EXPECT_TRUE(app.world().resource<fairlights::FairLights>()->lit);
    for (const eng::Entity e : app.world().resource<fairlights::FairLights>()->entities)
        EXPECT_EQ(app.world().get<eng::Visibility>(e)->mode, eng::Visibility::Inherited);
    const auto* glow = app.world().resource<eng::Assets<eng::StandardMaterial>>()->get(l.glow_materials[1]);
    ASSERT_NE(glow, nullptr);
    EXPECT_GE(glow->emissive.r, 10.0f * fairlights::PALETTE[1].r - 1e-4f) << "pulsing between 10 and 16";
    EXPECT_LE(glow->emissive.r, 16.0f * fairlights::PALETTE[1].r + 1e-4f);
}
