// The menu in the whole game on the default seed: Esc freezes the island under the pause screen,
// whose numbers are the player's; the arrow keys and Enter press its buttons without a mouse,
// Tab and the strip's keys move between pages, a toy bought with a click closes the catalogue,
// its commands save, step the radio, open the map and quit, and the things-to-do page offers
// SHOW ME for every attraction that stands. With QUILL_SHOT_DIR set the pictures are kept
// there (menu_pause.png, menu_focus.png).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "activities/activities.h"
#include "audio/audio_settings.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "menu_state/menu_state.h"
#include "noise/noise.h"
#include "save/save.h"
#include "settings/settings.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/menu_tree.h"
#include "support/picture.h"

namespace {

namespace ui = eng::ui;
using K = menu::MenuAction::Kind;
using Screen = menu::MenuState::Screen;

class MenuGame : public test::GameSuite {
protected:
    void SetUp() override {
        GameSuite::SetUp();
        if (HasFatalFailure()) return;
        eng::World& w = shared_game().world();
        menu::MenuState& menu = *w.resource_mut<menu::MenuState>();
        menu.open(menu::MenuState::Closed);
        w.resource_mut<hud::HudState>()->map_open = false;
        shared_game().frames(3);
    }
    test::Game& game() { return shared_game(); }
    eng::World& world() { return shared_game().world(); }
    Screen screen() { return world().resource<menu::MenuState>()->current(); }
    bool paused() { return world().resource<eng::VirtualTime>()->paused; }
    double game_seconds() { return world().resource<eng::VirtualTime>()->elapsed_secs_f64(); }

    std::optional<ui::Rect> text_rect(std::string_view text) { return test::MenuTree{world()}.shown_rect(text); }
    bool shows(std::string_view text) { return text_rect(text).has_value(); }

    // The button carrying `kind`, and where it lies.
    std::optional<std::pair<eng::Entity, ui::Rect>> button(K kind) {
        std::optional<std::pair<eng::Entity, ui::Rect>> found;
        world().query<eng::Entity, const menu::MenuAction&, const ui::ComputedNode&>().each(
            [&](eng::Entity e, const menu::MenuAction& a, const ui::ComputedNode& n) {
                if (a.kind == kind) found = {e, n.layout.rect()};
            });
        return found;
    }
    // A click in the middle of the button of `kind`, as the mouse does it.
    void click(K kind) {
        game().seconds(0.8f);  // the buttons' slides have come to rest where the pointer aims
        const auto b = button(kind);
        ASSERT_TRUE(b) << "a button of kind " << int(kind);
        const float s = world().resource<ui::UiTarget>()->scale_factor;
        game().point((b->second.min + b->second.max) * 0.5f / s);
        game().frames(2);
        game().click(eng::MouseButton::Left);
        game().frames(4);
    }
};

using MenuGameGl = MenuGame;

// Gold: much red, less green, little blue.
int gold_pixels(const eng::Screenshot& shot, const ui::Rect& r) {
    return test::pixels_where(test::Picture{shot}, r.min, r.max, [](glm::vec3 c) {
        return c.r > 0.85f && c.g > 0.6f && c.g < 0.92f && c.b < 0.45f;
    });
}

}  // namespace

