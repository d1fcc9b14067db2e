// Labels over the places of the open tasks: on screen where the place is in view, at the
// screen's side when it is behind the camera, always clear of the borders and the top-left
// panels.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "hud/board.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr float kAboveTarget = 8.0f;  // m
constexpr float kBehindRight = 480.0f;
constexpr float kBehindLeft = 40.0f;
constexpr float kStackStep = 24.0f;
constexpr float kUpperBand = 400.0f;
constexpr float kLabelShift = 40.0f;

}  // namespace

namespace {

// On the stack: a label written every frame as the distance changes asks for no memory.
using Label = fmt::memory_buffer;

void write_marker_text(Label& out, const tasks::Task& task, float distance) {
    fmt::format_to(std::back_inserter(out), "v {}  {}m", task.title, std::lround(distance));
}

}  // namespace

std::string marker_text(const tasks::Task& task, float distance) {
    Label label;
    write_marker_text(label, task, distance);
    return fmt::to_string(label);
}

glm::vec2 marker_spot(std::optional<glm::vec2> seen, bool to_the_right, std::size_t index, glm::vec2 screen) {
    glm::vec2 p = seen ? *seen
                       : glm::vec2(to_the_right ? screen.x - kBehindRight : kBehindLeft,
                                   screen.y / 2.0f + kStackStep * float(index));
    p.y = std::clamp(p.y, 90.0f, std::max(screen.y - 160.0f, 90.0f));
    p.x = std::clamp(p.x, 20.0f, std::max(screen.x - 200.0f, 20.0f));
    if (p.y < kUpperBand) p.x = std::clamp(p.x, 350.0f, std::max(screen.x - 560.0f, 350.0f));
    return p;
}

void place_markers(std::optional<eng::Res<tasks::Tasks>> list, std::optional<eng::Res<player::PlayerState>> player,
                   eng::Query<const eng::Transform&> bodies,
                   eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&,
                              eng::With<common::MainCamera>>
                       cameras,
                   eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
                   eng::Query<eng::Entity, const Marker&, eng::Mut<ui::Node>, eng::Mut<eng::Visibility>> markers,
                   Texts texts) {
    auto camera = cameras.single();
    const eng::Window* window = windows.single();
    if (!camera || !window) return;
    const auto& [lens, placed, projection] = *camera;
    const glm::vec2 screen(window->resolution);
    const float factor = window->scale_factor > 0.0f ? window->scale_factor : 1.0f;
    glm::vec3 me{0.0f};
    if (player) {
        const std::optional<eng::Entity> current = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (current)
            if (const eng::Transform* t = bodies.get(*current)) me = t->translation;
    }
    const glm::vec3 eye = placed.translation();
    const glm::vec3 forward = placed.forward();
    const glm::vec3 right = glm::vec3(placed.m * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    markers.each([&](eng::Entity e, const Marker& marker, eng::Mut<ui::Node> node, eng::Mut<eng::Visibility> shown) {
        const tasks::Task* task =
            list && marker.index < (*list)->tasks.size() ? &(*list)->tasks[marker.index] : nullptr;
        if (!task || !task->target || task->done) {
            if (shown->mode != eng::Visibility::Hidden) shown.write().mode = eng::Visibility::Hidden;
            return;
        }
        const glm::vec3 p = *task->target;
        Label label;
        write_marker_text(label, *task, glm::length(glm::vec2(p.x - me.x, p.z - me.z)));
        show_text(texts, e, std::string_view(label.data(), label.size()));
        const glm::vec3 above = p + glm::vec3(0.0f, kAboveTarget, 0.0f);
        const glm::vec3 to = above - eye;
        std::optional<glm::vec2> seen;
        if (glm::dot(to, forward) > 0.0f) {
            const std::optional<glm::vec2> projected = eng::world_to_viewport(lens, placed, projection, above);
            seen = projected ? *projected / factor : screen / 2.0f;
        }
        const glm::vec2 at = marker_spot(seen, glm::dot(to, right) > 0.0f, marker.index, screen);
        ui::Node& n = node.write();
        n.left = ui::Val::px(at.x - kLabelShift);
        n.top = ui::Val::px(at.y);
        if (shown->mode != eng::Visibility::Inherited) shown.write().mode = eng::Visibility::Inherited;
    });
}

}  // namespace hud
