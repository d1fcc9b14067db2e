#include "menu/cursor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

namespace menu {
namespace {

// Rows weigh four times columns when nothing is focused.
constexpr float kRowWeight = 4.0f;
// A button must lie further than this along the arrow to count as that way.
constexpr float kAhead = 4.0f;
// How much sideways distance costs against distance ahead.
constexpr float kSideCost = 2.5f;
constexpr float kViewMargin = 8.0f;
constexpr float kLinePixels = 56.0f;

template <typename Score>
std::optional<std::size_t> best(std::span<const glm::vec2> centres, Score score) {
    std::optional<std::size_t> pick;
    float low = 0.0f;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const std::optional<float> s = score(centres[i]);
        // Only strictly better replaces, so ties keep the earlier button.
        if (s && (!pick || *s < low)) {
            pick = i;
            low = *s;
        }
    }
    return pick;
}

}  // namespace

std::optional<Arrow> first_arrow(bool up, bool down, bool left, bool right) {
    if (up) return Arrow::Up;
    if (down) return Arrow::Down;
    if (left) return Arrow::Left;
    if (right) return Arrow::Right;
    return std::nullopt;
}

glm::vec2 arrow_direction(Arrow a) {
    switch (a) {
    case Arrow::Up: return {0.0f, -1.0f};
    case Arrow::Down: return {0.0f, 1.0f};
    case Arrow::Left: return {-1.0f, 0.0f};
    case Arrow::Right: return {1.0f, 0.0f};
    }
    return {0.0f, 0.0f};
}

glm::vec2 arrow_side(Arrow a) {
    switch (a) {
    case Arrow::Up: return {-1.0f, 0.0f};
    case Arrow::Down: return {1.0f, 0.0f};
    case Arrow::Left: return {0.0f, -1.0f};
    case Arrow::Right: return {0.0f, 1.0f};
    }
    return {0.0f, 0.0f};
}

bool mouse_moved(std::span<const eng::MouseMotion> motions) {
    return std::any_of(motions.begin(), motions.end(),
                       [](const eng::MouseMotion& m) { return glm::length(m.delta) > 2.0f; });
}

std::optional<std::size_t> choose_focus(std::span<const glm::vec2> centres, const FocusMove& move) {
    if (centres.empty()) return std::nullopt;
    if (move.restore_to) {
        const glm::vec2 to = *move.restore_to;
        return best(centres, [&](glm::vec2 c) -> std::optional<float> { return glm::distance(c, to); });
    }
    if (move.focused && *move.focused < centres.size() && move.arrow) {
        const glm::vec2 from = centres[*move.focused];
        const glm::vec2 d = arrow_direction(*move.arrow);
        const glm::vec2 s = arrow_side(*move.arrow);
        return best(centres, [&](glm::vec2 c) -> std::optional<float> {
            const glm::vec2 off = c - from;
            const float ahead = glm::dot(off, d);
            if (!(ahead > kAhead)) return std::nullopt;
            return ahead + kSideCost * std::abs(glm::dot(off, s));
        });
    }
    return best(centres, [](glm::vec2 c) -> std::optional<float> { return c.x + kRowWeight * c.y; });
}

float scroll_into_view(float position, const Box& button, const Box& panel, float inverse_scale) {
    const float top_edge = panel.top() + kViewMargin;
    const float bottom_edge = panel.bottom() - kViewMargin;
    if (top_edge > button.top()) {
        position -= inverse_scale * (top_edge - button.top());
    } else if (button.bottom() > bottom_edge) {
        position += inverse_scale * (button.bottom() - bottom_edge);
    }
    return std::max(position, 0.0f);
}

float wheel_pixels(std::span<const eng::MouseWheel> wheels) {
    float total = 0.0f;
    for (const eng::MouseWheel& w : wheels) total += w.unit == eng::ScrollUnit::Line ? w.y * kLinePixels : w.y;
    return total;
}

float scroll_step(float wheel, bool down_held, bool up_held, bool page_down, bool page_up) {
    float step = -wheel;
    if (down_held) step += 14.0f;
    if (up_held) step -= 14.0f;
    if (page_down) step += 420.0f;
    if (page_up) step -= 420.0f;
    return step;
}

float clamp_scroll(float position, float step, float content_height, float node_height, float inverse_scale) {
    const float max_scroll = std::max(0.0f, (content_height - node_height) * inverse_scale);
    return std::min(max_scroll, std::max(0.0f, position + step));
}

CursorPlan step_cursor(MenuCursor& cursor, MenuState::Screen screen, std::span<const CursorButton> buttons,
                       const CursorKeys& keys) {
    CursorPlan plan;
    const auto find = [&](std::optional<eng::Entity> id) -> const CursorButton* {
        if (!id) return nullptr;
        const auto at = std::find_if(buttons.begin(), buttons.end(), [&](const CursorButton& b) { return b.id == *id; });
        return at == buttons.end() ? nullptr : &*at;
    };

    if (keys.mouse_moved) cursor.keyboard_mode = false;
    if (const CursorButton* held = find(cursor.pressed); held && held->pressed) plan.release = held->id;
    cursor.pressed.reset();

    // No page to move on: the console types, play has no buttons.
    const bool no_page = screen == MenuState::Closed || screen == MenuState::Console;
    const CursorButton* focused = find(cursor.focused);
    if (cursor.focused && (!focused || !focused->visible || no_page)) {
        if (focused) plan.unoutline = focused->id;
        cursor.focused.reset();
        focused = nullptr;
    }
    if (no_page) return plan;

    if (keys.arrow || (keys.activate && focused)) cursor.keyboard_mode = true;
    const bool restore = cursor.keyboard_mode && !focused && !keys.arrow;

    if (!keys.arrow && !keys.activate && !restore) {
        if (focused) {
            cursor.focus_screen = screen;
            cursor.focus_pos = focused->centre;
        }
        return plan;
    }
    if (keys.activate) {
        if (focused) {
            plan.press = focused->id;
            cursor.pressed = focused->id;
        }
        return plan;
    }

    std::vector<const CursorButton*> candidates;
    std::vector<glm::vec2> centres;
    FocusMove move;
    for (const CursorButton& b : buttons) {
        if (!b.visible) continue;
        if (focused == &b) move.focused = centres.size();
        candidates.push_back(&b);
        centres.push_back(b.centre);
    }
    move.arrow = keys.arrow;
    if (restore && cursor.focus_screen == screen) move.restore_to = cursor.focus_pos;
    const std::optional<std::size_t> pick = choose_focus(centres, move);
    if (!pick) return plan;
    const CursorButton& next = *candidates[*pick];
    if (focused && focused != &next) plan.unoutline = focused->id;
    cursor.focused = next.id;
    cursor.focus_screen = screen;
    cursor.focus_pos = next.centre;
    plan.outline = next.id;
    plan.scroll_to = next.id;
    return plan;
}

}  // namespace menu