TEST_F(MenuGameGl, EscFreezesTheIslandUnderThePauseScreenWithThePlayersNumbers) {
    economy::Stats& stats = *world().resource_mut<economy::Stats>();
    stats.money = 1234567;
    stats.trees = 12;
    stats.topspeed = 123.6f;
    game().tap(eng::KeyCode::Escape);
    game().frames(3);
    ASSERT_EQ(screen(), menu::MenuState::Pause);
    EXPECT_TRUE(paused());
    EXPECT_TRUE(world().resource<common::UiFocus>()->ui_open);
    const double frozen = game_seconds();
    game().frames(8);
    EXPECT_EQ(game_seconds(), frozen) << "the clock stands still";

    EXPECT_TRUE(shows("$1,234,567"));
    EXPECT_TRUE(shows("12"));
    EXPECT_TRUE(shows("124 km/h"));
    // The numbers given above win trophies of their own on the way in.
    int won = 0;
    for (const unsigned __int128 half : world().resource<economy::Stats>()->trophies)
        won += std::popcount(static_cast<std::uint64_t>(half)) + std::popcount(static_cast<std::uint64_t>(half >> 64));
    EXPECT_TRUE(shows(fmt::format("{}/197", won))) << won << " trophies won";
    EXPECT_TRUE(shows("CONTROLS"));
    EXPECT_TRUE(shows("RESUME (ESC)"));
    EXPECT_TRUE(shows("Everything is fine. The world is waiting for you."));

    game().seconds(1.0f);  // the slides have come to rest (they run on real time)
    const std::optional<eng::Screenshot> shot = game().shot("menu_pause");
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 1600u);
    const std::optional<ui::Rect> heading = text_rect("PAUSED");
    ASSERT_TRUE(heading);
    // Two texts read "PAUSED": the heading and the tab strip's pill. Both are gold.
    int gold_headings = 0;
    world().query<const ui::Text&, const ui::ComputedNode&>().each([&](const ui::Text& t, const ui::ComputedNode& n) {
        if (t.text != "PAUSED") return;
        const ui::Rect r = n.layout.rect();
        // The heading's letters are gold; the pill is gold behind dark letters.
        gold_headings += gold_pixels(*shot, r) > int(0.1f * r.size().x * r.size().y);
    });
    EXPECT_EQ(gold_headings, 2);
    // The chips' and the controls' texts are light on the dimmed island.
    const std::optional<ui::Rect> controls = text_rect("CONTROLS");
    ASSERT_TRUE(controls);
    EXPECT_GT(gold_pixels(*shot, *controls), 20);

    game().tap(eng::KeyCode::Escape);
    game().frames(3);
    EXPECT_EQ(screen(), menu::MenuState::Closed);
    EXPECT_FALSE(paused());
    EXPECT_FALSE(shows("RESUME (ESC)"));
    game().frames(4);
    EXPECT_GT(game_seconds(), frozen) << "the clock runs again";
}

TEST_F(MenuGameGl, ArrowsAndEnterStepTheRadioWithAGoldOutlineOnTheFocus) {
    audio::AudioSettings& radio = *world().resource_mut<audio::AudioSettings>();
    radio.radio_on = true;
    radio.radio_station = 0;
    game().tap(eng::KeyCode::Escape);
    game().frames(3);
    ASSERT_EQ(screen(), menu::MenuState::Pause);

    game().tap(eng::KeyCode::ArrowDown);
    game().frames(3);
    const menu::MenuCursor& cursor = *world().resource<menu::MenuCursor>();
    ASSERT_TRUE(cursor.focused);
    const ui::Outline* outline = world().get<ui::Outline>(*cursor.focused);
    ASSERT_TRUE(outline) << "the focused button is outlined";
    EXPECT_EQ(outline->width, ui::Val::px(3.0f));
    game().seconds(1.0f);
    const std::optional<eng::Screenshot> shot = game().shot("menu_focus");
    ASSERT_TRUE(shot);
    const ui::Rect r = world().get<ui::ComputedNode>(*cursor.focused)->layout.rect();
    // The ring just outside the button.
    const ui::Rect ring{r.min - glm::vec2(6.0f), r.max + glm::vec2(6.0f)};
    EXPECT_GT(gold_pixels(*shot, ring), int(r.size().x));

    // Down through the page until the radio's button holds the focus: it stands right of WORLDS.
    for (int i = 0; i < 40; ++i) {
        const std::optional<eng::Entity> f = world().resource<menu::MenuCursor>()->focused;
        const menu::MenuAction* a = f ? world().get<menu::MenuAction>(*f) : nullptr;
        if (a && a->kind == K::CycleRadio) break;
        game().tap(a && a->kind == K::OpenWorlds ? eng::KeyCode::ArrowRight : eng::KeyCode::ArrowDown);
        game().frames(2);
    }
    const std::optional<eng::Entity> f = world().resource<menu::MenuCursor>()->focused;
    ASSERT_TRUE(f);
    ASSERT_EQ(world().get<menu::MenuAction>(*f)->kind, K::CycleRadio);
    EXPECT_TRUE(shows("RADIO: DORVEL FM"));
    game().tap(eng::KeyCode::Enter);
    game().frames(4);
    EXPECT_EQ(world().resource<audio::AudioSettings>()->radio_station, 1u);
    EXPECT_EQ(screen(), menu::MenuState::Pause) << "Enter pressed the button, and opened nothing else";
    EXPECT_TRUE(shows("RADIO: SMOOTH MOO JAZZ"));
    // After the rebuild the focus comes back to the same place.
    game().frames(3);
    const std::optional<eng::Entity> back = world().resource<menu::MenuCursor>()->focused;
    ASSERT_TRUE(back);
    EXPECT_EQ(world().get<menu::MenuAction>(*back)->kind, K::CycleRadio);
}

