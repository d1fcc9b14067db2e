#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "common/common.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "police_state/police_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "umbrellas/umbrellas.h"

namespace {

using namespace std::chrono_literals;

TEST(Umbrellas, OwnershipAndColoursFollowTheEntityIndex) {
    std::size_t owners = 0;
    for (std::uint32_t n = 0; n < 10'000; ++n) {
        const bool owns = umbrellas::owns_umbrella(n);
        ASSERT_EQ(owns, mix32(n ^ 0x0B1077A5u) % 10 <= 6) << n;
        ASSERT_EQ(umbrellas::palette_of(n), mix32(n ^ 0x51u) % 8) << n;
        if (owns) ++owners;
    }
    EXPECT_NEAR(double(owners) / 10'000.0, 0.7, 0.02);
}

TEST(Umbrellas, PanelsRepeatTheirPalette) {
    struct Case {
        std::size_t palette;
        std::size_t colours;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{3, 6}, Case{5, 1}}) {
        SCOPED_TRACE(c.palette);
        const std::vector<glm::vec4> colours = umbrellas::palette(c.palette);
        ASSERT_EQ(colours.size(), c.colours);
        const eng::Mesh mesh = umbrellas::umbrella_mesh(colours);
        // Each panel: outside triangle (3) and quad (4), then the same inside: 14 vertices.
        for (std::size_t i = 0; i < 8; ++i) {
            const glm::vec4 outside = colours[i % colours.size()];
            EXPECT_EQ(mesh.colors[14 * i], outside) << "panel " << i;
            EXPECT_EQ(mesh.colors[14 * i + 7], glm::vec4(glm::vec3(outside) * 0.5f, 1.0f)) << "panel " << i;
        }
    }
}

// Pedestrians with a right arm round a camera at the origin, the rain set by the test.
struct RainApp : test::HeadlessApp {
    RainApp() : test::HeadlessApp(200ms) {
        in_state(common::AppState::Playing);
        init_resource<sky::Weather>().init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        props::PropAssets shared;
        shared.prop_material = world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add({});
        insert_resource(std::move(shared));
        world().spawn(common::MainCamera{}, eng::GlobalTransform{});
        add_systems(eng::Update, eng::systems<umbrellas::hand_out_umbrellas>());
    }
    // A pedestrian at `at`, with an arm unless told otherwise; one that owns an umbrella unless `owner` is false.
    eng::Entity walker(glm::vec3 at, bool owner = true, bool arm = true) {
        for (;;) {
            const eng::Entity visual = world().spawn(eng::Transform{});
            if (arm) {
                world().spawn(characters::Limb{2}, eng::ChildOf{visual});
                world().spawn(characters::Limb{3}, eng::ChildOf{visual});
            }
            characters::Character c;
            c.visual = visual;
            const eng::Entity e = world().spawn(npc::Pedestrian{}, c,
                                                eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
            if (umbrellas::owns_umbrella(e.index) == owner) return e;
            world().despawn(e);
        }
    }
    void rain(float r) { world().resource_mut<sky::Weather>()->rain = r; }
    bool holds(eng::Entity e) {
        const bool held = world().get<umbrellas::HoldingUmbrella>(e) != nullptr;
        EXPECT_EQ(world().get<characters::Character>(e)->holds_umbrella, held);
        return held;
    }
    std::size_t holders() {
        return world().query<const umbrellas::HoldingUmbrella&>().count();
    }
    std::size_t umbrellas() { return world().query<const umbrellas::Umbrella&>().count(); }
};

TEST(Umbrellas, TheRainOpensThemAboveThirtyFiveAndPutsThemAwayBelowTwenty) {
    struct Case {
        float rain;
        bool holds_after;
    };
    // Starting with one held: only below 0.2 away, above 0.35 out, between nothing changes.
    for (const bool held : {false, true}) {
        for (const Case& c : {Case{0.36f, true}, Case{0.35f, held}, Case{0.2f, held}, Case{0.19f, false}}) {
            SCOPED_TRACE(testing::Message() << "rain " << c.rain << (held ? ", held" : ", not held"));
            RainApp app;
            const eng::Entity w = app.walker({5, 0, 5});
            if (held) {
                app.rain(1.0f);
                app.frames(1);
                ASSERT_TRUE(app.holds(w));
            }
            app.rain(c.rain);
            app.frames(5);  // two more runs
            EXPECT_EQ(app.holds(w), c.holds_after);
            EXPECT_EQ(app.umbrellas(), c.holds_after ? 1u : 0u);
        }
    }
}

TEST(Umbrellas, OnlyOwnersWithinReachWithAnArmAndNoBadgeOrFightGetOne) {
    RainApp app;
    const eng::Entity at_edge = app.walker({110, 0, 0});
    const eng::Entity beyond = app.walker({110.01f, 0, 0});
    const eng::Entity no_umbrella = app.walker({1, 0, 0}, false);
    const eng::Entity no_arm = app.walker({1, 0, 0}, true, false);
    const eng::Entity officer = app.walker({1, 0, 0});
    app.world().insert(officer, police::Officer{});
    const eng::Entity brawler = app.walker({1, 0, 0});
    app.world().insert(brawler, brawl::Brawler{});
    app.rain(1.0f);
    app.frames(10);
    EXPECT_TRUE(app.holds(at_edge));
    EXPECT_FALSE(app.holds(beyond));
    EXPECT_FALSE(app.holds(no_umbrella));
    EXPECT_FALSE(app.holds(no_arm));
    EXPECT_FALSE(app.world().get<umbrellas::HoldingUmbrella>(officer));
    EXPECT_FALSE(app.world().get<umbrellas::HoldingUmbrella>(brawler));
    // Hung from the right arm, upside down, in the owner's colours.
    const eng::Entity u = app.world().get<umbrellas::HoldingUmbrella>(at_edge)->umbrella;
    const eng::Entity arm = app.world().get<eng::ChildOf>(u)->parent;
    EXPECT_EQ(app.world().get<characters::Limb>(arm)->kind, 3);
    EXPECT_EQ(app.world().get<eng::Transform>(u)->translation, glm::vec3(0, -0.6f, 0));
    EXPECT_NEAR(glm::distance(app.world().get<eng::Transform>(u)->rotation * glm::vec3(0, 1, 0), glm::vec3(0, -1, 0)),
                0.0f, 1e-6f);
    // Every owner of one palette shares one mesh.
    const eng::Mesh* mesh =
        app.world().resource<eng::Assets<eng::Mesh>>()->get(app.world().get<eng::Mesh3d>(u)->mesh);
    ASSERT_NE(mesh, nullptr);
    const std::vector<glm::vec4> colours = umbrellas::palette(umbrellas::palette_of(at_edge.index));
    EXPECT_EQ(mesh->colors[0], colours[0]);
}

TEST(Umbrellas, EightAtATimeOutAndTenAtATimeAway) {
    RainApp app;
    for (int i = 0; i < 30; ++i) app.walker({float(i), 0, 0});
    app.rain(1.0f);
    app.frames(1);
    EXPECT_EQ(app.holders(), 8u);
    app.frames(2);
    EXPECT_EQ(app.holders(), 16u);
    app.frames(4);
    EXPECT_EQ(app.holders(), 30u);
    app.rain(0.0f);
    // Runs every 0.4 s: three of them clear thirty holders, the last 0.8 s after the first.
    std::vector<std::size_t> left;
    for (int i = 0; i < 8; ++i) {
        app.frames(1);
        left.push_back(app.holders());
    }
    EXPECT_EQ(left, (std::vector<std::size_t>{30, 20, 20, 10, 10, 0, 0, 0}));
    EXPECT_EQ(app.umbrellas(), 0u);
}

}  // namespace
