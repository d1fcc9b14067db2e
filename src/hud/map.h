#pragma once
// The HUD's keys, the minimap and full-screen map, and the mouse on the map: their rules
// stand apart from the systems so that they can be checked without an app.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/glm.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/dots.h"
#include "engine/window.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "route/route.h"
#include "tasks/tasks.h"
#include "waypoint/waypoint.h"
#include "worldgen/layout.h"

namespace hud {

// ---- keys ----

// The keys of one frame: F2, M or N, F1.
struct HudKeys {
    bool hide = false;
    bool map = false;
    bool help = false;
    bool info = false;
};
// Applies one frame's keys to the state; the map key is ignored while a screen holds
// the focus, and opening the map centres it on the player at zoom 2.
void apply_hud_keys(HudState& state, const HudKeys& keys, bool focused);

void toggle_hud_keys(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                     std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<HudState> state,
                     eng::Query<eng::Mut<eng::Visibility>, eng::With<HudRoot>> roots,
                     eng::Query<eng::Mut<eng::ui::Node>, eng::With<HelpPanel>> help,
                     eng::Query<const eng::ui::ComputedNode&, eng::With<HudColumn>> columns);

// The HUD's pieces outside its tree follow its hidden flag. After the frame's own systems, so
// that a toast spawned in the frame of a photo is hidden in that frame's picture too.
void hide_hud_pieces(eng::Res<HudState> state,
                     eng::Query<eng::Mut<eng::Visibility>, eng::With<common::HudPiece>> pieces,
                     eng::Query<eng::Entity, eng::With<common::HudPiece>, eng::Without<eng::Visibility>> bare,
                     eng::Commands commands);

// ---- minimap and map ----

inline constexpr std::size_t kRouteDotCount = 150;

// Where the minimap's nodes go this frame, in UI px.
struct MinimapLayout {
    float frame = 0.0f;   // side of the frame
    float radius = 0.0f;  // its corner radius
    float edge = 0.0f;    // right and bottom offsets of the frame (centred when open)
    float bottom = 0.0f;
    glm::vec2 centre{0.0f};  // the map point in the frame's middle
    float picture = 0.0f;    // side of the region picture
};
// `screen` is the window in UI units (logical size over the UI scale).
MinimapLayout minimap_layout(bool open, float zoom, glm::vec2 center, glm::vec2 player_uv, glm::vec2 screen);

// Metres between the route's dots.
float route_dot_spacing(float remaining, bool open);
// The points at 0, g, 2g … along `points` up to `remaining`, in one walk; at most
// `out.size()` of them. How many were written; none for a route of under two points.
std::size_t route_dot_points(std::span<const glm::vec3> points, float spacing, float remaining,
                             std::span<glm::vec3> out);

// The player's heading: the vehicle's, else the camera's (on foot the body turns to where
// the camera looks), else north.
float player_heading(const eng::Transform* vehicle, const eng::Transform* camera);

// The buffer the dots are walked into.
struct RouteDotPoints {
    std::vector<glm::vec3> points = std::vector<glm::vec3>(kRouteDotCount);
};

// The markers find the nodes; one writer per component reaches them, so that no two
// queries overlap.
void update_minimap(
    eng::ResMut<HudState> state, std::optional<eng::Res<player::PlayerState>> player,
    std::optional<eng::Res<tasks::Tasks>> tasks, std::optional<eng::Res<nav::Route>> route,
    std::optional<eng::Res<activities::Waypoint>> waypoint, std::optional<eng::Res<eng::ui::UiScale>> scale,
    eng::Query<const eng::Window&> windows, eng::Query<const eng::Transform&> bodies,
    eng::Query<const eng::Transform&, eng::With<common::MainCamera>> cameras, eng::Local<RouteDotPoints> walked,
    eng::Query<eng::Entity, eng::With<MapIsletLabel>> islet_labels, eng::Query<eng::Entity, eng::With<MapHint>> hints,
    eng::Query<eng::Entity, eng::With<MinimapFrame>> frames,
    eng::Query<eng::Entity, eng::With<Minimap>, eng::Without<MinimapFrame>> pictures,
    eng::Query<eng::Entity, eng::With<MapPlayer>> arrows, eng::Query<eng::Entity, const MapTask&> task_pins,
    eng::Query<eng::Entity, eng::Mut<eng::ui::DotMesh>, eng::With<RouteDot>> dots, eng::Query<eng::Mut<eng::ui::Node>> nodes,
    eng::Query<eng::Mut<eng::Visibility>> visibilities,
    eng::Query<eng::Mut<eng::ui::BorderRadius>, eng::With<MinimapFrame>> radii,
    eng::Query<eng::ui::UiTransform&, eng::With<MapPlayer>> turns);

// Open, the map stacks over the island's own labels (speech bubbles, the water's tint) as a
// page does; its pins and its hint keep their places above it. Closed, it is the HUD's again.
inline constexpr int kOpenMapLayer = 3;
void lift_open_map(eng::Res<HudState> state,
                   eng::Query<eng::Entity, const eng::ui::GlobalZIndex*, eng::With<MinimapFrame>> frames,
                   eng::Commands commands);

// ---- the mouse on the open map ----

// What the map remembers of a press between frames.
struct MapDrag {
    enum class Phase : std::uint8_t { Pressed, Dragging, Idle };
    glm::vec2 press_cursor{0.0f};
    glm::vec2 press_center{0.0f};
    Phase phase = Phase::Idle;
};

// One frame of the mouse, in physical pixels.
struct MapMouse {
    std::optional<glm::vec2> cursor;
    glm::vec2 window{0.0f};
    glm::vec2 frame_centre{0.0f};
    glm::vec2 frame_size{0.0f};
    float scroll = 0.0f;  // lines
    bool left_held = false;
    bool left_pressed = false;
    bool left_released = false;
    bool right_pressed = false;
};

// What a frame of the mouse asks of the waypoint: a pin at a world point (x, z), or
// clearing it.
struct MapClick {
    std::optional<glm::vec2> pin;
    bool clear = false;
};

// Wheel lines of a scroll: pixels count 40 to the line.
float scroll_lines(const eng::AccumulatedMouseScroll& scroll);
// Zooms, pans and clicks the open map. A frame of no size (before its first layout) is
// skipped like a missing one.
MapClick step_map_controls(HudState& state, MapDrag& drag, const MapMouse& mouse, std::uint32_t region);

void update_map_controls(eng::ResMut<HudState> state, eng::Local<MapDrag> drag,
                         std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> buttons,
                         std::optional<eng::Res<eng::AccumulatedMouseScroll>> scroll,
                         std::optional<eng::Res<eng::CursorPosition>> cursor, eng::Query<const eng::Window&> windows,
                         eng::Query<const eng::ui::ComputedNode&, const eng::ui::UiGlobalTransform*,
                                    eng::With<MinimapFrame>>
                             frames,
                         std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         std::optional<eng::ResMut<activities::Waypoint>> waypoint,
                         eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds);

}  // namespace hud
