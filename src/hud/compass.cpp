#include "hud/compass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "guide_pick/guide_pick.h"
#include "hud/helpers.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr float kHeadingBeyond = 1.6493361f;  // 1.05 × a quarter turn
constexpr float kMarkEdge = 1.4451327f;       // 0.92 × a quarter turn: marks stay in 4 … 96 %
constexpr float kCarWithin = 15.0f;           // m: the own car needs no mark
constexpr float kPhoneWithin = 220.0f;

float strip_left(float angle) { return 50.0f - angle / (kPi / 2.0f) * 50.0f; }

// The yaw of a camera looking along −z turned by `yaw` towards −x.
float camera_yaw(const eng::GlobalTransform& camera) {
    const glm::vec3 forward = -glm::vec3(camera.m[2]);
    return std::atan2(-forward.x, -forward.z);
}

}  // namespace

float wrap_angle(float a) {
    float m = std::fmod(a + kPi, 2.0f * kPi);
    if (m < 0.0f) m += 2.0f * kPi;
    return m - kPi;
}

std::optional<float> heading_left(std::size_t k, float yaw) {
    const float g = wrap_angle(-float(k) * kPi / 4.0f - yaw);
    if (std::abs(g) >= kHeadingBeyond) return std::nullopt;
    return strip_left(g);
}

std::array<std::optional<CompassMarkPlace>, kCompassMarks> compass_marks(const CompassWorld& w) {
    std::array<std::optional<CompassMarkPlace>, kCompassMarks> out;
    const bool pinned = w.tasks && w.tasks->guided;
    if (!w.escape || pinned) {
        if (w.tasks)
            if (const tasks::Task* t = guide::pick_target(*w.tasks, w.player); t && t->target)
                out[0] = CompassMarkPlace{*t->target, t->title};
    } else {
        out[0] = CompassMarkPlace{*w.escape, "GAS & PAINT"};
    }
    if (w.bounty) out[1] = CompassMarkPlace{*w.bounty, {}};
    if (!w.in_vehicle && w.car && glm::length(*w.car - w.player) > kCarWithin) out[2] = CompassMarkPlace{*w.car, {}};
    if (w.waypoint && w.waypoint->target) out[3] = CompassMarkPlace{*w.waypoint->target, w.waypoint->name};
    if (w.phone && glm::length(*w.phone - w.player) < kPhoneWithin) out[4] = CompassMarkPlace{*w.phone, "PHONE"};
    if (w.inbound) out[5] = CompassMarkPlace{*w.inbound, "DELIVERY"};
    return out;
}

std::string compass_distance(float metres) {
    if (metres >= 1000.0f) return fmt::format("{:.1f} km", metres / 1000.0f);
    return fmt::format("{:.0f} m", metres);
}

CompassMarkView compass_mark_view(std::size_t index, const CompassMarkPlace& place, glm::vec3 player, float yaw) {
    const float dx = place.at.x - player.x;
    const float dz = place.at.z - player.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float bearing = d > 0.0f ? std::atan2(-dx / d, -dz / d) : 0.0f;
    const float q = wrap_angle(bearing - yaw);
    CompassMarkView v;
    v.left = strip_left(std::clamp(q, -kMarkEdge, kMarkEdge));
    const std::string distance = compass_distance(d);
    if (std::abs(q) > kMarkEdge)
        v.text = q > 0.0f ? "< " + distance : distance + " >";
    else if (index == 1 || index == 2)
        v.text = distance;
    else
        v.text = place.label + "  " + distance;
    return v;
}

void update_compass(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                    std::optional<eng::Res<common::UiFocus>> focus,
                    std::optional<eng::Res<player::PlayerState>> player,
                    std::optional<eng::Res<tasks::Tasks>> task_list,
                    std::optional<eng::Res<activities::Waypoint>> waypoint,
                    std::optional<eng::Res<delivery::Inbound>> inbound,
                    std::optional<eng::Res<spray::Escape>> escape,
                    std::optional<eng::Res<bounty::Bounty>> bounty,
                    eng::Query<const eng::GlobalTransform&, eng::Without<common::MainCamera>> globals,
                    eng::Query<eng::Mut<eng::Visibility>, eng::With<Compass>> strips,
                    eng::Query<const CompassHeading&, eng::Mut<ui::Node>, eng::Mut<eng::Visibility>,
                               eng::Without<Compass>>
                        headings,
                    eng::Query<const CompassMark&, eng::Mut<ui::Node>, eng::Without<CompassHeading>> marks,
                    eng::Query<const CompassMarkText&, eng::Mut<ui::Text>> mark_texts) {
    const bool focused = focus && (*focus)->ui_open;
    strips.each([&](eng::Mut<eng::Visibility> v) {
        v.write().mode = focused ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    });

    const auto camera = cameras.single();
    const float yaw = camera ? camera_yaw(*camera) : 0.0f;
    for (auto [heading, node, visibility] : headings) {
        const std::optional<float> left = heading_left(heading.index, yaw);
        if (left && node->left != ui::Val::percent(*left)) node.write().left = ui::Val::percent(*left);
        const auto mode = left ? eng::Visibility::Inherited : eng::Visibility::Hidden;
        if (visibility->mode != mode) visibility.write().mode = mode;
    }

    if (!player) return;
    const player::PlayerState& p = **player;
    auto position = [&](const std::optional<eng::Entity>& e) -> std::optional<glm::vec3> {
        if (!e) return std::nullopt;
        const eng::GlobalTransform* g = globals.get(*e);
        if (!g) return std::nullopt;
        return g->translation();
    };
    CompassWorld world;
    const std::optional<glm::vec3> at = position(p.vehicle ? p.vehicle : p.body);
    if (!at) return;
    world.player = *at;
    world.in_vehicle = p.vehicle.has_value();
    world.car = position(p.last_vehicle);
    world.tasks = task_list ? &**task_list : nullptr;
    world.waypoint = waypoint ? &**waypoint : nullptr;
    if (inbound && (*inbound)->active) world.inbound = (*inbound)->position;
    if (escape) world.escape = (*escape)->front;
    if (bounty && (*bounty)->target) world.bounty = position((*bounty)->target);
    const auto places = compass_marks(world);

    std::array<std::string, kCompassMarks> texts;
    for (auto [mark, node] : marks) {
        if (mark.index >= kCompassMarks) continue;
        const std::optional<CompassMarkPlace>& place = places[mark.index];
        if (!place) {
            if (node->display != ui::Display::None) node.write().display = ui::Display::None;
            continue;
        }
        const CompassMarkView view = compass_mark_view(mark.index, *place, world.player, yaw);
        if (node->display != ui::Display::Flex || node->left != ui::Val::percent(view.left)) {
            ui::Node& n = node.write();
            n.display = ui::Display::Flex;
            n.left = ui::Val::percent(view.left);
        }
        texts[mark.index] = view.text;
    }
    for (auto [mark, text] : mark_texts) {
        if (mark.index >= kCompassMarks || !places[mark.index]) continue;
        if (text->text != texts[mark.index]) text.write().text = texts[mark.index];
    }
}

}  // namespace hud
