// The mouse on the open map: the wheel zooms towards the cursor, a drag pans, a click
// drops the waypoint's pin and a right click clears it.
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "hud/helpers.h"
#include "hud/map.h"

namespace hud {
namespace {

constexpr float kDragSlack = 6.0f;  // physical px a click may wander
constexpr float kPixelsPerLine = 40.0f;

glm::vec2 clamp_centre(glm::vec2 c, float zoom) {
    const float g = 0.5f / zoom;
    return glm::clamp(c, glm::vec2(g), glm::vec2(1.0f - g));
}

// Pans from the press; ends the frame's work.
void drag_map(HudState& state, MapDrag& drag, const MapMouse& mouse, MapDrag::Phase before, float zoom) {
    const glm::vec2 d = *mouse.cursor - drag.press_cursor;
    if (glm::length(d) > kDragSlack)
        drag.phase = MapDrag::Phase::Dragging;
    else if (before != MapDrag::Phase::Dragging)
        return;
    state.map_center = clamp_centre(drag.press_center - d / mouse.frame_size / zoom, zoom);
}

}  // namespace

float scroll_lines(const eng::AccumulatedMouseScroll& scroll) {
    return scroll.unit == eng::ScrollUnit::Pixel ? scroll.delta.y / kPixelsPerLine : scroll.delta.y;
}

MapClick step_map_controls(HudState& state, MapDrag& drag, const MapMouse& mouse, std::uint32_t region) {
    using Phase = MapDrag::Phase;
    float zoom = std::max(state.map_zoom, 1.0f);
    state.map_center = clamp_centre(state.map_center, zoom);
    // A frame not laid out yet has no size to measure the cursor by.
    if (!(mouse.frame_size.x > 0.0f && mouse.frame_size.y > 0.0f)) return {};
    if (!mouse.cursor) return {};
    const glm::vec2 cursor = *mouse.cursor;
    if (!(cursor.x >= 0.0f && cursor.y >= 0.0f && cursor.x < mouse.window.x && cursor.y < mouse.window.y)) return {};

    const glm::vec2 o = (cursor - (mouse.frame_centre - mouse.frame_size * 0.5f)) / mouse.frame_size;
    const bool inside = o.x >= 0.0f && o.x < 1.0f && o.y >= 0.0f && o.y < 1.0f;

    if (inside && mouse.scroll != 0.0f) {
        const float next = std::clamp(zoom * std::pow(1.25f, mouse.scroll), 1.0f, 8.0f);
        state.map_zoom = next;
        // The point under the cursor stays put.
        state.map_center = clamp_centre(state.map_center + (o - 0.5f) / zoom - (o - 0.5f) / next, next);
        zoom = next;
    }

    const Phase before = drag.phase;
    bool click = false;
    if (inside && mouse.left_pressed) {
        drag.press_cursor = cursor;
        drag.press_center = state.map_center;
        drag.phase = Phase::Pressed;
        if (mouse.left_held) {
            drag_map(state, drag, mouse, Phase::Pressed, zoom);
            return {};
        }
        click = mouse.left_released;
    } else if (drag.phase == Phase::Idle) {
        click = false;
    } else if (mouse.left_held) {
        drag_map(state, drag, mouse, before, zoom);
        return {};
    } else {
        click = drag.phase == Phase::Pressed && mouse.left_released;
    }
    if (!mouse.left_held) drag.phase = Phase::Idle;

    if (click && inside && !mouse.right_pressed) {
        const glm::vec2 c = state.map_center;
        return {glm::vec2(((o.x - 0.5f) / zoom + c.x) * kSquare - kSquare * 0.5f + kSquare * float(region),
                          ((o.y - 0.5f) / zoom + c.y) * kSquare - kSquare * 0.5f),
                false};
    }
    if (!click && !(inside && mouse.right_pressed)) return {};
    if (click && !inside) return {};
    return {std::nullopt, true};
}

void update_map_controls(eng::ResMut<HudState> state, eng::Local<MapDrag> drag,
                         std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> buttons,
                         std::optional<eng::Res<eng::AccumulatedMouseScroll>> scroll,
                         std::optional<eng::Res<eng::CursorPosition>> cursor, eng::Query<const eng::Window&> windows,
                         eng::Query<const eng::ui::ComputedNode&, const eng::ui::UiGlobalTransform*,
                                    eng::With<MinimapFrame>>
                             frames,
                         std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         std::optional<eng::ResMut<activities::Waypoint>> waypoint,
                         eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!state->map_open) {
        drag->phase = MapDrag::Phase::Idle;
        return;
    }
    MapMouse mouse;
    const eng::Window* window = windows.single();
    // Without exactly one window and one frame the frame keeps no size, and only the clamp runs.
    if (auto frame = frames.single(); window && frame) {
        const auto& [computed, placed] = *frame;
        const float factor = window->scale_factor > 0.0f ? window->scale_factor : 1.0f;
        if (cursor && (*cursor)->position) mouse.cursor = *(*cursor)->position * factor;
        mouse.window = glm::vec2(window->physical_size);
        mouse.frame_size = computed.size();
        mouse.frame_centre = placed ? placed->transform_point(glm::vec2(0.0f)) : computed.center();
    }
    if (scroll) mouse.scroll = scroll_lines(**scroll);
    if (buttons) {
        const eng::ButtonInput<eng::MouseButton>& b = **buttons;
        mouse.left_held = b.pressed(eng::MouseButton::Left);
        mouse.left_pressed = b.just_pressed(eng::MouseButton::Left);
        mouse.left_released = b.just_released(eng::MouseButton::Left);
        mouse.right_pressed = b.just_pressed(eng::MouseButton::Right);
    }
    const MapClick click = step_map_controls(*state, *drag, mouse, MAP_REGION.load(std::memory_order_relaxed));
    if (!waypoint) return;
    if (click.pin) {
        const float ground = layout ? worldgen::height_at(**layout, click.pin->x, click.pin->y) : 0.0f;
        activities::Waypoint& w = **waypoint;
        w.name = "the pin on the map";
        w.target = glm::vec3(click.pin->x, std::max(ground, 0.0f), click.pin->y);
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Click});
        notices.write(common::Notify{"WAYPOINT SET: FOLLOW THE ARROWS (RIGHT-CLICK TO CLEAR)", 1});
        eng::log_info("[hud] Waypoint pinned on the map at ({:.0f}, {:.0f})", w.target->x, w.target->z);
    } else if (click.clear) {
        (*waypoint)->target.reset();
        notices.write(common::Notify{"WAYPOINT CLEARED", 1});
    }
}

}  // namespace hud
