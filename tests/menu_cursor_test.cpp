#include <gtest/gtest.h>

#include <glm/vec2.hpp>

#include <optional>
#include <vector>

#include "engine/input.h"
#include "menu/cursor.h"

namespace {

using menu::Arrow;
using menu::Box;
using menu::FocusMove;

// A pause-screen-like page: a column of three wide buttons, then a row of two below.
//   0 (400,100)
//   1 (400,160)
//   2 (400,220)
//   3 (300,300)   4 (500,300)
const std::vector<glm::vec2> kPage = {{400, 100}, {400, 160}, {400, 220}, {300, 300}, {500, 300}};

}  // namespace

TEST(MenuCursor, ArrowsPickTheNearestButtonThatWayWeighingSidewaysMore) {
    struct Case {
        const char* what;
        std::vector<glm::vec2> centres;
        std::optional<std::size_t> focused;
        Arrow arrow;
        std::optional<std::size_t> expect;
    };
    for (const Case& c : {
             Case{"down the column", kPage, 0, Arrow::Down, 1},
             Case{"up the column", kPage, 2, Arrow::Up, 1},
             Case{"down off the column: the row's tie keeps the first", kPage, 2, Arrow::Down, 3},
             Case{"right along the row", kPage, 3, Arrow::Right, 4},
             Case{"up from the row's right end", kPage, 4, Arrow::Up, 2},
             Case{"nothing further up keeps the focus", kPage, 0, Arrow::Up, std::nullopt},
             Case{"nothing further right keeps the focus", kPage, 4, Arrow::Right, std::nullopt},
             // 4 px is not far enough that way; 4.5 px is, however far to the side.
             Case{"exactly 4 px ahead does not count", {{0, 0}, {4, 0}}, 0, Arrow::Right, std::nullopt},
             Case{"just over 4 px ahead counts", {{0, 0}, {4.5f, 300}}, 0, Arrow::Right, 1},
             // Ahead 100 and aside 10 scores 125; ahead 40 and aside 40 scores 140.
             Case{"sideways costs two and a half times", {{0, 0}, {40, 40}, {100, 10}}, 0, Arrow::Right, 2},
             Case{"a sideways neighbour is never that way", {{0, 0}, {0, 50}}, 0, Arrow::Right, std::nullopt},
         }) {
        EXPECT_EQ(menu::choose_focus(c.centres, FocusMove{c.focused, c.arrow, std::nullopt}), c.expect) << c.what;
    }
}

TEST(MenuCursor, WithoutAFocusTheTopLeftButtonTakesIt) {
    // x + 4y: (500,10) scores 540 and beats (100,120) at 580; ties keep the first.
    const std::vector<glm::vec2> centres = {{100, 120}, {500, 10}, {460, 20}};
    EXPECT_EQ(menu::choose_focus(centres, FocusMove{std::nullopt, Arrow::Down, std::nullopt}), 1u);
    EXPECT_EQ(menu::choose_focus(centres, FocusMove{}), 1u);
    // The focused button not among the candidates counts as no focus.
    EXPECT_EQ(menu::choose_focus(centres, FocusMove{7, Arrow::Up, std::nullopt}), 1u);
    EXPECT_EQ(menu::choose_focus(std::vector<glm::vec2>{}, FocusMove{}), std::nullopt);
}

TEST(MenuCursor, RestoringPicksTheButtonNearestToWhereTheFocusWas) {
    EXPECT_EQ(menu::choose_focus(kPage, FocusMove{std::nullopt, std::nullopt, glm::vec2{410, 215}}), 2u);
    EXPECT_EQ(menu::choose_focus(kPage, FocusMove{std::nullopt, std::nullopt, glm::vec2{480, 290}}), 4u);
    // Halfway between the row's two buttons and further from the column: the first keeps it.
    EXPECT_EQ(menu::choose_focus(kPage, FocusMove{std::nullopt, std::nullopt, glm::vec2{400, 340}}), 3u);
}

TEST(MenuCursor, OneArrowAFrameInTheOrderUpDownLeftRight) {
    EXPECT_EQ(menu::first_arrow(false, true, true, true), Arrow::Down);
    EXPECT_EQ(menu::first_arrow(true, true, false, false), Arrow::Up);
    EXPECT_EQ(menu::first_arrow(false, false, false, true), Arrow::Right);
    EXPECT_EQ(menu::first_arrow(false, false, false, false), std::nullopt);
}