TEST_F(MenuGameGl, TabOpensTheGarageAndClosesItAndTheMapKeepsTheClockStill) {
    game().tap(eng::KeyCode::Tab);
    game().frames(3);
    EXPECT_EQ(screen(), menu::MenuState::Garage);
    EXPECT_TRUE(paused());
    game().tap(eng::KeyCode::Tab);
    game().frames(3);
    EXPECT_EQ(screen(), menu::MenuState::Closed);
    EXPECT_FALSE(paused());

    game().tap(eng::KeyCode::Escape);
    game().frames(3);
    click(K::OpenMap);
    EXPECT_EQ(screen(), menu::MenuState::Closed);
    EXPECT_TRUE(world().resource<hud::HudState>()->map_open);
    EXPECT_TRUE(paused()) << "the big map keeps the game still";
    game().tap(eng::KeyCode::Escape);  // closes the map alone
    game().frames(3);
    EXPECT_FALSE(world().resource<hud::HudState>()->map_open);
    EXPECT_EQ(screen(), menu::MenuState::Closed);
    EXPECT_FALSE(paused());
}

// A machine that draws a frame every half second gives the game 50 ms of game time a frame:
// a minute of play on the wall clock is 6 s of game time, and the world must be saved all the
// same. Two real minutes of such frames are driven here by a time strategy of 0.5 s a frame.
TEST_F(MenuGameGl, AtTwoFramesASecondTheWorldIsSavedWithinAMinuteOfPlay) {
    const std::filesystem::path file = save::context().saves_dir / "quillmoor.sav";
    std::filesystem::remove(file);
    game().draw_world(false);
    game().app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(500)));
    const double game_before = game_seconds();
    int frames = 0;
    for (; frames < 240 && !std::filesystem::exists(file); ++frames) game().frames(1);
    EXPECT_TRUE(std::filesystem::exists(file)) << "no save in two minutes";
    EXPECT_LE(frames, 121) << "a minute of play is 120 frames of half a second";
    EXPECT_LT(game_seconds() - game_before, 6.1) << "while the game clock counted only a tenth of it";
    game().app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(
        std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(test::Game::kFrameSecs))));
}

