// The paraglider: when Space opens it, what a landing counts and pays, the flight model, the
// stand's spot and the purchase, and the chip.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "fires/fires.h"
#include "glider/systems.h"
#include "props/props.h"
#include "say/say.h"
#include "sky/sky.h"
#include "support/prop_assets.h"
#include "vehicle_toys/vehicle_toys.h"
#include "wind/wind.h"
#include "support/app.h"
#include "support/foot_world.h"

namespace {

using glider::Glider;
using glider::Gliding;

constexpr float kDt = 1.0f / 64.0f;

// A field of 2 m cells from (-1024, -1024) whose heights come from `h`.
worldgen::IslandLayout field(const std::function<float(float, float)>& h, std::size_t cells = 200) {
    worldgen::IslandLayout layout;
    layout.grid_width = layout.grid_rows = cells;
    layout.heights.resize(cells * cells);
    for (std::size_t r = 0; r < cells; ++r)
        for (std::size_t c = 0; c < cells; ++c)
            layout.heights[r * cells + c] =
                h(-1024.0f + 2.0f * static_cast<float>(c), -1024.0f + 2.0f * static_cast<float>(r));
    return layout;
}

struct GliderWorld : test::HeadlessApp {
    eng::Entity body;

    GliderWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<common::UiFocus>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<economy::Stats>();
        insert_resource(worldgen::IslandLayout{});  // no grid: the sea everywhere
        add_plugins(glider::GliderPlugin{});
        collect<common::Notify>();
        collect<feedback::Stamp>();
        collect<economy::Earn>();
        collect<common::PlaySfx>();
        body = world().spawn(eng::Position{{0.0f, 20.0f, 0.0f}}, eng::LinearVelocity{{0.0f, -2.0f, 0.0f}},
                             characters::Character{}, at({0.0f, 20.0f, 0.0f}));
        player::PlayerState state;
        state.body = body;
        state.air_time = 0.5f;
        insert_resource(state);
        stats().glider = 1;
        frames(1);  // the stand placement finds no mountain
    }
    static eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    Glider& glider() { return *world().resource_mut<Glider>(); }
    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    const Gliding* gliding() { return world().get<Gliding>(body); }
    void move_to(glm::vec3 p) {
        world().get_mut<eng::Position>(body)->value = p;
        *world().get_mut<eng::GlobalTransform>(body) = at(p);
    }
    void press(eng::KeyCode key) {
        keys().press(key);
        frames(1);
        keys().release(key);
        keys().clear();
    }
    void open() {
        press(eng::KeyCode::Space);
        ASSERT_NE(gliding(), nullptr);
    }
    std::size_t paid() { return collected<economy::Earn>().size(); }
};

TEST(GliderOpening, SpaceOpensOnlyHighUpAfterTheJumpsRiseWithAWingAndNoScreenOpen) {
    struct Case {
        const char* what;
        float air, y, rise;
        bool owned, screen, opens;
    };
    for (const Case& c : {Case{"falling from 20 m", 0.5f, 20.0f, -2.0f, true, false, true},
                          Case{"on the ground", 0.0f, 0.9f, 0.0f, true, false, false},
                          Case{"0.29 s into a jump", 0.29f, 20.0f, -2.0f, true, false, false},
                          Case{"0.3 s into a jump", 0.3f, 20.0f, -2.0f, true, false, true},
                          Case{"4.9 m over the sea", 0.5f, 4.9f, -2.0f, true, false, false},
                          Case{"5 m over the sea", 0.5f, 5.0f, -2.0f, true, false, true},
                          Case{"still rising 1.1 m/s", 0.5f, 20.0f, 1.1f, true, false, false},
                          Case{"rising 1 m/s", 0.5f, 20.0f, 1.0f, true, false, true},
                          Case{"a screen open", 0.5f, 20.0f, -2.0f, true, true, false},
                          Case{"no paraglider", 0.5f, 20.0f, -2.0f, false, false, false}}) {
        GliderWorld app;
        app.stats().glider = c.owned ? 1 : 0;
        app.state().air_time = c.air;
        app.move_to({3.0f, c.y, 4.0f});
        app.world().get_mut<eng::LinearVelocity>(app.body)->value.y = c.rise;
        app.world().resource_mut<common::UiFocus>()->ui_open = c.screen;
        app.press(eng::KeyCode::Space);
        EXPECT_EQ(app.gliding() != nullptr, c.opens) << c.what;
        EXPECT_EQ(app.glider().active, c.opens) << c.what;
        EXPECT_EQ(app.stats().glides, c.opens ? 1u : 0u) << c.what;
        if (!c.opens) continue;
        EXPECT_EQ(app.gliding()->launch, glm::vec3(3.0f, c.y, 4.0f)) << c.what;
        EXPECT_EQ(app.gliding()->top_height, c.y) << c.what;
        const eng::ChildOf* wing = app.world().get<eng::ChildOf>(app.gliding()->canopy);
        ASSERT_NE(wing, nullptr) << c.what;
        EXPECT_EQ(wing->parent, app.body) << c.what;
    }
}

