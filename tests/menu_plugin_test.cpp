// The menu's input systems in a small headless game: the page keys with the focus and the
// game clock, the keyboard cursor over a laid-out page, the scrolling panel and the title
// camera.
#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <vector>

#include "audio/audio_settings.h"
#include "camera/camera.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "menu/menu.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "save/save.h"
#include "settings_values/settings_values.h"
#include "vehicles/vehicle.h"
#include "wardrobe/wardrobe.h"
#include "waypoint/waypoint.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/near.h"

namespace {

namespace ui = eng::ui;
using eng::KeyCode;
using Menu = menu::MenuState;

constexpr float kFrameSeconds = 0.016f;

struct PluginApp : test::HeadlessApp {
    // Play opens on the title; most tests start once the player has left it.
    explicit PluginApp(common::AppState state = common::AppState::Playing, bool stay_on_title = false) {
        in_state(state).with_shared_messages().with_key_and_mouse_state();
        add_message<eng::MouseWheel>();
        add_message<eng::MouseMotion>();
        init_resource<common::UiFocus>();
        init_resource<hud::HudState>();
        init_resource<camera::CamRig>();
        // What the press handler reads and writes besides the menu's own.
        init_resource<settings::Settings>();
        init_resource<audio::AudioSettings>();
        init_resource<activities::Waypoint>();
        init_resource<player::PlayerState>();
        add_message<save::SaveOutcome>();
        add_message<save::SwitchWorld>();
        add_message<vehicles::ResetVehicle>();
        add_message<wardrobe::WardrobeRequest>();
        add_plugins(menu::MenuPlugin{});
        if (state != common::AppState::Playing || stay_on_title) return;
        tap();
        for (int i = 0; i < 10 && menu().current() != Menu::Closed; ++i) tap({KeyCode::Space});
        tap();
    }

    // One frame with these keys going down in it, let go after it.
    void tap(const std::vector<KeyCode>& down = {}) {
        for (KeyCode k : down) keys().press(k);
        update();
        for (KeyCode k : down) keys().release(k);
        keys().clear();
    }

