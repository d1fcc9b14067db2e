#pragma once
// Moving the keyboard focus between a page's buttons and scrolling a page, as plain rules
// over button centres and panel rectangles in one frame of layout pixels (y grows down).
#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/ecs.h"
#include "engine/input.h"
#include "menu_state/menu_state.h"

namespace menu {

enum class Arrow : std::uint8_t { Up, Down, Left, Right };

// The first of Up, Down, Left, Right pressed this frame: one direction a frame.
std::optional<Arrow> first_arrow(bool up, bool down, bool left, bool right);
glm::vec2 arrow_direction(Arrow a);  // along the move
glm::vec2 arrow_side(Arrow a);       // across it

// A frame's mouse motion switches the outline off once any one move is over 2 px.
bool mouse_moved(std::span<const eng::MouseMotion> motions);

// What asks the focus to move this frame.
struct FocusMove {
    std::optional<std::size_t> focused;  // index of the focused button among the candidates
    std::optional<Arrow> arrow;
    std::optional<glm::vec2> restore_to;  // where the focus was on this page, when restoring there
};

// The button (index into `centres`) that takes the focus, or nothing to keep it as it is.
// Restoring picks the nearest to the old place; an arrow from a focused button the best one
// more than 4 px that way (nothing when none); otherwise the top-left one. Ties keep the
// earlier button.
std::optional<std::size_t> choose_focus(std::span<const glm::vec2> centres, const FocusMove& move);

// A centre and half size, as the layout gives them.
struct Box {
    glm::vec2 centre{0.0f};
    glm::vec2 half{0.0f};
    float top() const { return centre.y - half.y; }
    float bottom() const { return centre.y + half.y; }
};

// The panel's scroll position that brings `button` 8 px inside `panel`; never below 0.
// `inverse_scale` turns layout pixels into the panel's scroll units.
float scroll_into_view(float position, const Box& button, const Box& panel, float inverse_scale);

// One frame's wheel in pixels: a line counts 56.
float wheel_pixels(std::span<const eng::MouseWheel> wheels);

// The frame's scroll step from the wheel and the keys (arrows held, pages pressed).
float scroll_step(float wheel, bool down_held, bool up_held, bool page_down, bool page_up);

// The new position after a step, kept between 0 and the content's overflow.
float clamp_scroll(float position, float step, float content_height, float node_height, float inverse_scale);

// A button of the open page as the cursor sees it, in query order.
struct CursorButton {
    eng::Entity id;
    glm::vec2 centre{0.0f};
    bool visible = true;
    bool pressed = false;  // its interaction state
};

// This frame's input to the cursor.
struct CursorKeys {
    std::optional<Arrow> arrow;
    bool activate = false;  // Enter or Numpad Enter
    bool mouse_moved = false;
};

// What the cursor system then does to the buttons.
struct CursorPlan {
    std::optional<eng::Entity> release;    // back to no interaction
    std::optional<eng::Entity> unoutline;  // loses the focus outline
    std::optional<eng::Entity> outline;    // gets the focus outline
    std::optional<eng::Entity> press;      // pressed as a click; Enter is then consumed
    std::optional<eng::Entity> scroll_to;  // brought into its panel's view
};

// One frame of the keyboard focus over the open page's buttons: releases last frame's
// press, drops a focus whose button went, moves or restores it, or presses it.
CursorPlan step_cursor(MenuCursor& cursor, MenuState::Screen screen, std::span<const CursorButton> buttons,
                       const CursorKeys& keys);

}  // namespace menu
