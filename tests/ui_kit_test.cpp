#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/render.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "glass/glass.h"
#include "support/app.h"
#include "ui_kit/ui_kit.h"

namespace {

using namespace std::chrono_literals;
namespace ui = eng::ui;
using ui_kit::Anim;
using ui_kit::AnimKind;

// Ten-millisecond frames on the real clock with the game clock paused, as in a
// pause menu: everything here must still move.
struct PausedApp : test::HeadlessApp {
    PausedApp() : HeadlessApp(10ms) {
        world().resource_mut<eng::VirtualTime>()->pause();
        add_plugins(ui_kit::UiKitPlugin{});
    }
    void run(double secs) {
        for (int i = 0; i < int(secs * 100.0 + 0.5); ++i) update();
    }
};

eng::Entity spawn_window(eng::World& w, glm::uvec2 physical, float factor) {
    eng::Window win;
    win.physical_size = physical;
    win.scale_factor = factor;
    return w.spawn(win, eng::PrimaryWindow{});
}

}  // namespace

TEST(UiKit, UiScaleFollowsTheWindowWithinLimits) {
    struct Case {
        glm::uvec2 physical;
        float factor;
        float start;
        float want;
    };
    for (const Case& c : {
             Case{{1600, 900}, 1.0f, 0.7f, 1.0f},
             Case{{3200, 1800}, 1.0f, 1.0f, 2.0f},
             Case{{3200, 1800}, 2.0f, 0.7f, 1.0f},  // the scale factor is taken out first
             Case{{1280, 1024}, 1.0f, 1.0f, 0.8f},
             Case{{800, 400}, 1.0f, 1.0f, 0.5f},
             Case{{6400, 3600}, 1.0f, 1.0f, 2.5f},
             Case{{1610, 905}, 1.0f, 1.0f, 1.0f},  // 1.0056: too small a change to redo layout
             Case{{0, 0}, 1.0f, 1.3f, 1.3f},       // minimised
             Case{{1600, 9}, 1.0f, 1.3f, 1.3f},
         }) {
        PausedApp t;
        t.world().resource_mut<ui::UiScale>()->value = c.start;
        spawn_window(t.world(), c.physical, c.factor);
        t.update();
        EXPECT_FLOAT_EQ(t.world().resource<ui::UiScale>()->value, c.want) << c.physical.x << "x" << c.physical.y;
    }
    // Without a window nothing changes.
    PausedApp t;
    t.world().resource_mut<ui::UiScale>()->value = 1.7f;
    t.update();
    EXPECT_FLOAT_EQ(t.world().resource<ui::UiScale>()->value, 1.7f);
}

TEST(UiKit, OvershootEase) {
    EXPECT_NEAR(ui_kit::overshoot(0.0f), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ui_kit::overshoot(1.0f), 1.0f);
    EXPECT_NEAR(ui_kit::overshoot(0.5f), 1.1125f, 1e-6f);
}

TEST(UiKit, PopInWaitsItsDelayOvershootsAndSettlesOnRealTime) {
    PausedApp t;
    eng::World& w = t.world();
    const eng::Entity e = w.spawn(ui::UiTransform{}, Anim{AnimKind::PopIn, 0, 0, 0.3f, 0, 0.3f});
    t.run(0.25);
    EXPECT_EQ(w.get<ui::UiTransform>(e)->scale, glm::vec2(0.001f));
    float biggest = 0.0f;
    for (int i = 0; i < 60 && w.get<Anim>(e); ++i) {
        t.update();
        biggest = std::max(biggest, w.get<ui::UiTransform>(e)->scale.x);
    }
    EXPECT_EQ(w.resource<eng::Time>()->elapsed, eng::Duration{0});  // the game clock stood still
    EXPECT_EQ(w.get<Anim>(e), nullptr);
    EXPECT_GT(biggest, 1.08f);
    EXPECT_EQ(w.get<ui::UiTransform>(e)->scale, glm::vec2(1.0f));
    EXPECT_EQ(w.get<ui::UiTransform>(e)->x, ui::Val::px(0.0f));
}