    Menu& menu() { return *world().resource_mut<Menu>(); }
    bool paused() { return world().resource<eng::VirtualTime>()->paused; }
    bool ui_open() { return world().resource<common::UiFocus>()->ui_open; }
    hud::HudState& hud() { return *world().resource_mut<hud::HudState>(); }
};

// A page laid out for real: a scrolling panel `panel_px` tall, `rows` buttons of `row_px`
// in a column inside it, 100 px below the top of the screen; each row sits `step_px` further
// right than the one above.
struct PluginPage {
    eng::Entity panel;
    std::vector<eng::Entity> buttons;
};

PluginPage lay_out_page(PluginApp& app, float scale, int rows, float row_px = 80.0f, float panel_px = 200.0f,
                  float step_px = 0.0f) {
    test::add_ui_on_target(app, {800.0f, 600.0f});
    app.world().resource_mut<ui::UiScale>()->value = scale;
    eng::World& w = app.world();
    ui::Node screen;
    screen.width = ui::Val::percent(100);
    screen.height = ui::Val::percent(100);
    screen.flex_direction = ui::FlexDirection::Column;
    screen.padding.top = ui::Val::px(100);
    // Not a MenuRoot: the menu's own rebuilds would take it away.
    const eng::Entity root = w.spawn(screen);
    ui::Node list;
    list.width = ui::Val::px(300);
    list.height = ui::Val::px(panel_px);
    list.flex_shrink = 0;
    list.flex_direction = ui::FlexDirection::Column;
    list.overflow = ui::Overflow::scroll_y();
    PluginPage page;
    page.panel = w.spawn(list, ui::ScrollPosition{}, menu::MenuScroll{}, eng::ChildOf{root});
    ui::Node row;
    row.width = ui::Val::px(100);
    row.height = ui::Val::px(row_px);
    row.flex_shrink = 0;
    for (int i = 0; i < rows; ++i) {
        row.margin.left = ui::Val::px(step_px * float(i));
        page.buttons.push_back(w.spawn(row, menu::MenuAction{menu::MenuAction::Kind::BuyToy, std::uint8_t(i)},
                                       ui::Button{}, ui::Interaction::None, eng::ChildOf{page.panel}));
    }
    app.update();  // the first layout
    return page;
}

TEST(MenuPlugin, APageHoldsTheClockFromTheFrameItOpensAndTheBigMapDoesToo) {
    PluginApp app;
    app.tap();
    EXPECT_FALSE(app.paused());
    EXPECT_FALSE(app.ui_open());

    struct Step {
        KeyCode key;
        bool map_before;
        Menu::Screen screen;
        bool map_after, paused, ui_open;
    };
    for (const Step& s : {Step{KeyCode::Escape, false, Menu::Pause, false, true, true},
                          Step{KeyCode::Escape, false, Menu::Closed, false, false, false},
                          Step{KeyCode::KeyB, false, Menu::Toys, false, true, true},
                          Step{KeyCode::KeyB, true, Menu::Closed, true, true, false},  // the map holds it
                          Step{KeyCode::Escape, true, Menu::Closed, false, false, false},  // closes only the map
                          Step{KeyCode::Tab, false, Menu::Garage, false, true, true}}) {
        app.hud().map_open = s.map_before;
        app.tap({s.key});
        EXPECT_EQ(app.menu().current(), s.screen) << int(s.key);
        EXPECT_EQ(app.hud().map_open, s.map_after) << int(s.key);
        EXPECT_EQ(app.paused(), s.paused) << int(s.key) << ": in the same frame";
        EXPECT_EQ(app.ui_open(), s.ui_open) << int(s.key);
    }

    // A page open: the game clock stands still while real time counts the delivery down.
    app.menu().order_cooldown = 0.02f;
    const auto game_time = app.world().resource<eng::VirtualTime>()->elapsed;
    app.tap();
    EXPECT_EQ(app.world().resource<eng::VirtualTime>()->elapsed, game_time);
    EXPECT_NEAR(app.menu().order_cooldown, 0.02f - kFrameSeconds, 1e-6f);
    app.tap();
    EXPECT_EQ(app.menu().order_cooldown, 0.0f);
}

// Whatever is clicked on the toy catalogue, the game runs again after it with the page gone,
// or one B takes the page away.
TEST(MenuPlugin, AfterAnyClickOnTheToyCatalogueOneBClosesIt) {
    using K = menu::MenuAction::Kind;
    struct Case {
        menu::MenuAction clicked;
        std::int64_t money_at_press;  // the page was built with $20
        Menu::Screen after;
    };
    for (const Case& c : {Case{{K::BuyToy, 0}, 20, Menu::Closed},
                          Case{{K::BuyToy, 0}, 2, Menu::Toys},  // refused: the money went since
                          Case{{K::Close}, 20, Menu::Closed}}) {
        SCOPED_TRACE(testing::Message() << int(c.clicked.kind) << " with $" << c.money_at_press);
        PluginApp app;
        app.init_resource<economy::Stats>();
        app.world().resource_mut<economy::Stats>()->money = 20;
        app.tap({KeyCode::KeyB});
        ASSERT_EQ(app.menu().current(), Menu::Toys);
        app.world().resource_mut<economy::Stats>()->money = c.money_at_press;
        std::optional<eng::Entity> button;
        app.world().query<eng::Entity, const menu::MenuAction&>().each(
            [&](eng::Entity e, const menu::MenuAction& a) {
                if (a == c.clicked) button = e;
            });
        ASSERT_TRUE(button);
        *app.world().get_mut<ui::Interaction>(*button) = ui::Interaction::Pressed;  // as the pointer presses it
        app.tap();
        app.tap();
        EXPECT_EQ(app.menu().current(), c.after);
        EXPECT_EQ(app.paused(), c.after != Menu::Closed);
        if (c.after != Menu::Closed) app.tap({KeyCode::KeyB});
        EXPECT_EQ(app.menu().current(), Menu::Closed);
        EXPECT_FALSE(app.paused());
        EXPECT_FALSE(app.ui_open());
        EXPECT_TRUE(app.world().query<const menu::MenuRoot&>().empty()) << "the page is gone";
    }
}

TEST(MenuPlugin, ThePausedFlagIsWrittenOnlyWhenItChanges) {
    PluginApp app;
    // The clock's change tick as the frame began (the app advances the clock before First).
    struct Seen {
        eng::Tick tick = 0;
    };
    app.init_resource<Seen>();
    app.add_systems(eng::First, eng::system("note_clock", [](eng::World& w) {
                        w.resource_mut<Seen>()->tick = w.resource_slot(eng::type_id<eng::VirtualTime>())->changed;
                    }));
    const auto written = [&] {
        return app.world().resource_slot(eng::type_id<eng::VirtualTime>())->changed !=
               app.world().resource<Seen>()->tick;
    };
    app.tap();
    EXPECT_FALSE(written()) << "running, and it stays so";
    app.tap({KeyCode::Escape});
    EXPECT_TRUE(written()) << "paused";
    app.tap();
    EXPECT_FALSE(written()) << "still paused";
    app.tap({KeyCode::Escape});
    EXPECT_TRUE(written()) << "running again";
}

TEST(MenuPlugin, NothingRunsWhileTheIslandLoads) {
    PluginApp app(common::AppState::Loading);
    app.tap({KeyCode::Escape});
    EXPECT_EQ(app.menu().current(), Menu::Closed);
    EXPECT_FALSE(app.paused());
}

// The HUD, spawned as play begins, must not show for a frame under the title: the title takes
// the screen and the clock as play is entered, before any system of the frame looks.
TEST(MenuPlugin, TheTitleHoldsTheScreenAndTheClockFromTheMomentPlayBegins) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Loading);
    app.init_resource<menu::MenuState>().init_resource<common::UiFocus>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<menu::open_title>());
    bool seen_open = false, seen_paused = false;
    // Before the menu's own systems in the frame, as the HUD's may be.
    app.add_systems(eng::First, eng::system("look_first", [&](eng::Res<common::UiFocus> focus,
                                                              eng::Res<eng::VirtualTime> clock) {
        seen_open = focus->ui_open;
        seen_paused = clock->paused;
    }));
    app.set_state(common::AppState::Playing);
    app.update();  // play is entered
    EXPECT_EQ(app.world().resource<menu::MenuState>()->current(), Menu::Title);
    EXPECT_TRUE(app.world().resource<common::UiFocus>()->ui_open);
    EXPECT_TRUE(app.world().resource<eng::VirtualTime>()->paused);
    app.update();
    EXPECT_TRUE(seen_open) << "at the start of play's next frame";
    EXPECT_TRUE(seen_paused);
}