TEST(MenuCursor, OnlyAMouseMoveOverTwoPixelsLeavesKeyboardMode) {
    const std::vector<eng::MouseMotion> small = {{{1.5f, 1.3f}}, {{-2.0f, 0.0f}}};
    const std::vector<eng::MouseMotion> big = {{{1.0f, 0.0f}}, {{2.0f, 0.5f}}};
    EXPECT_FALSE(menu::mouse_moved(small));
    EXPECT_TRUE(menu::mouse_moved(big));
    EXPECT_FALSE(menu::mouse_moved(std::vector<eng::MouseMotion>{}));
}

TEST(MenuScroll, AFocusedButtonIsScrolledEightPixelsInsideThePanel) {
    // The panel spans y 100..500.
    const Box panel{{300, 300}, {200, 200}};
    struct Case {
        const char* what;
        float position;
        Box button;
        float inverse_scale;
        float expect;
    };
    for (const Case& c : {
             Case{"inside: stays", 120, {{300, 300}, {100, 20}}, 1.0f, 120},
             Case{"just inside the margins: stays", 120, {{300, 128}, {100, 20}}, 1.0f, 120},
             Case{"above the top margin: up by the gap", 120, {{300, 110}, {100, 20}}, 1.0f, 102},
             Case{"below the bottom margin: down by the gap", 120, {{300, 490}, {100, 20}}, 1.0f, 138},
             Case{"the gap is scaled", 120, {{300, 490}, {100, 20}}, 0.5f, 129},
             Case{"never above the top", 5, {{300, 40}, {100, 20}}, 1.0f, 0},
             // Taller than the panel: the top is brought in first.
             Case{"taller than the panel", 50, {{300, 300}, {100, 250}}, 1.0f, 0},
         }) {
        EXPECT_FLOAT_EQ(menu::scroll_into_view(c.position, c.button, panel, c.inverse_scale), c.expect) << c.what;
    }
}

TEST(MenuScroll, WheelAndKeysMakeOneStepThatStopsAtTheContentsEnd) {
    const std::vector<eng::MouseWheel> wheels = {{eng::ScrollUnit::Line, 0, 1}, {eng::ScrollUnit::Pixel, 3, -20}};
    EXPECT_FLOAT_EQ(menu::wheel_pixels(wheels), 36.0f);
    EXPECT_FLOAT_EQ(menu::scroll_step(36.0f, false, false, false, false), -36.0f);
    EXPECT_FLOAT_EQ(menu::scroll_step(0.0f, true, false, false, false), 14.0f);
    EXPECT_FLOAT_EQ(menu::scroll_step(0.0f, true, true, true, false), 420.0f);
    EXPECT_FLOAT_EQ(menu::scroll_step(-56.0f, false, false, false, true), -364.0f);

    struct Case {
        const char* what;
        float position, step, content, node, inverse_scale, expect;
    };
    for (const Case& c : {
             Case{"a step within the content", 100, 14, 1000, 400, 1.0f, 114},
             Case{"past the end stops at the overflow", 590, 420, 1000, 400, 1.0f, 600},
             Case{"the overflow is scaled", 0, 1000, 1000, 400, 0.5f, 300},
             Case{"back past the top stops at 0", 30, -420, 1000, 400, 1.0f, 0},
             Case{"short content never scrolls", 0, 420, 300, 400, 1.0f, 0},
             Case{"a stale offset on short content goes to 0", 80, 14, 300, 400, 1.0f, 0},
         }) {
        EXPECT_FLOAT_EQ(menu::clamp_scroll(c.position, c.step, c.content, c.node, c.inverse_scale), c.expect)
            << c.what;
    }
}

namespace {

using menu::CursorButton;
using menu::CursorKeys;
using menu::MenuCursor;
using menu::MenuState;

eng::Entity id(std::uint32_t n) { return eng::Entity{n, 1}; }

// kPage's buttons as entities first..first+4.
std::vector<CursorButton> page_buttons(std::uint32_t first) {
    std::vector<CursorButton> out;
    for (std::uint32_t i = 0; i < kPage.size(); ++i) out.push_back(CursorButton{id(first + i), kPage[i]});
    return out;
}

CursorKeys arrow(Arrow a) { return CursorKeys{a, false, false}; }

}  // namespace