TEST(UiKit, TimedAndEndlessKinds) {
    PausedApp t;
    eng::World& w = t.world();
    const eng::Entity slide = w.spawn(ui::UiTransform{}, Anim{AnimKind::SlideIn, 40, -20, 0.1f, 0, 0.5f});
    const eng::Entity sway = w.spawn(ui::UiTransform{}, Anim{AnimKind::Sway, 5, 0, 0, 0, 0});
    const eng::Entity shrink = w.spawn(ui::UiTransform{}, Anim{AnimKind::ShrinkOut, 0, 0, 0, 0, 0.4f});
    const eng::Entity child = w.spawn(ui::Node{}, eng::ChildOf{shrink});
    t.run(0.05);
    EXPECT_EQ(w.get<ui::UiTransform>(slide)->x, ui::Val::px(40.0f));  // held at its start while waiting
    EXPECT_EQ(w.get<ui::UiTransform>(slide)->y, ui::Val::px(-20.0f));
    t.run(0.3);
    EXPECT_TRUE(w.alive(shrink));
    t.run(0.1);
    EXPECT_FALSE(w.alive(shrink));
    EXPECT_FALSE(w.alive(child));
    t.run(0.3);
    EXPECT_EQ(w.get<Anim>(slide), nullptr);
    EXPECT_EQ(w.get<ui::UiTransform>(slide)->x, ui::Val::px(0.0f));
    // Sway never ends: 0.75 s of real time in it is near the crest of its bob and its tilt.
    EXPECT_NE(w.get<Anim>(sway), nullptr);
    EXPECT_NEAR(w.get<ui::UiTransform>(sway)->y.value, 4.645f, 1e-3f);
    EXPECT_NEAR(w.get<ui::UiTransform>(sway)->rotation, 0.05936f, 1e-4f);
    // It swings its whole amplitude either way and 0.06 rad of tilt, no further.
    float low = 0.0f, high = 0.0f, tilt = 0.0f;
    for (int i = 0; i < 300; ++i) {
        t.run(0.01);
        const ui::UiTransform& s = *w.get<ui::UiTransform>(sway);
        low = std::min(low, s.y.value);
        high = std::max(high, s.y.value);
        tilt = std::max(tilt, std::fabs(s.rotation));
    }
    EXPECT_NEAR(low, -5.0f, 0.01f);
    EXPECT_NEAR(high, 5.0f, 0.01f);
    EXPECT_NEAR(tilt, 0.06f, 1e-4f);
}

TEST(UiKit, ButtonsGrowSquashOnceAndWiggleOnEachEntry) {
    PausedApp t;
    eng::World& w = t.world();
    const eng::Entity b = w.spawn(ui_kit::ButtonFeel{}, ui::Interaction::Hovered, ui::UiTransform{});
    auto feel = [&] { return *w.get<ui_kit::ButtonFeel>(b); };
    t.run(0.25);
    EXPECT_NEAR(w.get<ui::UiTransform>(b)->scale.x, 1.05f, 0.002f);
    EXPECT_GT(feel().wiggle, 0.0f);
    *w.get_mut<ui::Interaction>(b) = ui::Interaction::None;
    t.run(0.6);
    EXPECT_LT(feel().hover, 0.1f);
    EXPECT_EQ(feel().wiggle, 0.0f);
    *w.get_mut<ui::Interaction>(b) = ui::Interaction::Hovered;
    t.run(0.06);
    EXPECT_GT(feel().wiggle, 0.9f);  // entered again: wiggles again

    *w.get_mut<ui::Interaction>(b) = ui::Interaction::Pressed;
    t.run(0.1);
    const glm::vec2 squashed = w.get<ui::UiTransform>(b)->scale;
    EXPECT_GT(squashed.x, squashed.y + 0.1f);
    t.run(0.5);  // held down: the squash is not repeated
    EXPECT_EQ(feel().press, 0.0f);
    EXPECT_FLOAT_EQ(w.get<ui::UiTransform>(b)->scale.x, w.get<ui::UiTransform>(b)->scale.y);
}

