#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui.h"
#include "menu/pause.h"
#include "menu/rebuild.h"
#include "menu_widgets/menu_widgets.h"
#include "support/layout.h"
#include "support/menu_tree.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;
using K = menu::MenuAction::Kind;

std::string chip(const menu::PageInputs& page, std::string_view label) {
    for (const menu::Chip& c : menu::pause_chips(page))
        if (c.label == label) return c.value;
    return "(none)";
}

using MenuApp = test::MenuPageApp;

constexpr std::string_view kSavedNotice = "Game saved. Your chaos is preserved for posterity.";

// The pause page laid out for real in a window of `size`, the UI scaled as the window's, its
// entrances played on frames of `frame` (1/60 s unless told).
struct LaidOutPause {
    MenuApp m;

    explicit LaidOutPause(glm::vec2 size, eng::Duration frame = std::chrono::microseconds(16'667)) {
        m.app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
        test::add_ui_on_target(m.app, size);
        m.app.world().resource_mut<ui::UiScale>()->value = ui_kit::scale_for(size).value_or(1.0f);
        m.app.add_systems(eng::Update, eng::systems<ui_kit::animate_ui>());
    }
    eng::World& world() { return m.app.world(); }
    ui::Rect rect(eng::Entity e) { return world().get<ui::ComputedNode>(e)->layout.rect(); }
    std::vector<eng::Entity> buttons() {
        std::vector<eng::Entity> out;
        world().query<eng::Entity, const menu::MenuAction&, const ui::Interaction&>().each(
            [&](eng::Entity e, const menu::MenuAction&, const ui::Interaction&) { out.push_back(e); });
        return out;
    }
    bool under(eng::Entity e, eng::Entity ancestor) {
        for (int depth = 0; depth < 64; ++depth) {
            const eng::ChildOf* up = world().get<eng::ChildOf>(e);
            if (!up) return false;
            if (up->parent == ancestor) return true;
            e = up->parent;
        }
        return false;
    }
    // The page's own button of `kind` (the tab strip has buttons of some kinds too).
    std::optional<eng::Entity> button(K kind) {
        const eng::Entity panel = m.panel();
        for (eng::Entity e : buttons())
            if (world().get<menu::MenuAction>(e)->kind == kind && under(e, panel)) return e;
        return std::nullopt;
    }
};

bool inside(const ui::Rect& inner, const ui::Rect& outer) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
           inner.max.y <= outer.max.y;
}

}  // namespace

TEST(MenuPause, TheNumbersReadAsThePlayerExpects) {
    economy::Stats stats;
    menu::PageInputs page;
    page.stats = &stats;
    struct Case {
        std::string_view label;
        void (*set)(economy::Stats&, menu::PageInputs&);
        std::string want;
    };
    const Case cases[] = {
        {"Money", [](economy::Stats& s, menu::PageInputs&) { s.money = 1234567; }, "$1,234,567"},
        {"Money", [](economy::Stats& s, menu::PageInputs&) { s.money = -50; }, "$-50"},
        {"Top speed", [](economy::Stats& s, menu::PageInputs&) { s.topspeed = 123.6f; }, "124 km/h"},
        {"Best airtime", [](economy::Stats& s, menu::PageInputs&) { s.airtime = 2.0f; }, "2.0s"},
        {"Trophies", [](economy::Stats&, menu::PageInputs&) {}, "0/197"},
        {"Stunt jumps", [](economy::Stats&, menu::PageInputs& p) { p.stunt_sites = 0; }, "0/0"},
        {"Stunt jumps", [](economy::Stats& s, menu::PageInputs& p) { s.stunts = 0b1011; p.stunt_sites = 9; }, "3/9"},
        {"Sights", [](economy::Stats& s, menu::PageInputs&) { s.sights = 0b10001; }, "2/5"},
        {"Difficulty", [](economy::Stats&, menu::PageInputs& p) { p.difficulty = 0; }, "EASY"},
        {"Difficulty", [](economy::Stats&, menu::PageInputs& p) { p.difficulty = 2; }, "HARD"},
        {"Difficulty", [](economy::Stats&, menu::PageInputs& p) { p.difficulty = 7; }, "DORVEL"},
        {"Blocks destroyed", [](economy::Stats& s, menu::PageInputs&) { s.voxels = 5000000000ull; }, "5000000000"},
    };
    for (const Case& c : cases) {
        economy::Stats s;
        menu::PageInputs p;
        p.stats = &s;
        c.set(s, p);
        EXPECT_EQ(chip(p, c.label), c.want) << c.label;
    }
    const std::array<menu::Chip, 12> chips = menu::pause_chips(page);
    EXPECT_EQ(chips.front().label, "Rank");
    EXPECT_EQ(chips.back().label, "Sights");
}

