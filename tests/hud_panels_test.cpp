#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "hud/panels.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/allocations.h"
#include "support/app.h"
#include "support/layout.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

// The HUD plugin playing over a freshly built tree, with the kit's calm panels beside it.
struct PanelApp : test::HeadlessApp {
    eng::Entity root;

    explicit PanelApp(eng::Duration frame = 16ms) : HeadlessApp(frame) {
        in_state(common::AppState::Playing).with_shared_messages();
        init_resource<economy::Stats>();
        init_resource<sky::TimeOfDay>();
        init_resource<common::CoinsInFlight>();
        add_plugins(hud::HudPlugin{});
        add_systems(eng::Update, eng::systems<ui_kit::calm_panels>());
        root = world().spawn(ui::Node{}, hud::HudRoot{});
        eng::CommandQueue queue;
        eng::Commands commands{world(), queue};
        hud::build_hud_tree(commands, root, {1, 2}, worldgen::IslandLayout{});
        queue.apply(world());
    }

    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    hud::HudState& state() { return *world().resource_mut<hud::HudState>(); }
    void pause() { world().resource_mut<eng::VirtualTime>()->pause(); }

    template <typename T>
    std::vector<eng::Entity> all() {
        std::vector<eng::Entity> out;
        world().query<eng::Entity, eng::With<T>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    }
    template <typename T>
    eng::Entity one() {
        const std::vector<eng::Entity> found = all<T>();
        EXPECT_EQ(found.size(), 1u);
        return found.at(0);
    }
    template <typename T>
    std::string text() {
        return world().get<ui::Text>(one<T>())->text;
    }
    // The text of a panel's first text child.
    std::string child_text(eng::Entity panel) {
        for (eng::Entity c : world().get<eng::Children>(panel)->list)
            if (const ui::Text* t = world().get<ui::Text>(c)) return t->text;
        return "?";
    }
    bool shown(eng::Entity e) { return world().get<eng::Visibility>(e)->mode != eng::Visibility::Hidden; }
    const ui_kit::Anim* anim(eng::Entity e) { return world().get<ui_kit::Anim>(e); }
    void drop_anim(eng::Entity e) { world().remove<ui_kit::Anim>(e); }
    float width_percent(eng::Entity fill) {
        const ui::Val w = world().get<ui::Node>(fill)->width;
        EXPECT_EQ(w.unit, ui::Val::percent(0.0f).unit);
        return w.value;
    }
};

}  // namespace

// ---- banner, warning and log ----

TEST(HudNoticeDisplay, TheSameBannerTextDoesNotSlideInAgain) {
    PanelApp app;
    const eng::Entity banner = app.one<hud::Banner>();
    EXPECT_FALSE([&] { app.update(); return app.shown(banner); }());

    app.state().banner = hud::TimedText{"WELCOME TO DORVELTON", 4.0f};
    app.update();
    EXPECT_TRUE(app.shown(banner));
    EXPECT_EQ(app.child_text(banner), "WELCOME TO DORVELTON");
    ASSERT_TRUE(app.anim(banner));
    EXPECT_EQ(app.anim(banner)->kind, ui_kit::AnimKind::SlideIn);
    EXPECT_FLOAT_EQ(app.anim(banner)->b, -90.0f);
    EXPECT_FLOAT_EQ(app.anim(banner)->duration, 0.55f);
    app.drop_anim(banner);

    // It runs out: hidden that frame, its text kept.
    app.state().banner->seconds_left = 0.001f;
    app.update();
    EXPECT_FALSE(app.state().banner.has_value());
    EXPECT_FALSE(app.shown(banner));
    EXPECT_EQ(app.child_text(banner), "WELCOME TO DORVELTON");

    app.state().banner = hud::TimedText{"WELCOME TO DORVELTON", 4.0f};
    app.update();
    EXPECT_TRUE(app.shown(banner));
    EXPECT_FALSE(app.anim(banner));

    app.state().banner = hud::TimedText{"PROMOTED: LOCAL NUISANCE", 4.0f};
    app.update();
    EXPECT_EQ(app.child_text(banner), "PROMOTED: LOCAL NUISANCE");
    EXPECT_TRUE(app.anim(banner));
}