TEST(UiKit, PopupsShowWithAPopAndHideWhenTimeIsUp) {
    PausedApp t;
    eng::World& w = t.world();
    const eng::Entity p = w.spawn(ui::Node{}, ui::UiTransform{}, ui_kit::Popup{2.0f, false, false});
    const eng::Entity pinned = w.spawn(ui::Node{}, ui::UiTransform{}, ui_kit::Popup{0.5f, true, false});
    t.update();
    ASSERT_NE(w.get<Anim>(p), nullptr);
    EXPECT_FLOAT_EQ(w.get<Anim>(p)->duration, 0.45f);
    EXPECT_TRUE(w.get<ui_kit::Popup>(p)->shown);
    t.run(1.0);
    EXPECT_EQ(w.get<Anim>(p), nullptr);
    w.get_mut<ui_kit::Popup>(p)->timer = 2.0f;  // re-armed while showing: no second pop
    t.update();
    EXPECT_EQ(w.get<Anim>(p), nullptr);
    w.get_mut<ui::Node>(p)->display = ui::Display::None;  // someone else hid it
    t.update();
    EXPECT_EQ(w.get<ui::Node>(p)->display, ui::Display::Flex);
    EXPECT_EQ(w.get<Anim>(p), nullptr);
    t.run(2.1);
    EXPECT_EQ(w.get<ui::Node>(p)->display, ui::Display::None);
    EXPECT_FALSE(w.get<ui_kit::Popup>(p)->shown);
    EXPECT_EQ(w.get<ui::Node>(pinned)->display, ui::Display::Flex);
}

TEST(UiKit, GooglyPupilsLookAtTheWindowCentreWithoutACursor) {
    PausedApp t;
    eng::World& w = t.world();
    spawn_window(w, {800, 600}, 1.0f);
    ui::UiGlobalTransform at;
    at.matrix[2] = glm::vec3(100.0f, 100.0f, 1.0f);
    const eng::Entity pupil = w.spawn(ui::Node{}, at, ui_kit::GooglyPupil{{}, {}, 40.0f});
    t.run(2.0);
    const ui_kit::GooglyPupil& eye = *w.get<ui_kit::GooglyPupil>(pupil);
    EXPECT_LE(glm::length(eye.offset), 8.0f + 1e-4f);
    EXPECT_GT(eye.offset.x, 2.0f);  // towards (400, 300)
    EXPECT_GT(eye.offset.y, 2.0f);
    EXPECT_EQ(w.get<ui::Node>(pupil)->left, ui::Val::px(eye.offset.x + 8.0f));
    EXPECT_EQ(w.get<ui::Node>(pupil)->top, ui::Val::px(eye.offset.y + 8.0f));
}