TEST(MenuPlugin, TheTitleHoldsTheClockAndCirclesThePlayerUntilPlayStarts) {
    PluginApp app(common::AppState::Playing, true);
    player::PlayerState player;
    player.body = app.world().spawn(eng::Transform::from_translation({10.0f, 2.0f, -4.0f}));
    app.insert_resource(player);
    const glm::vec3 target{10.0f, 2.0f, -4.0f};
    const auto expect_orbit = [&](int frame) {
        const auto& pose = app.world().resource<camera::CamRig>()->override_pose;
        ASSERT_TRUE(pose) << frame;
        const float angle = 0.06f * kFrameSeconds * float(frame);
        test::expect_near(pose->first, target + glm::vec3(75.0f * std::cos(angle), 40.0f, 75.0f * std::sin(angle)),
                          1e-3f, "eye");
        test::expect_near(pose->second, target + glm::vec3(0.0f, 8.0f, 0.0f), 1e-5f, "look");
        EXPECT_TRUE(app.hud().hidden) << frame;
        EXPECT_TRUE(app.paused()) << frame;
    };

    app.tap();
    EXPECT_EQ(app.menu().current(), Menu::Title);
    EXPECT_EQ(app.menu().built_screen, Menu::Title);
    EXPECT_TRUE(app.ui_open());
    expect_orbit(1);
    for (int frame = 2; frame <= 40; ++frame) app.tap();
    expect_orbit(40);  // on real time, with the game clock paused

    // A page opened from the title keeps the orbit going.
    app.menu().screen = Menu::Settings;
    app.menu().from_title = true;
    app.tap();
    expect_orbit(41);
    app.tap({KeyCode::Escape});
    EXPECT_EQ(app.menu().current(), Menu::Title);
    expect_orbit(42);

    app.world().resource_mut<settings::Settings>()->notice_seen = 100;  // what's new already seen
    app.tap({KeyCode::Space});
    EXPECT_EQ(app.menu().current(), Menu::Closed);
    EXPECT_FALSE(app.world().resource<camera::CamRig>()->override_pose);
    EXPECT_FALSE(app.hud().hidden);
    EXPECT_FALSE(app.ui_open());
    EXPECT_TRUE(app.paused()) << "the frame that began on the title";
    app.tap();
    EXPECT_FALSE(app.paused());

    // Given back once: the player's own F2 afterwards is theirs.
    app.hud().hidden = true;
    app.tap();
    app.tap();
    EXPECT_TRUE(app.hud().hidden);
}