// A toy bought with the mouse drops and the catalogue closes at once, the game running again;
// from then on one B opens the page and one B closes it.
TEST_F(MenuGameGl, ABuyClickClosesTheToyCatalogueAndOneBThenOpensOrClosesIt) {
    world().resource_mut<economy::Stats>()->money = 1000;
    game().tap(eng::KeyCode::KeyB);
    game().frames(3);
    ASSERT_EQ(screen(), Screen::Toys);
    game().seconds(0.8f);  // the cards have come to rest where the pointer aims
    std::optional<ui::Rect> beach_ball;
    world().query<const menu::MenuAction&, const ui::ComputedNode&>().each(
        [&](const menu::MenuAction& a, const ui::ComputedNode& n) {
            if (a.kind == K::BuyToy && a.first == 0) beach_ball = n.layout.rect();
        });
    ASSERT_TRUE(beach_ball);
    const float s = world().resource<ui::UiTarget>()->scale_factor;
    game().point((beach_ball->min + beach_ball->max) * 0.5f / s);
    game().frames(2);
    const std::int64_t money = world().resource<economy::Stats>()->money;
    game().click(eng::MouseButton::Left);
    game().frames(4);
    EXPECT_EQ(world().resource<economy::Stats>()->money, money - 5) << "the Beach Ball is paid for";
    EXPECT_EQ(screen(), Screen::Closed);
    EXPECT_FALSE(paused());
    EXPECT_FALSE(shows("THE TOY CATALOGUE"));

    for (const Screen want : {Screen::Toys, Screen::Closed, Screen::Toys, Screen::Closed}) {
        game().tap(eng::KeyCode::KeyB);
        game().frames(3);
        EXPECT_EQ(screen(), want);
        EXPECT_EQ(shows("THE TOY CATALOGUE"), want == Screen::Toys);
        EXPECT_EQ(paused(), want == Screen::Toys);
    }
}

TEST_F(MenuGameGl, SaveGameWritesTheWorldAndSaysSoAndQuitSavesAndExits) {
    const std::filesystem::path file = save::context().saves_dir / "quillmoor.sav";
    std::filesystem::remove(file);
    game().tap(eng::KeyCode::Escape);
    game().frames(3);
    click(K::SaveGame);
    EXPECT_TRUE(std::filesystem::exists(file));
    game().frames(3);
    EXPECT_TRUE(shows("Game saved. Your chaos is preserved for posterity."));

    std::filesystem::remove(file);
    world().resource_mut<economy::Stats>()->trees = 4321;
    // Every command shows at 1600 x 900: QUIT is in reach without scrolling.
    const auto quit = button(K::Quit);
    ASSERT_TRUE(quit);
    EXPECT_LE(quit->second.max.y, 900.0f * world().resource<ui::UiTarget>()->scale_factor);
    click(K::Quit);
    ASSERT_TRUE(game().app.exit_requested());
    EXPECT_EQ(game().app.exit_requested()->code, 0);
    ASSERT_TRUE(std::filesystem::exists(file)) << "quitting saved first";
    const auto text = eng::os::read_file(file);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("4321"), std::string::npos);
}