TEST(HudNoticeDisplay, TheWarningBlinksWithItsSecondsLeft) {
    struct Case {
        float seconds_left;
        bool lit;
    };
    for (const Case& c : {Case{3.0f, true}, Case{2.0f, false}}) {
        PanelApp app;
        app.pause();  // no time passes: the seconds stay as set
        app.state().warning = hud::TimedText{"Slow down!", c.seconds_left};
        app.update();
        const eng::Entity warning = app.one<hud::Warning>();
        EXPECT_EQ(app.shown(warning), c.lit) << c.seconds_left;
        EXPECT_EQ(app.child_text(warning), "Slow down!");
        EXPECT_FALSE(app.anim(warning));
    }
}

TEST(HudNoticeDisplay, TheLogFadesWithItsNewestLine) {
    struct Case {
        float newest_left, alpha;
    };
    for (const Case& c : {Case{8.0f, 1.0f}, Case{1.2f, 0.6f}, Case{0.5f, 0.4f}}) {
        PanelApp app;
        app.pause();
        app.state().log = {{"Radio off. Silence is also a vibe.", 0.3f}, {"A cow filed a complaint.", c.newest_left}};
        app.update();
        const eng::Entity text = app.one<hud::LogText>();
        EXPECT_EQ(app.world().get<ui::Text>(text)->text,
                  "Radio off. Silence is also a vibe.\nA cow filed a complaint.");
        const glm::vec4 colour = app.world().get<ui::TextColor>(text)->color;
        EXPECT_NEAR(colour.a, c.alpha, 1e-6f) << c.newest_left;
        EXPECT_NEAR(colour.r, 0.92f, 1e-6f);
        // The shadow fades along, or it would linger as a dark smudge.
        EXPECT_NEAR(app.world().get<ui::TextShadow>(text)->color.a, 0.55f * c.alpha, 1e-6f);
        EXPECT_TRUE(app.shown(app.one<hud::LogPanel>()));
    }
}

TEST(HudNoticeDisplay, TheLastLogLineGoingHidesThePanelThatFrame) {
    PanelApp app;
    app.state().log = {{"older", 0.01f}, {"newer", 0.015f}};
    app.update();  // 16 ms: both run out
    EXPECT_TRUE(app.state().log.empty());
    EXPECT_FALSE(app.shown(app.one<hud::LogPanel>()));
    EXPECT_EQ(app.text<hud::LogText>(), "");
    EXPECT_FLOAT_EQ(app.world().get<ui::TextColor>(app.one<hud::LogText>())->color.a, 1.0f);

    app.state().log = {{"stays", 5.0f}, {"goes", 0.01f}, {"stays too", 6.0f}};
    app.update();
    EXPECT_EQ(app.text<hud::LogText>(), "stays\nstays too");
}

// How to swim stays in the log while the player swims and goes once the player is at a wheel;
// the other lines stay.
TEST(HudNoticeDisplay, TheSwimmingLineGoesAtTheWheel) {
    PanelApp app;
    app.init_resource<player::PlayerState>();
    app.state().log = {{std::string(player::kSwimHint), 9.0f}, {"A cow filed a complaint.", 9.0f}};
    app.frames(2);
    EXPECT_EQ(app.state().log.size(), 2u) << "on foot";
    app.world().resource_mut<player::PlayerState>()->vehicle = app.world().spawn(eng::Transform{});
    app.frames(2);
    EXPECT_EQ(app.text<hud::LogText>(), "A cow filed a complaint.");
}

// ---- popups ----

namespace {

eng::Entity spawn_popup(PanelApp& app, float top) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.top = ui::Val::percent(top);
    return app.world().spawn(hud::Popup{0.0f, top}, n, ui::Text{"+$40 Wheel off"},
                             ui::TextColor{{0.55f, 1.0f, 0.62f, 1.0f}},
                             ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}});
}

}  // namespace