TEST(MenuPause, TheCommandsNameTheWorldTheRadioAndTheIssuesFound) {
    audio::AudioSettings radio;
    menu::PageInputs page;
    page.world_name = "Island 2";
    page.known_issues_found = 4;
    page.radio = &radio;
    radio.radio_on = false;
    std::array<menu::Command, 11> commands = menu::pause_commands(page);
    EXPECT_EQ(commands[0].label, "RESUME (ESC)");
    EXPECT_EQ(commands[3].label, "KNOWN ISSUES (4/11)");
    EXPECT_EQ(commands[4].label, "WHAT'S NEW (v0.89.0)");
    EXPECT_EQ(commands[6].label, "WORLDS (Island 2)");
    EXPECT_EQ(commands[7].label, "RADIO: OFF");
    EXPECT_EQ(commands[7].action, K::CycleRadio);
    EXPECT_EQ(commands[10].action, K::Quit);
    radio.radio_on = true;
    radio.radio_station = 1;
    EXPECT_EQ(menu::pause_commands(page)[7].label, "RADIO: SMOOTH MOO JAZZ");
    radio.radio_station = 99;  // a settings file from elsewhere
    EXPECT_EQ(menu::pause_commands(page)[7].label, "RADIO: OFF");
}

TEST(MenuPause, APulseFindsTheButtonThatStandsForThePress) {
    struct Case {
        menu::MenuAction pulse, button;
        bool match;
    };
    const Case cases[] = {
        {{K::SaveGame}, {K::SaveGame}, true},
        {{K::SaveGame}, {K::Quit}, false},
        {{K::Back, 3, 4}, {K::Back, 0, 0}, true},  // kind alone
        {{K::PlayWorld, 1}, {K::PlayWorld, 1}, true},
        {{K::PlayWorld, 1}, {K::PlayWorld, 2}, false},
        {{K::DeleteWorld, 1, 0}, {K::DeleteWorld, 1, 9}, true},
        {menu::MenuAction::adjust_setting(1, 3), menu::MenuAction::adjust_setting(1, 3), true},
        {menu::MenuAction::adjust_setting(1, 3), menu::MenuAction::adjust_setting(-1, 3), false},
        {{K::TuneVehicle, 2, 5}, {K::TuneVehicle, 2, 6}, false},
        {{K::ChangeLook, 5, 3}, {K::ChangeLook, 5, 4}, false},
        {{K::ChangeLook, 7, 3}, {K::ChangeLook, 7, 4}, true},    // one button for the slot
        {{K::ChangeLook, 18, 1}, {K::ChangeLook, 18, 0}, true},
        {{K::ChangeLook, 18, 1}, {K::ChangeLook, 17, 1}, false},
        {{K::BuyVehicle, 4}, {K::OrderDelivery, 4}, true},  // the buy button became the delivery button
        {{K::BuyVehicle, 4}, {K::OrderDelivery, 5}, false},
        {{K::OrderDelivery, 4}, {K::BuyVehicle, 4}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu::pulse_matches(c.pulse, c.button), c.match)
            << int(c.pulse.kind) << "/" << int(c.pulse.first) << "," << int(c.pulse.second) << " vs "
            << int(c.button.kind) << "/" << int(c.button.first) << "," << int(c.button.second);
    }
}

TEST(MenuPause, ARebuildOfThePageKeepsItsScrollAndAnotherPageStartsAtTheTop) {
    MenuApp m;
    m.show(menu::MenuState::Pause);
    ASSERT_EQ(m.with_root().size(), 1u);
    EXPECT_TRUE(m.shows("PAUSED"));
    EXPECT_TRUE(m.shows("CONTROLS"));
    EXPECT_FALSE(m.state().rebuild);
    EXPECT_EQ(m.state().built_screen, menu::MenuState::Pause);
    // A new page pops in from the start.
    ASSERT_EQ(m.panels().size(), 1u);
    EXPECT_EQ(m.app.world().get<ui_kit::Anim>(m.panels()[0])->t, 0.0f);

    m.state().scroll = 120.0f;
    m.state().message = "Game saved. Your chaos is preserved for posterity.";
    m.show(menu::MenuState::Pause);
    ASSERT_EQ(m.with_root().size(), 1u);  // the old tree went in the same flush
    ASSERT_EQ(m.panels().size(), 1u);
    const eng::Entity panel = m.panels()[0];
    EXPECT_EQ(m.app.world().get<ui::ScrollPosition>(panel)->y, 120.0f);
    const ui_kit::Anim& pop = *m.app.world().get<ui_kit::Anim>(panel);
    EXPECT_EQ(pop.t, pop.duration);  // at rest: no replayed entrance
    EXPECT_TRUE(m.shows("Game saved. Your chaos is preserved for posterity."));

    m.show(menu::MenuState::Garage);
    EXPECT_EQ(m.state().scroll, 0.0f);

    // Closing builds nothing; the whole tree goes at once.
    m.show(menu::MenuState::Closed);
    EXPECT_TRUE(m.with_root().empty());
    EXPECT_TRUE(m.texts().empty());
    m.show(menu::MenuState::Console);
    EXPECT_TRUE(m.with_root().empty());
}