TEST(MenuCursorSystem, ArrowsMoveTheOutlineAndAClosedMenuTakesItAway) {
    PluginApp app;
    const PluginPage page = lay_out_page(app, 1.0f, 3);
    app.menu().screen = Menu::Toys;
    const auto outlined = [&](eng::Entity e) { return app.world().get<ui::Outline>(e) != nullptr; };

    app.tap({KeyCode::ArrowDown});  // nothing focused: the top-left button takes it
    ASSERT_TRUE(outlined(page.buttons[0]));
    const ui::Outline& o = *app.world().get<ui::Outline>(page.buttons[0]);
    EXPECT_EQ(o.width, ui::Val::px(3.0f));
    EXPECT_EQ(o.offset, ui::Val::px(2.0f));
    EXPECT_EQ(o.color, glm::vec4(1.0f, 0.83f, 0.26f, 1.0f));

    app.tap({KeyCode::ArrowDown});
    EXPECT_FALSE(outlined(page.buttons[0]));
    EXPECT_TRUE(outlined(page.buttons[1]));
    EXPECT_EQ(app.world().resource<menu::MenuCursor>()->focused, page.buttons[1]);

    app.tap({KeyCode::KeyB});  // the toys page closes
    EXPECT_EQ(app.menu().current(), Menu::Closed);
    app.tap();
    EXPECT_FALSE(outlined(page.buttons[1]));
    EXPECT_FALSE(app.world().resource<menu::MenuCursor>()->focused);
}

// The backquote opens the console by what the layout types, or by the key's place where the
// layout makes it a dead key.
TEST(MenuHotkeySystem, TheBackquoteOpensTheConsoleByItsCharacterOrAsADeadKey) {
    struct Case {
        const char* what;
        KeyCode code;
        const char* character;  // what the layout makes of the key
        const char* text;
        bool repeat;
        bool opens;
    };
    const Case cases[] = {
        {"the backquote where it usually is", KeyCode::Backquote, "`", "`", false, true},
        {"typed by another key of the layout", KeyCode::Equal, "`", "`", false, true},
        {"a dead key in its place", KeyCode::Backquote, "^", "", false, true},
        {"its place typing a letter", KeyCode::Backquote, "\xC3\xB6", "\xC3\xB6", false, false},
        {"a repeat", KeyCode::Backquote, "`", "`", true, false},
        {"another key", KeyCode::KeyZ, "z", "z", false, false},
    };
    for (const Case& c : cases) {
        PluginApp app;
        app.insert_resource(menu::ConsoleKey{});
        eng::KeyboardInput k;
        k.key_code = c.code;
        k.logical_key = {eng::NamedKey::None, c.character};
        k.text = c.text;
        k.repeat = c.repeat;
        app.world().resource_mut<eng::Messages<eng::KeyboardInput>>()->write(k);
        app.tap();
        EXPECT_EQ(app.menu().current() == Menu::Console, c.opens) << c.what;
    }
}

TEST(MenuCursorSystem, EnterPressesTheFocusedButtonOnceAndNoOneElseSeesIt) {
    PluginApp app;
    const PluginPage page = lay_out_page(app, 1.0f, 2);
    app.insert_resource(menu::ConsoleKey{});
    app.tap({KeyCode::Enter});
    ASSERT_EQ(app.menu().current(), Menu::Console) << "in play Enter reaches the page keys";

    app.menu().screen = Menu::WhatsNew;  // where the page keys would close on Enter
    app.tap({KeyCode::ArrowDown});
    const auto interaction = [&] { return *app.world().get<ui::Interaction>(page.buttons[0]); };

    app.keys().press(KeyCode::Enter);
    app.update();
    EXPECT_EQ(interaction(), ui::Interaction::Pressed);
    EXPECT_EQ(app.menu().current(), Menu::WhatsNew) << "the page keys never saw Enter";
    EXPECT_FALSE(app.keys().pressed(KeyCode::Enter));
    EXPECT_FALSE(app.keys().just_pressed(KeyCode::Enter));

    // Enter still held, the keyboard repeating it: the press is let go and not made again.
    app.keys().clear();
    app.keys().press(KeyCode::Enter);
    app.update();
    EXPECT_EQ(interaction(), ui::Interaction::None);
    EXPECT_FALSE(app.world().resource<menu::MenuCursor>()->pressed);
    EXPECT_EQ(app.menu().current(), Menu::WhatsNew);
    app.keys().release(KeyCode::Enter);
    app.keys().clear();
    app.tap();
    EXPECT_EQ(interaction(), ui::Interaction::None);
}