TEST(MenuCursor, ArrowsOutlineAndMoveTheFocusAndEnterPressesOnce) {
    MenuCursor cursor;
    std::vector<CursorButton> buttons = page_buttons(10);

    // Nothing happens until a key asks.
    menu::CursorPlan plan = menu::step_cursor(cursor, MenuState::Pause, buttons, {});
    EXPECT_FALSE(plan.outline || plan.press || cursor.focused || cursor.keyboard_mode);

    plan = menu::step_cursor(cursor, MenuState::Pause, buttons, arrow(Arrow::Down));
    EXPECT_EQ(cursor.focused, id(10));  // the top-left one, not one below it
    EXPECT_TRUE(cursor.keyboard_mode);
    EXPECT_EQ(plan.outline, id(10));
    EXPECT_EQ(plan.scroll_to, id(10));
    EXPECT_EQ(cursor.focus_screen, MenuState::Pause);
    EXPECT_EQ(cursor.focus_pos, kPage[0]);

    plan = menu::step_cursor(cursor, MenuState::Pause, buttons, arrow(Arrow::Down));
    EXPECT_EQ(cursor.focused, id(11));
    EXPECT_EQ(plan.unoutline, id(10));
    EXPECT_EQ(plan.outline, id(11));

    // Nothing further up from the top: the focus and its outline stay.
    cursor.focused = id(10);
    plan = menu::step_cursor(cursor, MenuState::Pause, buttons, arrow(Arrow::Up));
    EXPECT_EQ(cursor.focused, id(10));
    EXPECT_FALSE(plan.unoutline || plan.outline);

    // Enter with an arrow: the press wins and the arrow is ignored.
    plan = menu::step_cursor(cursor, MenuState::Pause, buttons, CursorKeys{Arrow::Down, true, false});
    EXPECT_EQ(plan.press, id(10));
    EXPECT_EQ(cursor.pressed, id(10));
    EXPECT_EQ(cursor.focused, id(10));
    buttons[0].pressed = true;
    plan = menu::step_cursor(cursor, MenuState::Pause, buttons, {});
    EXPECT_EQ(plan.release, id(10));
    EXPECT_FALSE(plan.press);
    EXPECT_EQ(cursor.pressed, std::nullopt);
}

TEST(MenuCursor, AfterARebuildTheFocusComesBackNearWhereItWasUnlessTheMouseMoved) {
    for (const bool mouse : {false, true}) {
        MenuCursor cursor;
        menu::step_cursor(cursor, MenuState::Pause, page_buttons(10), arrow(Arrow::Right));
        menu::step_cursor(cursor, MenuState::Pause, page_buttons(10), arrow(Arrow::Down));
        ASSERT_EQ(cursor.focused, id(11));
        // The mouse moves: keyboard mode ends, the outline stays on its button.
        const menu::CursorPlan moved =
            menu::step_cursor(cursor, MenuState::Pause, page_buttons(10), CursorKeys{std::nullopt, false, mouse});
        EXPECT_FALSE(moved.unoutline);
        EXPECT_EQ(cursor.focused, id(11));

        // Rebuilt: the same page with new entities.
        const menu::CursorPlan plan = menu::step_cursor(cursor, MenuState::Pause, page_buttons(20), {});
        EXPECT_FALSE(plan.unoutline) << "the old button is gone";
        if (mouse) {
            EXPECT_EQ(cursor.focused, std::nullopt);
            EXPECT_FALSE(plan.outline);
        } else {
            EXPECT_EQ(cursor.focused, id(21));
            EXPECT_EQ(plan.outline, id(21));
        }
    }
}

TEST(MenuCursor, TheFocusGoesWithItsPageOrItsButton) {
    // Another page: restoring does not look for the old place, the top-left one takes it.
    MenuCursor cursor;
    cursor.keyboard_mode = true;
    cursor.focus_screen = MenuState::Journal;
    cursor.focus_pos = kPage[4];
    menu::step_cursor(cursor, MenuState::Pause, page_buttons(10), {});
    EXPECT_EQ(cursor.focused, id(10));

    // A hidden focused button loses focus and outline.
    std::vector<CursorButton> buttons = page_buttons(10);
    buttons[0].visible = false;
    cursor.keyboard_mode = false;
    menu::CursorPlan plan = menu::step_cursor(cursor, MenuState::Pause, buttons, {});
    EXPECT_EQ(plan.unoutline, id(10));
    EXPECT_EQ(cursor.focused, std::nullopt);

    // Closing the menu drops the focus and ignores keys.
    cursor.focused = id(11);
    plan = menu::step_cursor(cursor, MenuState::Closed, page_buttons(10), CursorKeys{Arrow::Down, true, false});
    EXPECT_EQ(plan.unoutline, id(11));
    EXPECT_FALSE(plan.press || plan.outline);
    EXPECT_EQ(cursor.focused, std::nullopt);

    // Enter with nothing focused neither presses nor starts keyboard mode.
    MenuCursor fresh;
    plan = menu::step_cursor(fresh, MenuState::Pause, page_buttons(10), CursorKeys{std::nullopt, true, false});
    EXPECT_FALSE(plan.press || fresh.keyboard_mode || fresh.focused);
}