TEST(MenuPause, TheTabStripShowsExceptOnTheTitleWhatsNewAndPagesFromTheTitle) {
    struct Case {
        std::uint8_t screen;
        bool from_title;
        bool strip;
    };
    for (const Case& c : {Case{menu::MenuState::Pause, false, true}, Case{menu::MenuState::Garage, false, true},
                          Case{menu::MenuState::Title, false, false}, Case{menu::MenuState::WhatsNew, false, false},
                          Case{menu::MenuState::Worlds, true, false}, Case{menu::MenuState::Worlds, false, true}}) {
        MenuApp m;
        m.state().from_title = c.from_title;
        m.show(c.screen);
        bool strip = false;
        for (const std::string& t : m.texts()) strip = strip || t.starts_with("TROPHIES ");
        EXPECT_EQ(strip, c.strip) << int(c.screen) << " from title " << c.from_title;
        const eng::Entity root = m.with_root().at(0);
        const glm::vec4 dim = m.app.world().get<ui::BackgroundColor>(root)->color;
        EXPECT_EQ(dim.a, c.screen == menu::MenuState::Title ? 0.0f : 0.4f);
    }
}

TEST(MenuPause, ThePressedButtonWobblesOnceTheNewTreeStands) {
    MenuApp m;
    m.show(menu::MenuState::Pause);
    m.state().pulse = menu::MenuAction{K::SaveGame};
    m.show(menu::MenuState::Pause);
    m.app.update();  // the pulse may wait a frame for the new buttons
    EXPECT_FALSE(m.state().pulse.has_value());
    int wobbling = 0;
    m.app.world().query<const menu::MenuAction&, const ui_kit::Anim&>().each(
        [&](const menu::MenuAction& action, const ui_kit::Anim& anim) {
            if (anim.kind != ui_kit::AnimKind::Wobble) return;
            ++wobbling;
            EXPECT_EQ(action.kind, K::SaveGame);
            EXPECT_EQ(anim.duration, 0.5f);
        });
    EXPECT_EQ(wobbling, 1);

    // With the menu closed a pulse is dropped.
    m.state().pulse = menu::MenuAction{K::Resume};
    m.show(menu::MenuState::Closed);
    EXPECT_FALSE(m.state().pulse.has_value());
}