TEST(UiKit, PanelsAndGlassBundles) {
    ui::Node node;
    node.width = ui::Val::px(200.0f);
    const auto [gnode, gradius, gborder, gmaterial, gshadow] = ui_kit::glass_panel(node, 12.0f, 3);
    EXPECT_EQ(gnode.width, ui::Val::px(200.0f));
    EXPECT_EQ(gnode.border, ui::UiRect::all(ui::Val::px(1.5f)));
    EXPECT_EQ(gradius.bottom_left, ui::Val::px(12.0f));
    EXPECT_EQ(gmaterial.material, glass::style_material(3));
    ASSERT_EQ(gshadow.shadows.size(), 1u);
    EXPECT_EQ(gshadow.shadows[0].blur_radius, ui::Val::px(18.0f));
    EXPECT_EQ(std::get<3>(ui_kit::glass_panel(node, 0, 7)).material, glass::style_material(0));
    EXPECT_EQ(glass::style_material(0)->params[2].x, 0.24f);

    const auto white = std::get<2>(ui_kit::panel_node(node, 8.0f, {1, 1, 1, 1})).gradients.at(0);
    EXPECT_FLOAT_EQ(white.angle, std::numbers::pi_v<float>);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(white.stops.at(0).color[i], 1.0f, 1e-5f);
        EXPECT_NEAR(white.stops.at(1).color[i], i < 3 ? 0.78f : 1.0f, 1e-5f);
    }
    const auto clear = std::get<2>(ui_kit::panel_node(node, 8.0f, {0.2f, 0.4f, 0.0f, 0.5f})).gradients.at(0);
    EXPECT_EQ(clear.stops.at(0).color.a, 1.0f);
    EXPECT_EQ(clear.stops.at(1).color.a, 1.0f);
    EXPECT_NEAR(clear.stops.at(0).color.g, eng::linear_to_srgb(0.4f) + 0.18f, 1e-5f);
}

namespace {
eng::Entity shine_parent;
void spawn_band(eng::Commands commands) {
    shine_parent = commands.spawn(ui::Node{}).id();
    ui_kit::gradient_bar(commands, shine_parent, 0.25f);
}
}  // namespace

TEST(UiKit, ShineBandsSweepOnRealTime) {
    PausedApp t;
    t.add_systems(eng::Startup, eng::systems<spawn_band>());
    t.run(1.0);
    eng::World& w = t.world();
    const eng::Children* kids = w.get<eng::Children>(shine_parent);
    ASSERT_TRUE(kids);
    ASSERT_EQ(kids->size(), 1u);
    const eng::Entity band = kids->list[0];
    const ui::Node& n = *w.get<ui::Node>(band);
    EXPECT_EQ(n.position_type, ui::PositionType::Absolute);
    EXPECT_EQ(n.width, ui::Val::percent(22.0f));
    EXPECT_EQ(n.left.unit, ui::Unit::Percent);
    // With the game clock paused the band still crosses: 0.45 sweeps of 180 % a second.
    const auto left = [&] { return double(w.get<ui::Node>(band)->left.value); };
    const double at_one = left();
    t.run(0.5);
    EXPECT_NEAR(left() - at_one, 0.5 * 0.45 * 180.0, 1e-3);
    // A whole sweep runs from 40 % before the panel to 40 % past it, then starts again.
    double lo = left(), hi = lo;
    for (int i = 0; i < 250; ++i) {
        t.run(0.01);
        lo = std::min(lo, left());
        hi = std::max(hi, left());
    }
    EXPECT_NEAR(lo, -40.0, 1.0);
    EXPECT_NEAR(hi, 140.0, 1.0);
}

TEST(UiKit, TheFullFontBecomesTheDefaultOnlyOnceFontsExist) {
    eng::App without;
    without.add_plugins(ui_kit::FullFontPlugin{});
    EXPECT_FALSE(without.world().has_resource<ui::UiFonts>());

    eng::App app;
    app.add_plugins(ui::UiPlugin{});
    ui::UiFonts& fonts = *app.world().resource_mut<ui::UiFonts>();
    const std::shared_ptr<const ui::Font> builtin = fonts.builtin;
    ASSERT_TRUE(builtin);
    fonts.default_font = nullptr;  // whatever stood there before gives way
    app.add_plugins(ui_kit::FullFontPlugin{});
    // The font the engine read, shared: it is not read a second time.
    EXPECT_EQ(app.world().resource<ui::UiFonts>()->default_font, builtin);
}

