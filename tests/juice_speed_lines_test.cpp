// The vignette and the speed lines: the two overlays behind the UI, and how the streaks follow
// the player's speed, the menus, the setting and the window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "juice/juice.h"
#include "player_state/player_state.h"
#include "settings/settings.h"
#include "support/app.h"

namespace {

namespace ui = eng::ui;
using juice::SpeedLine;

struct Streak {
    SpeedLine line;
    glm::vec2 centre;  // of the bar, from its node position and height
    float height;
    float rotation;
    float alpha;
};

// The overlays in a playing headless app with a primary window of a given size.
struct LinesApp : test::HeadlessApp {
    eng::Entity window;
    explicit LinesApp(glm::uvec2 size = {1600, 900}) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>();
        init_resource<player::PlayerState>();
        init_resource<settings::Settings>();
        init_resource<common::UiFocus>();
        eng::Window w;
        w.physical_size = size;
        window = world().spawn(w, eng::PrimaryWindow{});
        add_plugins(juice::JuicePlugin{});
        update();
    }
    void speed(std::optional<float> kmh) { world().resource_mut<juice::JuiceDebug>()->speed_kmh = kmh; }
    void resize(glm::uvec2 size) { world().get_mut<eng::Window>(window)->physical_size = size; }
    std::vector<Streak> streaks() {
        std::vector<Streak> out;
        world().query<const SpeedLine&, const ui::Node&, const ui::UiTransform&, const ui::BackgroundColor&>().each(
            [&](const SpeedLine& l, const ui::Node& n, const ui::UiTransform& t, const ui::BackgroundColor& c) {
                const float h = n.height.value;
                out.push_back({l, {n.left.value + 1.5f, n.top.value + 0.5f * h}, h, t.rotation, c.color.a});
            });
        return out;
    }
    bool any_visible() {
        for (const Streak& s : streaks())
            if (s.alpha > 0.0f) return true;
        return false;
    }
};

// Each streak sits on its own ray from `middle`, between 0.42 and 1.02 of the half diagonal.
void expect_on_their_rays(const std::vector<Streak>& streaks, glm::vec2 middle) {
    const float reach = glm::length(middle);
    for (const Streak& s : streaks) {
        const glm::vec2 d = s.centre - middle;
        const float r = glm::length(d);
        EXPECT_GE(r, 0.42f * reach - 0.01f);
        EXPECT_LE(r, 1.02f * reach + 0.01f);
        EXPECT_NEAR(d.x, std::cos(s.line.angle) * r, 0.05f);
        EXPECT_NEAR(d.y, std::sin(s.line.angle) * r, 0.05f);
        EXPECT_NEAR(s.rotation, s.line.angle - 0.5f * std::numbers::pi_v<float>, 1e-5f) << "along its ray";
    }
}

}  // namespace

TEST(JuiceSpeedLines, StrengthRisesSmoothlyFrom95To200KmH) {
    struct Case {
        float kmh, target;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{95.0f, 0.0f}, Case{147.5f, 0.5f}, Case{200.0f, 1.0f},
                          Case{320.0f, 1.0f}, Case{-40.0f, 0.0f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          Case{std::numeric_limits<float>::infinity(), 1.0f}})
        EXPECT_NEAR(juice::speed_line_target(c.kmh), c.target, 1e-6f) << c.kmh;
    EXPECT_LT(juice::speed_line_target(110.0f), (110.0f - 95.0f) / 105.0f) << "eases in slower than a ramp";
}

TEST(JuiceSpeedLines, AStreakIsRebornNearTheMiddleOnAFreshRay) {
    // Counter 1: 0x9E3779B1 mixes to 0x6D5237 (worked out apart from the game).
    const SpeedLine first = juice::reborn_line(1);
    const float u = float(0x6D5237) / 16777216.0f;
    EXPECT_NEAR(first.progress, 0.15f * u, 1e-6f);
    EXPECT_NEAR(first.length, 40.0f + 90.0f * u, 1e-4f);
    EXPECT_NEAR(first.angle, 2.0f * std::numbers::pi_v<float> * float(0x6D5237 ^ 0x9E) / 16777216.0f, 1e-5f);
    for (std::uint32_t n : {2u, 3u, 1000u, 0xFFFFFFFFu}) {
        const SpeedLine l = juice::reborn_line(n);
        EXPECT_GE(l.progress, 0.0f);
        EXPECT_LT(l.progress, 0.15f);
        EXPECT_GE(l.length, 40.0f);
        EXPECT_LT(l.length, 130.0f);
        EXPECT_GE(l.angle, 0.0f);
        EXPECT_LT(l.angle, 2.0f * std::numbers::pi_v<float>);
        EXPECT_NE(l.angle, first.angle) << n;
    }
}

TEST(JuiceSpeedLines, ALevelFittedToASoftwareRendererGoesWithoutTheVignette) {
    LinesApp app;
    const auto shown = [&] {
        std::optional<bool> on;
        app.world().query<const ui::Node&, eng::With<juice::Vignette>>().each(
            [&](const ui::Node& n) { on = n.display != ui::Display::None; });
        return on;
    };
    EXPECT_EQ(shown(), std::optional(true)) << "no settings fit: shown";
    app.insert_resource(settings::GraphicsFit{true});
    app.update();
    EXPECT_EQ(shown(), std::optional(false));
    app.world().resource_mut<settings::GraphicsFit>()->software = false;
    app.update();
    EXPECT_EQ(shown(), std::optional(true)) << "back with the standard level";
}