TEST(GliderOpening, TheCanopyMeshIsBuiltOnceForEveryGlide) {
    GliderWorld app;
    app.open();
    app.press(eng::KeyCode::Space);  // let go
    app.open();
    EXPECT_EQ(app.world().resource<eng::Assets<eng::Mesh>>()->len(), 1u);
    EXPECT_EQ(app.stats().glides, 2u);
}

TEST(GliderEnding, ALandingCountsThenPaysADollarATenMetresOnlyPast100) {
    struct Case {
        const char* what;
        float metres;
        bool land;
        std::int64_t pay;  // 0: none
        const char* stamp;  // "": none
    };
    for (const Case& c : {Case{"let go at 120 m", 120.0f, false, 0, ""},
                          Case{"landed at exactly 100 m", 100.0f, true, 0, ""},
                          Case{"landed at 100.5 m", 100.5f, true, 10, ""},
                          Case{"a first best of exactly 150 m", 150.0f, true, 15, ""},
                          Case{"a first best of 212.4 m", 212.4f, true, 21, "LONGEST GLIDE: 212 M"}}) {
        GliderWorld app;
        app.open();
        app.move_to({0.0f, c.land ? 1.3f : 12.0f, c.metres});
        if (c.land)
            app.frames(1);
        else
            app.press(eng::KeyCode::Space);
        EXPECT_EQ(app.gliding(), nullptr) << c.what;
        EXPECT_FALSE(app.glider().active) << c.what;
        EXPECT_NEAR(app.glider().distance, c.metres, 1e-4f) << c.what;
        EXPECT_EQ(app.stats().glide_m, static_cast<std::uint32_t>(c.metres)) << c.what;
        EXPECT_EQ(app.stats().glide_best, static_cast<std::uint32_t>(c.metres)) << c.what;
        ASSERT_EQ(app.paid(), c.pay ? 1u : 0u) << c.what;
        if (c.pay != 0) {
            EXPECT_EQ(app.collected<economy::Earn>()[0].amount, c.pay) << c.what;
            EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "GLIDED IN") << c.what;
        }
        const auto& stamps = app.collected<feedback::Stamp>();
        ASSERT_EQ(stamps.size(), std::string(c.stamp).empty() ? 0u : 1u) << c.what;
        if (!stamps.empty()) {
            EXPECT_EQ(stamps[0].text, c.stamp) << c.what;
        }
    }
}

TEST(GliderEnding, AShorterGlideKeepsTheRecordAndAddsItsMetres) {
    GliderWorld app;
    app.stats().glide_best = 300;
    app.stats().glide_m = 4294967200u;
    app.open();
    app.move_to({0.0f, 1.0f, 212.0f});
    app.frames(1);
    EXPECT_EQ(app.stats().glide_best, 300u);
    EXPECT_EQ(app.stats().glide_m, 4294967295u) << "saturates";
    EXPECT_TRUE(app.collected<feedback::Stamp>().empty());
}

TEST(GliderEnding, TheClimbIsRecordedOnlyWhenItBeatsTheBest) {
    struct Case {
        float top_above;  // the highest point over the launch
        std::uint32_t before, after;
    };
    for (const Case& c : {Case{0.0f, 7, 7}, Case{12.8f, 7, 12}, Case{6.5f, 7, 7}, Case{7.5f, 7, 7}}) {
        GliderWorld app;
        app.stats().glide_climb = c.before;
        app.open();
        app.world().get_mut<Gliding>(app.body)->top_height = 20.0f + c.top_above;
        app.press(eng::KeyCode::Space);
        EXPECT_EQ(app.stats().glide_climb, c.after) << c.top_above;
    }
}

TEST(GliderEnding, AScreenOpenBlocksLettingGoButNotTheLanding) {
    GliderWorld app;
    app.open();
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.press(eng::KeyCode::Space);
    EXPECT_NE(app.gliding(), nullptr);
    app.move_to({0.0f, 1.39f, 50.0f});
    app.frames(1);
    EXPECT_EQ(app.gliding(), nullptr);
}