namespace {

// The attractions stand a few seconds into play; from then on each row of theirs offers SHOW ME,
// the arrow keys reach it and Enter on it sets the waypoint.
TEST_F(MenuGameGl, EveryAttractionThatStandsOffersShowMeAndTheArrowsReachIt) {
    game().seconds(12.0f);
    const std::vector<std::string_view> attractions{
        "THE HELICOPTER", "MINI GOLF", "THE ZOREREDUDA", "THE FAIR",  "THE COW-ROUSEL",
        "TRAMPOLINES",    "THE SLAKKENRACE", "THE VOLKSTUIN", "THE TELESCOPE", "KITES",
        "PARAGLIDING",    "HIDE AND SEEK", "MESSAGE IN A BOTTLE", "MADAME DORVELA", "DUNK THE MAYOR",
        "HET RAD"};
    game().tap(eng::KeyCode::KeyO);
    game().frames(4);
    ASSERT_EQ(screen(), Screen::ThingsToDo);
    std::vector<std::uint8_t> show_me;
    world().query<const menu::MenuAction&>().each([&](const menu::MenuAction& a) {
        if (a.kind == K::GoTo) show_me.push_back(a.first);
    });
    const activities::Board& board = *world().resource<activities::Board>();
    // Seed 1337's roads have room for 24 of the 25 boards: the row counts out of those.
    const auto boards = std::find_if(board.entries.begin(), board.entries.end(),
                                     [](const activities::BoardEntry& e) { return e.title == "DORVEL BOARDS"; });
    ASSERT_NE(boards, board.entries.end());
    EXPECT_EQ(boards->line, "0/24 smashed");
    std::optional<std::uint8_t> coaster;
    for (const std::string_view title : attractions) {
        const auto row = std::find_if(board.entries.begin(), board.entries.end(),
                                      [&](const activities::BoardEntry& e) { return e.title == title; });
        ASSERT_NE(row, board.entries.end()) << title;
        EXPECT_TRUE(row->target) << title << " has a place once it stands";
        const auto index = std::uint8_t(row - board.entries.begin());
        EXPECT_NE(std::find(show_me.begin(), show_me.end(), index), show_me.end()) << title << ": SHOW ME";
        if (title == "THE ZOREREDUDA") coaster = index;
    }
    ASSERT_TRUE(coaster);

    // Along the cards, a row down where a row ends, until the coaster's SHOW ME holds the focus.
    const auto focused_go_to = [&]() -> std::optional<std::uint8_t> {
        const std::optional<eng::Entity> f = world().resource<menu::MenuCursor>()->focused;
        const menu::MenuAction* a = f ? world().get<menu::MenuAction>(*f) : nullptr;
        if (a && a->kind == K::GoTo) return a->first;
        return std::nullopt;
    };
    // Into the cards, then a key at a time towards the coaster's button as a player would steer.
    std::optional<ui::Rect> goal;
    world().query<const menu::MenuAction&, const ui::ComputedNode&>().each(
        [&](const menu::MenuAction& a, const ui::ComputedNode& n) {
            if (a.kind == K::GoTo && a.first == *coaster) goal = n.layout.rect();
        });
    ASSERT_TRUE(goal);
    for (int i = 0; i < 40 && focused_go_to() != coaster; ++i) {
        eng::KeyCode key = eng::KeyCode::ArrowDown;
        const std::optional<eng::Entity> f = world().resource<menu::MenuCursor>()->focused;
        if (focused_go_to()) {
            const ui::Rect at = world().get<ui::ComputedNode>(*f)->layout.rect();
            const glm::vec2 off = (goal->min + goal->max - at.min - at.max) * 0.5f;
            if (std::abs(off.y) > at.size().y) key = off.y < 0.0f ? eng::KeyCode::ArrowUp : eng::KeyCode::ArrowDown;
            else key = off.x < 0.0f ? eng::KeyCode::ArrowLeft : eng::KeyCode::ArrowRight;
        }
        game().tap(key);
        game().frames(2);
    }
    ASSERT_EQ(focused_go_to(), coaster) << "the arrows reach the coaster's SHOW ME";
    game().tap(eng::KeyCode::Enter);
    game().frames(4);
    const activities::Waypoint& w = *world().resource<activities::Waypoint>();
    EXPECT_EQ(w.name, "the Zorereduda");
    EXPECT_TRUE(w.target);
    world().resource_mut<activities::Waypoint>()->target.reset();
}

}  // namespace

// The settings page's graphics level up to GORGEOUS and back to FAST on the software GL the
// players have: what the higher level drew with (its pictures at full size, its samples,
// occlusion and history, the four cascades) is let go again.
TEST_F(MenuGameGl, GorgeousAndBackToFastGivesItsPicturesBack) {
    const std::uint8_t was = world().resource<settings::Settings>()->graphics;
    world().remove_resource<settings::StandardLevels>();
    world().resource_mut<settings::Settings>()->graphics = 0;
    game().frames(eng::Renderer::kIdleFrames + 5);
    const eng::Renderer* renderer = eng::app_renderer(world());
    ASSERT_TRUE(renderer);
    const std::uint64_t fast = renderer->target_bytes();
    world().resource_mut<settings::Settings>()->graphics = 3;
    game().frames(5);
    EXPECT_GT(renderer->target_bytes(), fast);
    world().resource_mut<settings::Settings>()->graphics = 0;
    game().frames(eng::Renderer::kIdleFrames + 5);
    EXPECT_EQ(renderer->target_bytes(), fast);
    world().insert_resource(settings::StandardLevels{});
    world().resource_mut<settings::Settings>()->graphics = was;
    game().frames(2);
}