TEST(UiKit, CalmWakesOnNewKeysOnly) {
    constexpr std::uint64_t unset = ui_kit::Calm::kNeverSet;
    struct Case {
        std::uint64_t key;
        float remaining;
        std::uint64_t wake;
        float expect_remaining;
    };
    // Hold 6 s throughout.
    for (const Case& c : {
             Case{unset, 2.0f, 5, 2.0f},   // the first report during the start-up hold only takes its place
             Case{unset, 0.0f, 0, 6.0f},   // the first report after it shows the panel
             Case{5, 1.0f, 5, 1.0f},       // the same key again: nothing
             Case{5, 1.0f, 7, 6.0f},
             Case{5, 8.0f, 7, 8.0f},       // never shortened
             Case{5, -40.0f, 7, 6.0f},     // long quiet: a full hold
         }) {
        ui_kit::Calm calm{c.key, 6.0f, c.remaining, false, false};
        ui_kit::wake(calm, c.wake);
        EXPECT_FLOAT_EQ(calm.remaining, c.expect_remaining) << c.key << " " << c.remaining << " " << c.wake;
        EXPECT_EQ(calm.key, c.wake);
    }
}

TEST(UiKit, CalmPanelsPopInWhenWokenAndLeaveWhenTheHoldRunsOut) {
    PausedApp t;
    eng::World& w = t.world();
    ui::Node hidden;
    hidden.display = ui::Display::None;
    constexpr std::uint64_t unset = ui_kit::Calm::kNeverSet;
    // A chip spawned hidden but noted as shown, and a panel held up at start.
    const eng::Entity chip = w.spawn(hidden, ui::UiTransform{}, ui_kit::Calm{unset, 0.4f, 0.0f, false, true});
    const eng::Entity panel = w.spawn(ui::Node{}, ui::UiTransform{}, ui_kit::Calm{unset, 6.0f, 0.3f, false, true});
    t.update();
    EXPECT_EQ(w.get<ui::Node>(chip)->display, ui::Display::None);
    EXPECT_FALSE(w.get<ui_kit::Calm>(chip)->shown);
    EXPECT_EQ(w.get<ui::Node>(panel)->display, ui::Display::Flex);
    EXPECT_EQ(w.get<Anim>(panel), nullptr);  // it was up already: no pop

    ui_kit::wake(*w.get_mut<ui_kit::Calm>(chip), 3);
    t.update();
    EXPECT_EQ(w.get<ui::Node>(chip)->display, ui::Display::Flex);
    ASSERT_NE(w.get<Anim>(chip), nullptr);
    EXPECT_EQ(w.get<Anim>(chip)->kind, AnimKind::PopIn);
    EXPECT_FLOAT_EQ(w.get<Anim>(chip)->duration, 0.45f);
    t.run(0.5);
    EXPECT_EQ(w.get<ui::Node>(chip)->display, ui::Display::None);
    EXPECT_EQ(w.get<ui::Node>(panel)->display, ui::Display::None);

    w.get_mut<ui_kit::Calm>(panel)->always = true;  // kept up while something is in hand
    t.run(1.0);
    EXPECT_EQ(w.get<ui::Node>(panel)->display, ui::Display::Flex);
    EXPECT_TRUE(w.get<ui_kit::Calm>(panel)->shown);
}

TEST(UiKit, CalmCountsAtMostATenthOfASecondPerFrame) {
    test::HeadlessApp t(std::chrono::milliseconds(500));
    t.add_plugins(ui_kit::UiKitPlugin{});
    eng::World& w = t.world();
    const eng::Entity panel =
        w.spawn(ui::Node{}, ui::UiTransform{}, ui_kit::Calm{ui_kit::Calm::kNeverSet, 1.0f, 0.25f, false, true});
    t.update();
    t.update();
    EXPECT_NEAR(w.get<ui_kit::Calm>(panel)->remaining, 0.05f, 1e-5f);
    EXPECT_EQ(w.get<ui::Node>(panel)->display, ui::Display::Flex);
    t.update();
    EXPECT_EQ(w.get<ui::Node>(panel)->display, ui::Display::None);
}