TEST(GliderEnding, ABodyGoneMidGlideEndsItQuietly) {
    GliderWorld app;
    app.open();
    app.world().despawn(app.body);
    app.state().body.reset();
    app.frames(1);
    EXPECT_FALSE(app.glider().active);
    EXPECT_EQ(app.stats().glide_m, 0u);
    EXPECT_EQ(app.paid(), 0u);
}

TEST(GliderCounters, WholeMetresTruncateAndSaturate) {
    struct Case { float v; std::uint32_t whole; };
    for (const Case& c : {Case{12.9f, 12}, Case{-3.0f, 0}, Case{std::nanf(""), 0}, Case{5e9f, 4294967295u},
                          Case{0.99f, 0}})
        EXPECT_EQ(glider::whole_metres(c.v), c.whole) << c.v;
    EXPECT_EQ(glider::add_saturating(4294967290u, 10u), 4294967295u);
    EXPECT_EQ(glider::add_saturating(5u, 10u), 15u);
}

TEST(GliderFlight, EachKeyTrimsTheSpeedAndSinkAndLiftAddsToTheSink) {
    struct Case {
        const char* what;
        bool w, s;
        float desert;
        bool fire;
        float forward, sink;
    };
    for (const Case& c : {Case{"no key", false, false, 0.0f, false, 12.5f, -1.9f},
                          Case{"W dives", true, false, 0.0f, false, 19.0f, -5.0f},
                          Case{"W with S dives", true, true, 0.0f, false, 19.0f, -5.0f},
                          Case{"S floats", false, true, 0.0f, false, 8.0f, -1.1f},
                          Case{"deep desert climbs", false, false, 1.0f, false, 12.5f, 0.7f},
                          Case{"over a fire too", false, false, 1.0f, true, 12.5f, 3.7f}}) {
        glider::FlightInput in;
        in.dive = c.w;
        in.slow = c.s;
        in.desert = c.desert;
        in.over_fire = c.fire;
        // A step long enough that the velocity reaches its target.
        const glider::FlightStep step = glider::flight_step(0.0f, glm::vec3(3.0f, 3.0f, 3.0f), in, 1.0f);
        EXPECT_NEAR(step.velocity.x, 0.0f, 1e-5f) << c.what;
        EXPECT_NEAR(step.velocity.y, c.sink, 1e-5f) << c.what;
        EXPECT_NEAR(step.velocity.z, -c.forward, 1e-5f) << c.what;
    }
}

TEST(GliderFlight, TheVelocityEasesAndTheHeadingTurnsTheShortWayAtMost1_4RadASecond) {
    glider::FlightInput in;
    const float k = 2.5f * kDt;
    glider::FlightStep step = glider::flight_step(0.0f, glm::vec3(0.0f), in, kDt);
    EXPECT_NEAR(step.velocity.y, -1.9f * k, 1e-6f);
    EXPECT_NEAR(step.velocity.z, -12.5f * k, 1e-6f);
    struct Case { float heading, camera, after; };
    for (const Case& c : {Case{0.0f, 1.5f, 1.4f * kDt}, Case{0.0f, -1.5f, -1.4f * kDt}, Case{0.0f, 0.01f, 0.01f},
                          Case{-3.0f, 3.0f, -3.0f - 1.4f * kDt}, Case{3.0f, -3.0f, 3.0f + 1.4f * kDt}}) {
        in.camera_yaw = c.camera;
        EXPECT_NEAR(glider::flight_step(c.heading, glm::vec3(0.0f), in, kDt).heading, c.after, 1e-5f)
            << c.heading << " toward " << c.camera;
    }
}

TEST(GliderFlight, TheFixedStepFliesTheBodyAndFacesItWithAScreenOpenFlyingOnAtTheDefault) {
    GliderWorld app;
    app.open();
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.keys().press(eng::KeyCode::KeyW);
    app.frames(200);
    const glm::vec3 v = app.world().get<eng::LinearVelocity>(app.body)->value;
    EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), 12.5f, 0.05f) << "W is ignored behind a screen";
    EXPECT_NEAR(v.y, -1.9f, 0.05f);
    EXPECT_GT(app.glider().air_time, 2.0f);
    EXPECT_FALSE(app.world().get<characters::Character>(app.body)->grounded);
}

TEST(GliderFlight, AWildfireWithin60MetresLiftsTheGlider) {
    struct Case { float fire_x; std::uint64_t burning; float sink; };
    for (const Case& c : {Case{59.0f, 3, 1.1f}, Case{61.0f, 3, -1.9f}, Case{10.0f, 0, -1.9f}}) {
        GliderWorld app;
        fires::Fires fires;
        fires.burning = c.burning;
        fires.fire_point = glm::vec3(c.fire_x, 0.0f, 0.0f);
        app.insert_resource(std::move(fires));
        app.open();
        app.frames(200);
        EXPECT_NEAR(app.world().get<eng::LinearVelocity>(app.body)->value.y, c.sink, 0.05f) << c.fire_x;
    }
}