TEST(HudPopups, RiseSixPercentASecondAndGoAfterTwoPointFour) {
    PanelApp app(50ms);
    const eng::Entity p = spawn_popup(app, 60.0f);
    app.frames(20);
    EXPECT_NEAR(app.world().get<ui::Node>(p)->top.value, 54.0f, 1e-3f);
    EXPECT_FLOAT_EQ(app.world().get<ui::TextColor>(p)->color.g, 1.0f);  // only the alpha changes
    app.frames(27);  // 2.35 s
    ASSERT_TRUE(app.world().alive(p));
    app.frames(2);
    EXPECT_FALSE(app.world().alive(p));
}

TEST(HudPopups, FadeInAndOutTextAndShadowTogether) {
    struct Case {
        int frames;  // of 50 ms
        float alpha;
    };
    for (const Case& c : {Case{1, 0.5f}, Case{2, 1.0f}, Case{30, 1.0f}, Case{42, 0.5f}}) {
        PanelApp app(50ms);
        const eng::Entity p = spawn_popup(app, 60.0f);
        app.frames(c.frames);
        EXPECT_NEAR(app.world().get<ui::TextColor>(p)->color.a, c.alpha, 1e-3f) << c.frames;
        EXPECT_NEAR(app.world().get<ui::TextShadow>(p)->color.a, 0.55f * c.alpha, 1e-3f) << c.frames;
    }
    EXPECT_FLOAT_EQ(hud::popup_alpha(1.8f), 1.0f);  // the fade-out starts just after
    EXPECT_LT(hud::popup_alpha(1.81f), 1.0f);
}

TEST(HudPopups, APausedClockHoldsThemStill) {
    PanelApp app(50ms);
    const eng::Entity p = spawn_popup(app, 60.0f);
    app.frames(10);
    const float top = app.world().get<ui::Node>(p)->top.value;
    const float alpha = app.world().get<ui::TextColor>(p)->color.a;
    app.pause();
    app.frames(100);
    ASSERT_TRUE(app.world().alive(p));
    EXPECT_FLOAT_EQ(app.world().get<ui::Node>(p)->top.value, top);
    EXPECT_FLOAT_EQ(app.world().get<ui::TextColor>(p)->color.a, alpha);
}

// ---- top left ----