TEST(MenuPause, EveryCommandAndTheSavedNoticeShowWithinThePanelInTheGamesWindows) {
    for (const glm::vec2 size : {glm::vec2(1600.0f, 900.0f), glm::vec2(1920.0f, 1080.0f)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        LaidOutPause pause(size);
        pause.m.show(menu::MenuState::Pause);
        pause.m.state().message = std::string(kSavedNotice);  // after SAVE GAME
        pause.m.show(menu::MenuState::Pause);
        const eng::Entity panel = pause.m.panel();
        const ui::Rect shown = pause.rect(panel);
        EXPECT_TRUE(inside(shown, ui::Rect{glm::vec2(0.0f), size})) << "the panel is on the screen";
        // Nothing is left to scroll to.
        EXPECT_LE(pause.world().get<ui::ComputedNode>(panel)->layout.content_size.y, shown.size().y + 0.5f);
        int on_panel = 0;
        for (const eng::Entity b : pause.buttons()) {
            if (!pause.under(b, panel)) continue;  // the tab strip, above the panel
            ++on_panel;
            EXPECT_TRUE(inside(pause.rect(b), shown)) << pause.m.tree.label(b);
        }
        EXPECT_EQ(on_panel, 5 + 11) << "the shortcuts and the commands";
        // Each label on one line: a wrapped one is a taller button than its row's.
        const std::optional<eng::Entity> stuck = pause.button(K::Unstick);
        const std::optional<eng::Entity> resume = pause.button(K::Resume);
        ASSERT_TRUE(stuck && resume);
        EXPECT_NEAR(pause.rect(*stuck).size().y, pause.rect(*resume).size().y, 0.5f);
        const std::optional<eng::Entity> quit = pause.button(K::Quit);
        ASSERT_TRUE(quit);
        EXPECT_TRUE(inside(pause.rect(*quit), shown));
        const std::optional<eng::Entity> notice = pause.m.text(kSavedNotice);
        ASSERT_TRUE(notice);
        EXPECT_TRUE(inside(pause.rect(*notice), shown));
        EXPECT_GT(pause.rect(*notice).min.y, pause.rect(*quit).max.y) << "under the commands";
    }
}

TEST(MenuPause, WhileThePagePopsInAPressLandsOnlyOnTheButtonWhereItWillRest) {
    LaidOutPause pause({1600.0f, 900.0f});
    pause.m.show(menu::MenuState::Pause);  // a new page: every entrance plays from its start
    eng::World& w = pause.world();
    // Where each button rests: layout places it there, whatever its entrance draws.
    struct Case {
        int frames;  // into the entrance
        K kind;
    };
    const Case cases[] = {
        {1, K::OpenWorlds},     {4, K::OpenWorlds},   {4, K::CycleRadio}, {9, K::SaveGame},
        {9, K::OpenWorlds},     {14, K::CycleRadio},  {14, K::Quit},      {20, K::Resume},
        {20, K::OpenKnownIssues}, {28, K::Unstick},   {40, K::QuitToTitle},
    };
    int played = 0;
    int drawn_elsewhere = 0;
    for (const Case& c : cases) {
        for (; played < c.frames; ++played) pause.m.app.update();
        const std::optional<eng::Entity> aimed = pause.button(c.kind);
        ASSERT_TRUE(aimed);
        const ui::Rect rest = pause.rect(*aimed);
        const glm::vec2 at = (rest.min + rest.max) * 0.5f;
        // The point the player aims at is not where the button is drawn yet.
        const glm::vec2 drawn = w.get<ui::UiGlobalTransform>(*aimed)->transform_point(glm::vec2(0.0f));
        drawn_elsewhere += glm::length(drawn - at) > 4.0f;
        ui::update_interactions(w, at, true, true);
        for (const eng::Entity b : pause.buttons()) {
            const bool pressed = *w.get<ui::Interaction>(b) == ui::Interaction::Pressed;
            EXPECT_EQ(pressed, b == *aimed) << "frame " << c.frames << ": aimed at " << pause.m.tree.label(*aimed)
                                            << ", " << pause.m.tree.label(b) << (pressed ? " pressed" : " not pressed");
        }
        ui::update_interactions(w, std::nullopt, false, false);
    }
    EXPECT_GE(drawn_elsewhere, 6) << "the presses came while the buttons were on their way";
}

TEST(MenuPause, AtTwoFramesASecondThePageArrivesInItsOwnTime) {
    LaidOutPause pause({1600.0f, 900.0f}, std::chrono::milliseconds(500));
    eng::World& w = pause.world();
    const auto arriving = [&] {
        int n = 0;
        w.query<const ui_kit::Anim&>().each([&](const ui_kit::Anim& a) {
            n += a.kind == ui_kit::AnimKind::PopIn || a.kind == ui_kit::AnimKind::SlideIn;
        });
        return n;
    };
    pause.m.show(menu::MenuState::Pause);  // a new page: every entrance plays from its start
    EXPECT_GT(arriving(), 0) << "the page comes in";
    // The last command waits 0.55 s and slides for 0.55 s: a second and a half of real time
    // sees every entrance home, however few frames it took.
    for (int frame = 0; frame < 3; ++frame) pause.m.app.update();
    EXPECT_EQ(arriving(), 0);
    const std::optional<eng::Entity> quit = pause.button(K::Quit);
    ASSERT_TRUE(quit);
    const ui::Rect rest = pause.rect(*quit);
    const glm::vec2 drawn = w.get<ui::UiGlobalTransform>(*quit)->transform_point(glm::vec2(0.0f));
    EXPECT_LT(glm::length(drawn - (rest.min + rest.max) * 0.5f), 0.5f) << "QUIT is drawn where it rests";
    EXPECT_TRUE(inside(rest, pause.rect(pause.m.panel())));
}