namespace {

// Where each text that shows now stands.
std::vector<ui::Rect> shown_texts(eng::World& w) {
    std::vector<ui::Rect> out;
    w.query<const ui::Text&, const ui::ComputedNode&, const eng::InheritedVisibility*>().each(
        [&](const ui::Text& t, const ui::ComputedNode& n, const eng::InheritedVisibility* v) {
            if (!t.text.empty() && n.layout.displayed && (!v || v->visible) && n.size().x > 0.0f && n.size().y > 0.0f)
                out.push_back(n.layout.rect());
        });
    return out;
}

// What of a page may differ between two visits: its texts, pictures, materials and buttons
// (hovered, focused, bought), a little wider for their shadows and outlines.
std::vector<ui::Rect> changing_parts(eng::World& w) {
    std::vector<ui::Rect> out;
    w.query<eng::Entity, const ui::ComputedNode&, const eng::InheritedVisibility*>().each(
        [&](eng::Entity e, const ui::ComputedNode& n, const eng::InheritedVisibility* v) {
            if (!n.layout.displayed || (v && !v->visible)) return;
            if (!w.get<ui::Text>(e) && !w.get<ui::ImageNode>(e) && !w.get<ui::MaterialNode>(e) &&
                !w.get<menu::MenuAction>(e))
                return;
            const ui::Rect r = n.layout.rect();
            out.push_back({r.min - glm::vec2(8.0f), r.max + glm::vec2(8.0f)});
        });
    return out;
}

// Pixels where a text of `gone` stood and nothing of the page that may change stands now, that
// differ clearly between the page's first picture and this one.
int stale_pixels(const eng::Screenshot& first, const eng::Screenshot& now, const std::vector<ui::Rect>& gone,
                 const std::vector<ui::Rect>& changing) {
    if (first.width != now.width || first.height != now.height) return -1;
    const test::Picture a{first}, b{now};
    std::vector<bool> counted(std::size_t(now.width) * now.height, false);
    int stale = 0;
    for (const ui::Rect& r : gone)
        for (int y = std::max(int(r.min.y), 0); y < std::min(int(std::ceil(r.max.y)), int(now.height)); ++y)
            for (int x = std::max(int(r.min.x), 0); x < std::min(int(std::ceil(r.max.x)), int(now.width)); ++x) {
                const std::size_t i = std::size_t(y) * now.width + std::size_t(x);
                const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
                if (counted[i] || std::any_of(changing.begin(), changing.end(), [&](const ui::Rect& c) { return c.contains(p); }))
                    continue;
                counted[i] = true;
                const glm::vec3 d = glm::abs(a.at(x, y) - b.at(x, y));
                stale += d.r + d.g + d.b > 0.3f;
            }
    return stale;
}

}  // namespace

