// The minimap in the corner and the full-screen map it opens into: the region picture
// about the player or the map's centre, the player's arrow, the task pins and the route's
// dots.
#include <algorithm>
#include <cmath>

#include "hud/helpers.h"
#include "hud/map.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr float kClosedSide = 210.0f;
constexpr float kClosedEdge = 14.0f;
constexpr float kClosedPicture = 2.6f;  // the region's 2048 m over 546 px
constexpr float kDotHalf = 2.5f;
constexpr float kPinHalf = 4.5f;
constexpr float kArrowHalf = 10.0f;
constexpr glm::vec4 kWaypointDots{0.8f, 0.6f, 1.0f, 1.0f};
constexpr glm::vec4 kTaskDots{1.0f, 0.85f, 0.25f, 1.0f};

template <typename T>
void set_if_changed(eng::Mut<T>& item, const T& value) {
    if (!(*item == value)) item.write() = value;
}

void show(eng::Mut<eng::Visibility>& visibility, eng::Visibility::Mode mode) {
    if (visibility->mode != mode) visibility.write().mode = mode;
}

void show(eng::Mut<ui::Node>& node, ui::Display display) {
    if (node->display != display) node.write().display = display;
}

}  // namespace

MinimapLayout minimap_layout(bool open, float zoom, glm::vec2 center, glm::vec2 player_uv, glm::vec2 screen) {
    MinimapLayout out;
    if (open) {
        out.frame = std::min(std::clamp(screen.y - 180.0f, 420.0f, 1000.0f), screen.x - 40.0f);
        out.radius = 34.0f;
        out.edge = (screen.x - out.frame) / 2.0f;
        out.bottom = (screen.y - out.frame) / 2.0f;
        const float z = std::max(zoom, 1.0f);
        const float e = 0.5f / z;
        out.centre = glm::clamp(center, glm::vec2(e), glm::vec2(1.0f - e));
        out.picture = z * out.frame;
    } else {
        out.frame = kClosedSide;
        out.radius = 18.0f;
        out.edge = out.bottom = kClosedEdge;
        out.centre = player_uv;
        out.picture = kClosedPicture * out.frame;
    }
    return out;
}

float route_dot_spacing(float remaining, bool open) {
    return std::max(remaining / float(kRouteDotCount), open ? 12.0f : 7.0f);
}

std::size_t route_dot_points(std::span<const glm::vec3> points, float spacing, float remaining,
                             std::span<glm::vec3> out) {
    if (points.size() < 2) return 0;
    std::size_t j = 0;      // the segment the walk is on
    float passed = 0.0f;    // metres before it
    float length = glm::length(points[1] - points[0]);
    std::size_t n = 0;
    for (; n < out.size(); ++n) {
        const float a = float(n) * spacing;
        if (!(a <= remaining)) break;
        // Segments of no length are stepped over, as the road queries do.
        while (j + 1 < points.size() && !(length >= a - passed && length > 0.001f)) {
            passed += length;
            ++j;
            if (j + 1 < points.size()) length = glm::length(points[j + 1] - points[j]);
        }
        if (j + 1 >= points.size()) {
            out[n] = points.back();
            continue;
        }
        const glm::vec3 from = points[j];
        out[n] = from + (points[j + 1] - from) * (std::max(a - passed, 0.0f) / length);
    }
    return n;
}

float player_heading(const eng::Transform* vehicle, const eng::Transform* camera) {
    const eng::Transform* turned = vehicle ? vehicle : camera;
    if (!turned) return 0.0f;
    const glm::vec3 z = turned->rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    return std::atan2(z.x, z.z);
}

void lift_open_map(eng::Res<HudState> state, eng::Query<eng::Entity, const ui::GlobalZIndex*, eng::With<MinimapFrame>> frames,
                   eng::Commands commands) {
    frames.each([&](eng::Entity e, const ui::GlobalZIndex* z) {
        if (state->map_open && !z) commands.entity(e).insert(ui::GlobalZIndex{kOpenMapLayer});
        if (!state->map_open && z) commands.entity(e).remove<ui::GlobalZIndex>();
    });
}