TEST(JuiceSpeedLines, TheOverlaysAreSpawnedBehindTheUi) {
    LinesApp app;
    int vignettes = 0;
    app.world().query<const eng::Name&, const ui::BackgroundGradient&, const ui::GlobalZIndex&>().each(
        [&](const eng::Name& n, const ui::BackgroundGradient& g, const ui::GlobalZIndex& z) {
            if (n.text != "Vignette") return;
            ++vignettes;
            EXPECT_EQ(z.value, -900);
            ASSERT_EQ(g.radial.size(), 1u);
            ASSERT_EQ(g.radial[0].stops.size(), 2u);
            EXPECT_EQ(g.radial[0].stops[0].color.a, 0.0f) << "clear inside";
            EXPECT_NEAR(g.radial[0].stops[1].color.a, 0.34f, 1e-6f);
            EXPECT_GT(g.radial[0].stops[1].color.b, g.radial[0].stops[1].color.r) << "violet";
        });
    EXPECT_EQ(vignettes, 1);
    EXPECT_EQ((app.world().query<const juice::SpeedLines&, const ui::GlobalZIndex&>().count()), 1u);
    const std::vector<Streak> streaks = app.streaks();
    ASSERT_EQ(streaks.size(), 40u);
    for (const Streak& s : streaks) {
        EXPECT_EQ(s.alpha, 0.0f) << "standing still, nothing shows";
        EXPECT_EQ(s.line.length, 60.0f);
        EXPECT_NEAR(s.line.angle, 2.0f * std::numbers::pi_v<float> * s.line.progress, 1e-5f);
    }
}

TEST(JuiceSpeedLines, FastDrivingShowsThemAndSlowingDownFreezesThem) {
    LinesApp app;
    // The player's car at 56 m/s (201.6 km/h) shows them nearly at once.
    const eng::Entity car = app.world().spawn(eng::LinearVelocity{{0.0f, 0.0f, -56.0f}});
    app.world().resource_mut<player::PlayerState>()->vehicle = car;
    for (int i = 0; i < 40; ++i) app.update();
    EXPECT_TRUE(app.any_visible());
    for (const Streak& s : app.streaks()) EXPECT_LE(s.alpha, 0.4f);
    expect_on_their_rays(app.streaks(), {800.0f, 450.0f});

    // On foot the strength fades; below 0.01 the streaks go clear and stand still.
    app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    for (int i = 0; i < 100; ++i) app.update();
    EXPECT_FALSE(app.any_visible());
    const std::vector<Streak> frozen = app.streaks();
    for (int i = 0; i < 10; ++i) app.update();
    const std::vector<Streak> later = app.streaks();
    ASSERT_EQ(later.size(), frozen.size());
    for (std::size_t i = 0; i < later.size(); ++i) {
        EXPECT_EQ(later[i].line.progress, frozen[i].line.progress);
        EXPECT_EQ(later[i].centre, frozen[i].centre);
    }
}

TEST(JuiceSpeedLines, MenusAndReducedMotionHideThem) {
    struct Case {
        const char* name;
        bool menu, reduced;
    };
    for (const Case& c : {Case{"a menu open", true, false}, Case{"reduced motion", false, true}}) {
        SCOPED_TRACE(c.name);
        LinesApp app;
        app.speed(250.0f);
        for (int i = 0; i < 30; ++i) app.update();
        ASSERT_TRUE(app.any_visible());
        app.world().resource_mut<common::UiFocus>()->ui_open = c.menu;
        app.world().resource_mut<settings::Settings>()->reduced_motion = c.reduced;
        for (int i = 0; i < 100; ++i) app.update();
        EXPECT_FALSE(app.any_visible());
    }
    LinesApp app;
    app.world().resource_mut<settings::Settings>()->reduced_motion = true;
    app.speed(250.0f);
    for (int i = 0; i < 30; ++i) {
        app.update();
        EXPECT_FALSE(app.any_visible()) << "never once, at frame " << i;
    }
}

TEST(JuiceSpeedLines, TheyFollowTheWindowAndTheUiScale) {
    LinesApp app;
    app.speed(200.0f);
    for (int i = 0; i < 20; ++i) app.update();
    expect_on_their_rays(app.streaks(), {800.0f, 450.0f});
    app.resize({800, 600});
    app.update();
    expect_on_their_rays(app.streaks(), {400.0f, 300.0f});
    // The UI scale multiplies pixel lengths: the middle is found in the UI's own pixels.
    app.insert_resource(ui::UiScale{2.0f});
    app.update();
    expect_on_their_rays(app.streaks(), {200.0f, 150.0f});
    // A high-density screen: physical pixels over the scale factor.
    app.world().get_mut<eng::Window>(app.window)->scale_factor = 2.0f;
    app.insert_resource(ui::UiScale{1.0f});
    app.update();
    expect_on_their_rays(app.streaks(), {200.0f, 150.0f});
}

TEST(JuiceSpeedLines, NothingMovesWithoutExactlyOnePrimaryWindow) {
    LinesApp app;
    app.speed(200.0f);
    app.world().spawn(eng::Window{}, eng::PrimaryWindow{});
    for (int i = 0; i < 20; ++i) app.update();
    EXPECT_FALSE(app.any_visible());
}