// A machine that draws four frames a second: the things-to-do page, the map for a few minutes,
// the pause screen, the settings, the wardrobe with a BUY and back to play. The painter lets go
// of what a page drew some six hundred draws after it went; the wardrobe stands past that, so a
// BUY rebuilds it with that room. The texts of every page gone are gone from the picture too:
// where they stood, and nothing of the page shown now that may change stands, each page looks
// as it did when it first showed.
TEST_F(MenuGameGl, AtFourFramesASecondNoTextOfAPageThatIsGoneStaysOnScreen) {
    world().resource_mut<economy::Stats>()->money = 1000000;
    world().resource_mut<sky::TimeOfDay>()->speed = 0.0f;
    // A wall fills the view, still behind the pages: what differs between two pictures is the UI's.
    const glm::vec3 eye = game().player_position() + glm::vec3(0.0f, 40.0f, 0.0f);
    game().box(eye + glm::vec3(0.0f, 0.0f, -9.0f), {120.0f, 120.0f, 1.0f}, {0.3f, 0.35f, 0.4f});
    game().look(eye, eye + glm::vec3(0.0f, 0.0f, -1.0f));
    // The suite's step again however the test ends.
    struct Step {
        eng::App& app;
        ~Step() {
            app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(
                std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(test::Game::kFrameSecs))));
        }
    } step{game().app};
    game().app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(250)));
    int frames = 0;  // since the things-to-do page went, each a draw of the UI
    const auto play = [&](int n) {
        game().frames(n);
        frames += n;
    };
    const auto show = [&](Screen page) {
        world().resource_mut<menu::MenuState>()->open(page);
        play(12);  // built, and its slides at rest
    };
    // The pointer rests in a corner, where it lights no button.
    const auto picture = [&](std::string_view name) {
        game().point({2.0f, 2.0f});
        play(2);
        std::optional<eng::Screenshot> shot = game().shot(name);
        return shot ? std::move(*shot) : eng::Screenshot{};
    };
    std::vector<ui::Rect> gone;
    const auto leave = [&] {
        const std::vector<ui::Rect> texts = shown_texts(world());
        gone.insert(gone.end(), texts.begin(), texts.end());
    };
    // The pages as they first show, with nothing gone before them.
    const eng::Screenshot play_first = picture("menu_slow_play_first");
    show(Screen::Pause);
    const eng::Screenshot pause_first = picture("menu_slow_pause_first");
    leave();
    show(Screen::Settings);
    const eng::Screenshot settings_first = picture("menu_slow_settings_first");
    leave();
    show(Screen::Wardrobe);
    const eng::Screenshot wardrobe_first = picture("menu_slow_wardrobe_first");
    leave();
    show(Screen::ThingsToDo);
    leave();
    show(Screen::Closed);
    frames = 0;
    // Where a gone text stood, what differs from the page's first picture.
    const auto check = [&](const eng::Screenshot& first, std::string_view name) {
        const eng::Screenshot now = picture(name);
        EXPECT_EQ(stale_pixels(first, now, gone, changing_parts(world())), 0) << name;
    };
    world().resource_mut<hud::HudState>()->map_open = true;
    play(520);
    leave();
    // Esc closes the map alone, and the next one pauses.
    game().tap(eng::KeyCode::Escape);
    play(3);
    ASSERT_FALSE(world().resource<hud::HudState>()->map_open);
    game().tap(eng::KeyCode::Escape);
    play(12);
    ASSERT_EQ(screen(), Screen::Pause);
    check(pause_first, "menu_slow_pause");
    leave();
    show(Screen::Settings);
    check(settings_first, "menu_slow_settings");
    leave();
    show(Screen::Wardrobe);
    ASSERT_LT(frames, 600) << "the wardrobe shows before the things-to-do page's room is let go";
    // Past the sweep that lets the things-to-do page's room go, which comes every 64 draws.
    play(std::max(690 - frames, 0));
    std::optional<eng::Entity> buy;
    const test::MenuTree tree{world()};
    world().query<eng::Entity, const menu::MenuAction&>().each([&](eng::Entity e, const menu::MenuAction& a) {
        if (!buy && a.kind == K::ChangeLook && tree.label(e).starts_with("BUY")) buy = e;
    });
    ASSERT_TRUE(buy) << "a BUY in the wardrobe";
    const float s = world().resource<ui::UiTarget>()->scale_factor;
    const ui::Rect at = world().get<ui::ComputedNode>(*buy)->layout.rect();
    game().point((at.min + at.max) * 0.5f / s);
    play(2);
    game().click(eng::MouseButton::Left);
    play(8);
    check(wardrobe_first, "menu_slow_wardrobe");
    leave();
    show(Screen::Closed);
    check(play_first, "menu_slow_play");
}