void update_minimap(
    eng::ResMut<HudState> state, std::optional<eng::Res<player::PlayerState>> player,
    std::optional<eng::Res<tasks::Tasks>> tasks, std::optional<eng::Res<nav::Route>> route,
    std::optional<eng::Res<activities::Waypoint>> waypoint, std::optional<eng::Res<ui::UiScale>> scale,
    eng::Query<const eng::Window&> windows, eng::Query<const eng::Transform&> bodies,
    eng::Query<const eng::Transform&, eng::With<common::MainCamera>> cameras, eng::Local<RouteDotPoints> walked,
    eng::Query<eng::Entity, eng::With<MapIsletLabel>> islet_labels, eng::Query<eng::Entity, eng::With<MapHint>> hints,
    eng::Query<eng::Entity, eng::With<MinimapFrame>> frames,
    eng::Query<eng::Entity, eng::With<Minimap>, eng::Without<MinimapFrame>> pictures,
    eng::Query<eng::Entity, eng::With<MapPlayer>> arrows, eng::Query<eng::Entity, const MapTask&> task_pins,
    eng::Query<eng::Entity, eng::Mut<ui::DotMesh>, eng::With<RouteDot>> dots, eng::Query<eng::Mut<ui::Node>> nodes,
    eng::Query<eng::Mut<eng::Visibility>> visibilities,
    eng::Query<eng::Mut<ui::BorderRadius>, eng::With<MinimapFrame>> radii,
    eng::Query<ui::UiTransform&, eng::With<MapPlayer>> turns) {
    const bool open = state->map_open;
    const auto set_shown = [&](eng::Entity e, eng::Visibility::Mode mode) {
        if (auto v = visibilities.get(e)) show(*v, mode);
    };
    const auto place = [&](eng::Entity e, glm::vec2 at) {
        if (auto node = nodes.get(e)) {
            const ui::Val left = ui::Val::px(at.x), top = ui::Val::px(at.y);
            if ((*node)->left != left || (*node)->top != top) {
                ui::Node& n = node->write();
                n.left = left;
                n.top = top;
            }
        }
    };
    islet_labels.each(
        [&](eng::Entity e) { set_shown(e, open ? eng::Visibility::Inherited : eng::Visibility::Hidden); });
    hints.each([&](eng::Entity e) {
        if (auto node = nodes.get(e)) show(*node, open ? ui::Display::Flex : ui::Display::None);
    });

    const eng::Window* window = windows.single();
    const float s = std::max(scale ? (*scale)->value : 1.0f, 0.1f);
    const glm::vec2 screen = (window ? glm::vec2(window->resolution) : kNoWindow) / s;

    const std::uint32_t region = MAP_REGION.load(std::memory_order_relaxed);
    const float west = 2048.0f * float(region) - 1024.0f;
    glm::vec2 uv{(0.0f - west) / 2048.0f, 0.5f};
    const eng::Transform* vehicle = nullptr;
    if (player) {
        const std::optional<eng::Entity> current = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (current)
            if (const eng::Transform* t = bodies.get(*current)) {
                uv = map_uv(t->translation.x, t->translation.z, region);
                if ((*player)->vehicle) vehicle = t;
            }
    }
    if (state->player_map_pos != uv) state->player_map_pos = uv;

    const MinimapLayout at = minimap_layout(open, state->map_zoom, state->map_center, uv, screen);
    frames.each([&](eng::Entity e) {
        if (auto node = nodes.get(e)) {
            ui::Node n = **node;
            n.width = n.height = ui::Val::px(at.frame);
            n.right = ui::Val::px(at.edge);
            n.bottom = ui::Val::px(at.bottom);
            set_if_changed(*node, n);
        }
        if (auto radius = radii.get(e)) {
            const ui::Val r = ui::Val::px(at.radius);
            const ui::BorderRadius& now = **radius;
            if (now.top_left != r || now.top_right != r || now.bottom_right != r || now.bottom_left != r)
                radius->write() = ui::BorderRadius::all(r);
        }
    });
    pictures.each([&](eng::Entity e) {
        if (auto node = nodes.get(e)) {
            ui::Node n = **node;
            n.width = n.height = ui::Val::px(at.picture);
            n.left = ui::Val::px(at.frame / 2.0f - at.centre.x * at.picture);
            n.top = ui::Val::px(at.frame / 2.0f - at.centre.y * at.picture);
            set_if_changed(*node, n);
        }
    });

    // Route dots, walked once along the route.
    std::size_t placed = 0;
    if (route) {
        const float g = route_dot_spacing((*route)->remaining, open);
        placed = route_dot_points((*route)->points, g, (*route)->remaining, walked->points);
    }
    const glm::vec4 colour = waypoint && (*waypoint)->target ? kWaypointDots : kTaskDots;
    // The mesh is written in place, and only when a dot moved, came, went or changed colour, so
    // a still route redraws nothing.
    dots.each([&](eng::Entity e, eng::Mut<ui::DotMesh> mesh) {
        set_shown(e, placed > 0 ? eng::Visibility::Inherited : eng::Visibility::Hidden);
        const auto dot_at = [&](std::size_t k) {
            const glm::vec3 p = walked->points[k];
            return map_uv(p.x, p.z, region) * at.picture - kDotHalf;
        };
        bool same = mesh->points.size() == placed && mesh->color == colour;
        for (std::size_t k = 0; same && k < placed; ++k) same = mesh->points[k] == dot_at(k);
        if (same) return;
        ui::DotMesh& m = mesh.write();
        m.color = colour;
        m.points.resize(placed);
        for (std::size_t k = 0; k < placed; ++k) m.points[k] = dot_at(k);
    });

    const float heading = player_heading(vehicle, cameras.single());
    arrows.each([&](eng::Entity e) {
        place(e, uv * at.picture - kArrowHalf);
        if (ui::UiTransform* turn = turns.get(e)) turn->rotation = -heading;
    });

    task_pins.each([&](eng::Entity e, const MapTask& pin) {
        const tasks::Task* task =
            tasks && pin.index < (*tasks)->tasks.size() ? &(*tasks)->tasks[pin.index] : nullptr;
        if (!task || task->done || !task->target) {
            set_shown(e, eng::Visibility::Hidden);
            return;
        }
        place(e, map_uv(task->target->x, task->target->z, region) * at.picture - kPinHalf);
        set_shown(e, eng::Visibility::Inherited);
    });
}

}  // namespace hud