// The fires module lights a tree below the glider and the updraft carries it while the tree burns;
// the fires' count and their point agree as the game makes them.
TEST(GliderFlight, ATreeTheFiresLitLiftsTheGliderAbove) {
    GliderWorld app;
    app.add_message<npc::Say>();
    app.init_resource<sky::Weather>().init_resource<vehicle_toys::WaterJet>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>().init_resource<eng::Assets<wind::WindMaterial>>();
    app.insert_resource(test::prop_assets());
    app.add_plugins(fires::FiresPlugin{});
    app.world().spawn(props::Tree{}, GliderWorld::at({20.0f, 0.0f, 0.0f}),
                      eng::MeshMaterial3d<wind::WindMaterial>{test::prop_assets().tree_material});
    app.frames(1);
    app.world().resource_mut<fires::Fires>()->ignite_at.push_back({20.0f, 0.0f, 0.0f});
    app.open();
    app.frames(200);
    const fires::Fires& fires = *app.world().resource<fires::Fires>();
    ASSERT_GT(fires.burning, 0u) << "the tree still burns";
    ASSERT_TRUE(fires.fire_point);
    EXPECT_NEAR(app.world().get<eng::LinearVelocity>(app.body)->value.y, 1.1f, 0.05f) << "rising, not sinking";
}

TEST(GliderFlight, TheOnFootControllerLeavesAGlidingBodysVelocityAlone) {
    for (const bool gliding : {false, true}) {
        test::FootWorld app;
        app.spawn_player({-40.0f, 60.0f, -70.0f});
        app.place({-40.0f, 60.0f, -70.0f}, {8.0f, 0.0f, 0.0f});
        if (gliding) app.world().insert(app.body(), Gliding{});
        app.seconds(0.5f);
        if (gliding) {
            EXPECT_NEAR(app.velocity().x, 8.0f, 0.1f);
        } else {
            EXPECT_LT(app.velocity().x, 7.0f) << "steered to a stop in the air";
        }
    }
}

TEST(GliderStand, TheSpotIsTheFirstOver0_85ElseTheFlattestTheEarlierOnTies) {
    const glm::vec2 peak{-900.0f, -900.0f};
    struct Case {
        const char* what;
        float slope_x, slope_z, plateau;  // h = slope_x * min(x - peak, plateau) + slope_z * (z - peak)
        glm::vec2 spot;
    };
    for (const Case& c : {Case{"flat: the first candidate", 0.0f, 0.0f, 0.0f, {5.0f, 0.0f}},
                          Case{"first past the plateau's edge", 1.0f, 0.0f, 20.0f, {22.0f, 0.0f}},
                          Case{"nothing over 0.85: the flattest", 2.0f, 1.0f, 24.0f, {27.0f, 0.0f}},
                          Case{"ties go to the earlier", 2.0f, 1.0f, 20.0f, {22.0f, 0.0f}},
                          Case{"an even slope: the very first", 1.0f, 1.0f, 1000.0f, {5.0f, 0.0f}}}) {
        const worldgen::IslandLayout layout = field([&](float x, float z) {
            return c.slope_x * std::min(x - peak.x, c.plateau) + c.slope_z * (z - peak.y);
        });
        const glm::vec2 spot = glider::stand_spot(layout, peak) - peak;
        EXPECT_NEAR(spot.x, c.spot.x, 1e-3f) << c.what;
        EXPECT_NEAR(spot.y, c.spot.y, 1e-3f) << c.what;
    }
}

TEST(GliderStand, PlacedOnceOnTheMountainFacingAwayWithItsPromptOrNotAtAllWithoutOne) {
    for (const bool mountain : {false, true}) {
        GliderWorld app;
        worldgen::IslandLayout layout;
        layout.places.push_back({"Big Rock", {0.0f, 0.0f}, worldgen::PlaceKind::Rock});
        if (mountain) {
            layout.places.push_back({"Mount Unnecessary", {100.0f, -40.0f}, worldgen::PlaceKind::HighestPoint});
            layout.places.push_back({"Another Hill", {0.0f, 0.0f}, worldgen::PlaceKind::HighestPoint});
        }
        app.insert_resource(std::move(layout));
        app.glider().placed = false;
        app.frames(2);
        EXPECT_TRUE(app.glider().placed);
        std::size_t stands = 0;
        for (auto [name, hint, t] : app.world().query<const eng::Name&, const common::Hint&, const eng::Transform&>()) {
            ++stands;
            EXPECT_EQ(name.text, "Paraglider stand");
            EXPECT_EQ(hint.text, "Paragliders: G to buy one ($250)");
            EXPECT_NEAR(t.translation.x, 105.0f, 1e-3f);
            // Its -Z looks back at the mountain.
            const glm::vec3 back = t.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
            EXPECT_NEAR(back.x, -1.0f, 1e-4f);
        }
        EXPECT_EQ(stands, mountain ? 1u : 0u);
        EXPECT_EQ(app.glider().stand.has_value(), mountain);
    }
}