TEST(HudTopLeft, RankThresholdsAndProgress) {
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(economy::rank_start_xp(14), 300'000);
    EXPECT_EQ(economy::rank_start_xp(15), 450'000);
    EXPECT_EQ(economy::rank_start_xp(16), 600'000);
    EXPECT_EQ(economy::rank_start_xp(kTop), std::numeric_limits<std::int64_t>::max());
    // The last rank that starts inside the signed range, and the first beyond it.
    EXPECT_EQ(economy::rank_start_xp(61489146912377u), 9223372036854750000);
    EXPECT_EQ(economy::rank_start_xp(61489146912378u), std::numeric_limits<std::int64_t>::max());

    struct Case {
        std::int64_t xp;
        std::uint64_t rank;
        float lo, hi;
    };
    for (const Case& c : {Case{525'000, 15, 0.5f, 0.5f}, Case{450'000, 15, 0.0f, 0.0f}, Case{1'200, 2, 0.0f, 0.0f},
                          Case{2'599, 2, 0.999f, 0.99999f}, Case{-5'000, 3, 0.0f, 0.0f},
                          Case{std::numeric_limits<std::int64_t>::max(), 0, 1.0f, 1.0f},
                          Case{std::numeric_limits<std::int64_t>::min(), kTop, 0.0f, 0.0f},
                          Case{std::numeric_limits<std::int64_t>::max(), kTop, 1.0f, 1.0f}}) {
        const float p = hud::rank_progress(c.xp, c.rank);
        EXPECT_GE(p, c.lo) << c.xp << " at rank " << c.rank;
        EXPECT_LE(p, c.hi) << c.xp << " at rank " << c.rank;
    }
    EXPECT_EQ(hud::next_rank_line(120, 0), "next rank: Local Nuisance  (120 XP)");
    // The last rank has no next one to wrap round to.
    EXPECT_EQ(hud::next_rank_line(7, kTop), "next rank: " + economy::rank_title(kTop) + "  (7 XP)");
}

TEST(HudTopLeft, TheRankPanelShowsTitleLineAndBar) {
    PanelApp app;
    app.stats().rank = 15;
    app.stats().xp = 525'000;
    app.update();
    EXPECT_EQ(app.text<hud::TopLeftRank>(), economy::rank_title(15));
    EXPECT_EQ(app.text<hud::TopLeftNext>(), "next rank: " + economy::rank_title(16) + "  (525,000 XP)");
    EXPECT_FLOAT_EQ(app.width_percent(app.one<hud::TopLeftXpFill>()), 50.0f);
    EXPECT_EQ(app.world().get<ui_kit::Calm>(app.one<hud::RankPanel>())->key, 1'505u);

    app.stats().xp = 600'000;
    app.stats().rank = 16;
    app.update();
    EXPECT_EQ(app.text<hud::TopLeftRank>(), economy::rank_title(16));
    EXPECT_EQ(app.text<hud::TopLeftNext>(), "next rank: " + economy::rank_title(17) + "  (600,000 XP)");
    EXPECT_FLOAT_EQ(app.width_percent(app.one<hud::TopLeftXpFill>()), 0.0f);
    EXPECT_EQ(app.world().get<ui_kit::Calm>(app.one<hud::RankPanel>())->key, 1'600u);
}

TEST(HudTopLeft, TheClockReadsWeekdayTimeAndDayOrNight) {
    struct Case {
        float time;
        std::uint32_t day;
        const char* shown;
    };
    for (const Case& c : {Case{0.25f, 0, "MON 06:00  day"}, Case{0.0f, 1, "TUE 00:00  night"},
                          Case{-0.1f, 0, "MON 21:36  night"}, Case{0.5f, 7, "MON 12:00  day"},
                          Case{0.7778f, 1, "TUE 18:40  day"}, Case{0.96f, 5, "SAT 23:02  night"}}) {
        EXPECT_EQ(hud::clock_text(c.time, c.day), c.shown);
    }
    PanelApp app;
    app.pause();
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.25f;
    app.world().resource_mut<sky::TimeOfDay>()->day = 13;
    app.update();
    EXPECT_EQ(app.text<hud::TopLeftClock>(), "SUN 06:00  day");
}

TEST(HudTopLeft, TheMoneyFigureRoundsAndSaturates) {
    struct Case {
        double shown;
        std::int64_t figure;
    };
    for (const Case& c : {Case{12'500.4, 12'500}, Case{2.5, 3}, Case{-2.5, -3}, Case{1e30, INT64_MAX},
                          Case{-1e30, INT64_MIN}, Case{std::nan(""), 0}}) {
        EXPECT_EQ(hud::money_figure(c.shown), c.figure) << c.shown;
    }
}

TEST(HudTopLeft, TheRollUpWaitsForTheCoinsInFlight) {
    PanelApp app;
    app.stats().money = 1'000;
    app.world().resource_mut<common::CoinsInFlight>()->dollars = 1'000;
    app.update();
    const eng::Entity panel = app.one<hud::MoneyPanel>();
    EXPECT_FALSE(app.anim(panel));  // nothing landed: no rise, no pulse
    app.frames(60);
    EXPECT_EQ(app.text<hud::TopLeftMoney>(), "0");

    app.world().resource_mut<common::CoinsInFlight>()->dollars = 400;
    app.update();
    const std::string first = app.text<hud::TopLeftMoney>();
    EXPECT_NE(first, "0");
    EXPECT_NE(first, "600");  // it rolls, it does not jump
    EXPECT_TRUE(app.anim(panel));
    app.frames(120);
    EXPECT_EQ(app.text<hud::TopLeftMoney>(), "600");

    app.world().resource_mut<common::CoinsInFlight>()->dollars = 0;
    app.frames(120);
    EXPECT_EQ(app.text<hud::TopLeftMoney>(), "1,000");

    // A loss rolls down without a pulse.
    app.drop_anim(panel);
    app.stats().money = -2'500;
    app.frames(120);
    EXPECT_EQ(app.text<hud::TopLeftMoney>(), "-2,500");
    EXPECT_FALSE(app.anim(panel));
}

TEST(HudTopLeft, TheMoneyPanelPulsesAtMostFiveTimesASecond) {
    PanelApp app(30ms);
    app.stats().money = 0;
    app.update();
    const eng::Entity panel = app.one<hud::MoneyPanel>();
    std::vector<int> pulsed;
    for (int frame = 1; frame <= 10; ++frame) {
        app.stats().money += 5;
        app.update();
        if (const ui_kit::Anim* a = app.anim(panel)) {
            EXPECT_EQ(a->kind, ui_kit::AnimKind::Wobble);
            EXPECT_FLOAT_EQ(a->duration, 0.5f);
            pulsed.push_back(frame);
            app.drop_anim(panel);
        }
    }
    EXPECT_EQ(pulsed, (std::vector<int>{1, 8}));
}

TEST(HudTopLeft, AChipComesUpWithItsCountPulsesOnRisesAndWakesOnceMoreAtZero) {
    PanelApp app;
    // An index the tree never makes is left alone.
    app.world().spawn(hud::ResChip{9}, ui::Node{}, ui_kit::Calm{}, ui::UiTransform{});
    app.world().spawn(hud::ResChipText{9}, ui::Text{"stray"});
    app.stats().resources[2] = 0;
    app.update();
    eng::Entity iron{};
    app.world().query<eng::Entity, const hud::ResChip&>().each([&](eng::Entity e, const hud::ResChip& c) {
        if (c.index == 2) iron = e;
    });
    const auto display = [&] { return app.world().get<ui::Node>(iron)->display; };
    const auto calm = [&] { return *app.world().get<ui_kit::Calm>(iron); };
    EXPECT_EQ(display(), ui::Display::None);
    EXPECT_EQ(calm().key, ui_kit::Calm::kNeverSet);

    app.stats().resources[2] = 1;
    app.update();
    EXPECT_EQ(display(), ui::Display::Flex);
    EXPECT_EQ(calm().key, 1u);
    EXPECT_TRUE(app.anim(iron));  // the kit's pop-in takes over the pulse as it appears
    app.drop_anim(iron);
    app.stats().resources[2] = 2;
    app.update();
    EXPECT_EQ(calm().key, 2u);
    ASSERT_TRUE(app.anim(iron));
    EXPECT_EQ(app.anim(iron)->kind, ui_kit::AnimKind::Wobble);
    EXPECT_FLOAT_EQ(app.anim(iron)->duration, 0.5f);
    app.drop_anim(iron);

    app.stats().resources[2] = 0;
    app.update();
    EXPECT_EQ(calm().key, 0u);
    EXPECT_FALSE(app.anim(iron));  // falling counts do not pulse
    std::vector<std::string> texts;
    app.world().query<const hud::ResChipText&, const ui::Text&>().each(
        [&](const hud::ResChipText&, const ui::Text& t) { texts.push_back(t.text); });
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Iron 0"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "stray"), texts.end());
}

// ---- combo ----

TEST(HudCombo, PraiseTiersByChainLength) {
    struct Case {
        std::uint32_t n;
        const char* word;
        glm::vec4 colour;
    };
    const glm::vec4 gold{1.0f, 0.83f, 0.26f, 1.0f}, blue{0.38f, 0.82f, 1.0f, 1.0f}, pink{1.0f, 0.42f, 0.7f, 1.0f},
        purple{0.7f, 0.48f, 1.0f, 1.0f}, mint{0.32f, 0.93f, 0.64f, 1.0f};
    for (const Case& c : {Case{0, "NICE", gold}, Case{3, "NICE", gold}, Case{4, "GREAT", blue}, Case{6, "GREAT", blue},
                          Case{7, "ABSURD", pink}, Case{10, "ABSURD", pink}, Case{11, "OUTRAGEOUS", purple},
                          Case{15, "OUTRAGEOUS", purple}, Case{16, "QUILLMOOR", mint},
                          Case{std::numeric_limits<std::uint32_t>::max(), "QUILLMOOR", mint}}) {
        const hud::ComboTierLook t = hud::combo_tier(c.n);
        EXPECT_EQ(t.word, c.word) << c.n;
        EXPECT_EQ(t.colour, c.colour) << c.n;
    }
}

TEST(HudCombo, PopsInOnANewChainAndBumpsOnANewWord) {
    PanelApp app;
    const eng::Entity panel = app.one<hud::ComboPanel>();
    app.stats().combo = 1;
    app.update();
    EXPECT_FALSE(app.shown(panel));
    EXPECT_EQ(app.text<hud::ComboText>(), "");

    app.stats().combo = 2;
    app.stats().combo_bank = 1'250;
    app.update();
    EXPECT_TRUE(app.shown(panel));
    ASSERT_TRUE(app.anim(panel));
    EXPECT_EQ(app.anim(panel)->kind, ui_kit::AnimKind::PopIn);
    EXPECT_FLOAT_EQ(app.anim(panel)->duration, 0.45f);
    EXPECT_EQ(app.text<hud::ComboTier>(), "NICE COMBO");
    EXPECT_EQ(app.text<hud::ComboText>(), "+$1,250   chain x2");
    app.drop_anim(panel);

    // Same word, no animation: the panel throbs, never shrinking.
    app.stats().combo = 3;
    app.update();
    EXPECT_FALSE(app.anim(panel));
    EXPECT_GE(app.world().get<ui::UiTransform>(panel)->scale.x, 1.0f);

    app.stats().combo = 4;
    app.update();
    ASSERT_TRUE(app.anim(panel));
    EXPECT_EQ(app.anim(panel)->kind, ui_kit::AnimKind::Wobble);
    EXPECT_FLOAT_EQ(app.anim(panel)->duration, 0.5f);
    EXPECT_EQ(app.text<hud::ComboTier>(), "GREAT COMBO");
    EXPECT_EQ(app.world().get<ui::TextColor>(app.one<hud::ComboTier>())->color, glm::vec4(0.38f, 0.82f, 1.0f, 1.0f));
    // While the bump runs the throb leaves the scale to it.
    app.world().get_mut<ui::UiTransform>(panel)->scale = glm::vec2(0.7f);
    app.update();
    EXPECT_FLOAT_EQ(app.world().get<ui::UiTransform>(panel)->scale.x, 0.7f);

    // A chain that broke and starts again pops in, it does not bump.
    app.drop_anim(panel);
    app.stats().combo = 0;
    app.update();
    EXPECT_FALSE(app.shown(panel));
    app.stats().combo = 2;
    app.update();
    ASSERT_TRUE(app.anim(panel));
    EXPECT_EQ(app.anim(panel)->kind, ui_kit::AnimKind::PopIn);
}

TEST(HudCombo, TheMultiplierAndTheDrainingBar) {
    struct Mult {
        std::uint32_t n;
        const char* shown;
    };
    for (const Mult& c : {Mult{0, "x1.00"}, Mult{1, "x1.00"}, Mult{6, "x1.50"}, Mult{11, "x2.00"}, Mult{16, "x2.00"}}) {
        PanelApp app;
        app.stats().combo = c.n;
        app.update();
        EXPECT_EQ(app.text<hud::ComboMult>(), c.shown) << c.n;
    }
    struct Fill {
        float secs_left, percent;
    };
    PanelApp app;
    app.stats().combo = 5;
    for (const Fill& c : {Fill{3.2f, 100.0f}, Fill{9.0f, 100.0f}, Fill{1.6f, 50.0f}, Fill{0.0f, 0.0f},
                          Fill{-1.0f, 0.0f}, Fill{std::nanf(""), 0.0f}}) {
        app.stats().combo_timer = c.secs_left;
        app.update();
        EXPECT_NEAR(app.width_percent(app.one<hud::ComboFill>()), c.percent, 1e-4f) << c.secs_left;
    }
}

// Once the panels have come in, a frame where nothing changes rebuilds no text and makes no
// heap allocation, the UI's layout and shapes included.
TEST(HudFrame, ASteadyFrameMakesNoHeapAllocation) {
    PanelApp app;
    test::add_ui_on_target(app, {1600.0f, 900.0f});
    app.stats().money = 1234567;
    app.stats().xp = 54321;
    app.stats().rank = economy::rank_for_xp(54321);
    app.stats().resources = {3, 0, 12, 0, 7, 0};
    const auto frame = [&] {
        app.update();
        (void)ui::collect_shapes(app.world());
    };
    // Past the entrances and the money's roll-up.
    for (int i = 0; i < 400; ++i) frame();
    const std::uint64_t before = test::heap_allocations();
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(test::heap_allocations() - before, 0u);
}