TEST(MenuCursorSystem, TheFocusScrollsIntoItsPanel) {
    // 80 px rows in a 200 px panel: the third row's bottom lies 48 px below the panel's bottom
    // less its 8 px margin; at twice the scale the margin stays 8 physical pixels. The rows step
    // to the right, so that Right and Left (which do not scroll by themselves) walk them.
    struct Case {
        float scale;
        float down;
    };
    for (const Case& c : {Case{1.0f, 48.0f}, Case{2.0f, 44.0f}}) {
        PluginApp app;
        const PluginPage page = lay_out_page(app, c.scale, 6, 80.0f, 200.0f, 20.0f);
        app.menu().screen = Menu::Toys;
        const auto scroll = [&] { return app.world().get<ui::ScrollPosition>(page.panel)->y; };
        app.tap({KeyCode::ArrowRight});
        app.tap({KeyCode::ArrowRight});
        EXPECT_EQ(app.world().resource<menu::MenuCursor>()->focused, page.buttons[1]);
        EXPECT_EQ(scroll(), 0.0f) << c.scale << ": the second row is in view";
        app.tap({KeyCode::ArrowRight});
        EXPECT_EQ(app.world().resource<menu::MenuCursor>()->focused, page.buttons[2]);
        EXPECT_NEAR(scroll(), c.down, 1e-3f) << c.scale;
        // The page's rebuild (a press on it) keeps the offset the focus brought, so the focus
        // comes back on the button it left.
        EXPECT_NEAR(app.menu().scroll, c.down, 1e-3f) << c.scale;
        app.tap({KeyCode::ArrowLeft});
        app.tap({KeyCode::ArrowLeft});
        EXPECT_EQ(app.world().resource<menu::MenuCursor>()->focused, page.buttons[0]);
        EXPECT_EQ(scroll(), 0.0f) << c.scale << ": back up, never above the top";
    }
}

TEST(MenuScrollSystem, KeysAndTheWheelScrollWithinTheContent) {
    // Three 100 px rows in a 100 px panel: 200 px to scroll, at any UI scale.
    for (const float scale : {1.0f, 2.0f}) {
        PluginApp app;
        const PluginPage page = lay_out_page(app, scale, 3, 100.0f, 100.0f);
        app.menu().screen = Menu::Toys;
        struct Step {
            std::vector<KeyCode> keys;
            std::vector<eng::MouseWheel> wheel;
            float scroll;
        };
        const Step steps[] = {
            {{KeyCode::PageDown}, {}, 200.0f},                              // 420 stops at the end
            {{}, {{eng::ScrollUnit::Line, 0.0f, 1.0f}}, 144.0f},            // a line up is 56 px
            {{}, {{eng::ScrollUnit::Pixel, 0.0f, -10.0f}}, 154.0f},         // pixels as they are
            {{KeyCode::PageUp}, {}, 0.0f},
        };
        for (const Step& s : steps) {
            for (const eng::MouseWheel& w : s.wheel) app.world().write_message(w);
            app.tap(s.keys);
            EXPECT_NEAR(app.menu().scroll, s.scroll, 1e-3f) << scale;
            EXPECT_NEAR(app.world().get<ui::ScrollPosition>(page.panel)->y, s.scroll, 1e-3f) << scale;
        }
        // Held, the arrow goes on every frame.
        app.keys().press(KeyCode::ArrowDown);
        app.update();
        app.keys().clear();
        app.update();
        EXPECT_NEAR(app.menu().scroll, 28.0f, 1e-3f) << scale;
    }
}

TEST(MenuScrollSystem, APanelTallerThanItsContentNeverScrolls) {
    PluginApp app;
    const PluginPage page = lay_out_page(app, 1.0f, 1, 50.0f, 100.0f);
    app.menu().screen = Menu::Toys;
    app.tap({KeyCode::PageDown});
    EXPECT_EQ(app.world().get<ui::ScrollPosition>(page.panel)->y, 0.0f);
    EXPECT_EQ(app.menu().scroll, 0.0f);
}

}  // namespace