TEST(GliderStand, GBuysAtTheStandOnceForExactly250) {
    struct Case {
        const char* what;
        std::int64_t money;
        std::uint32_t owned;
        glm::vec3 from_stand;
        bool driving;
        std::int64_t money_after;
        std::uint32_t owned_after;
        const char* notice;  // "": none
    };
    const char* tip = "Paraglider: jump off something high (this mountain, a roof, a cliff), then Space in the air "
                      "to open it. Look where you want to go; W dives, S floats. Space again to let go.";
    for (const Case& c :
         {Case{"$250 at the board", 250, 0, {1.0f, 0.5f, 1.0f}, false, 0, 1, tip},
          Case{"$249", 249, 0, {1.0f, 0.5f, 1.0f}, false, 249, 0, "$250. THE MOUNTAIN DOESN'T DO CREDIT."},
          Case{"already owned", 900, 1, {1.0f, 0.5f, 1.0f}, false, 900, 1,
               "YOU'VE GOT ONE. JUMP OFF SOMETHING AND PRESS SPACE."},
          Case{"3.2 m away", 300, 0, {3.2f, 0.0f, 0.0f}, false, 50, 1, tip},
          Case{"3.3 m away", 300, 0, {0.0f, 0.0f, 3.3f}, false, 300, 0, ""},
          Case{"4.1 m above", 300, 0, {0.0f, 4.1f, 0.0f}, false, 300, 0, ""},
          Case{"driving", 300, 0, {0.0f, 0.0f, 0.0f}, true, 300, 0, ""}}) {
        GliderWorld app;
        const glm::vec3 stand{0.0f, 30.0f, 0.0f};
        app.glider().stand = stand;
        app.stats().money = c.money;
        app.stats().glider = c.owned;
        app.move_to(stand + c.from_stand);
        if (c.driving) app.state().vehicle = app.world().spawn(eng::Name{"a car"});
        app.press(eng::KeyCode::KeyG);
        EXPECT_EQ(app.stats().money, c.money_after) << c.what;
        EXPECT_EQ(app.stats().glider, c.owned_after) << c.what;
        const auto& notices = app.collected<common::Notify>();
        ASSERT_EQ(notices.size(), std::string(c.notice).empty() ? 0u : 1u) << c.what;
        if (!notices.empty()) {
            EXPECT_EQ(notices[0].text, c.notice) << c.what;
        }
        const bool bought = c.owned == 0 && c.owned_after == 1;
        EXPECT_EQ(app.collected<feedback::Stamp>().size(), bought ? 1u : 0u) << c.what;
        if (bought) {
            EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "A PARAGLIDER!");
        }
    }
}

TEST(GliderChip, ShownWithMetresSecondsAndTheBestOnlyWhileGliding) {
    GliderWorld app;
    app.world().spawn(eng::ui::Node{}, hud::HudColumn{});
    app.world().insert(app.body, Gliding{eng::Entity{}, 0.0f, {42.4f, 20.0f, 0.0f}, 20.0f});  // 42.4 m out
    app.frames(2);
    auto chip = [&]() { return app.world().query<const eng::ui::Node&, eng::With<glider::GlideChip>>(); };
    ASSERT_EQ(chip().count(), 1u);
    for (const eng::ui::Node& n : chip()) EXPECT_EQ(n.display, eng::ui::Display::None);
    app.glider().active = true;
    app.glider().distance = 42.4f;
    app.glider().air_time = 7.6f;
    app.stats().glide_best = 150;
    app.frames(1);
    for (const eng::ui::Node& n : chip()) EXPECT_EQ(n.display, eng::ui::Display::Flex);
    for (const eng::ui::Text& t : app.world().query<const eng::ui::Text&, eng::With<glider::GlideText>>())
        EXPECT_EQ(t.text, "GLIDING  42 m  8 s   best 150 m   (look to steer, W dive, S float, Space let go)");
    app.glider().active = false;
    app.frames(1);
    for (const eng::ui::Node& n : chip()) EXPECT_EQ(n.display, eng::ui::Display::None);
}

}  // namespace
