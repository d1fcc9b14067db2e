#include "delivery/delivery.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "engine/ui.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/queries.h"

namespace delivery {
namespace {

namespace ui = eng::ui;

constexpr glm::vec4 kInboundBlue{0.38f, 0.82f, 1.0f, 1.0f};

// Whether the road's bounding box comes nearer than the reach in the ground plane: a cheap
// test that spares measuring the many roads far away.
bool box_within_reach(const worldgen::Road& road, glm::vec3 point) {
    if (road.points.empty()) return true;  // let the measurement decide
    float min_x = road.points.front().x, max_x = min_x, min_z = road.points.front().z, max_z = min_z;
    for (const glm::vec3& p : road.points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
    }
    const float dx = std::max({min_x - point.x, 0.0f, point.x - max_x});
    const float dz = std::max({min_z - point.z, 0.0f, point.z - max_z});
    return dx * dx + dz * dz < kRoadReach * kRoadReach;
}

}  // namespace

bool closed_loop(const worldgen::Road& road) {
    return road.points.size() >= 3 && road.points.front() == road.points.back();
}

std::optional<RoadCandidate> next_road_near(RoadIterator& it, glm::vec3 point) {
    while (it.index < it.roads.size()) {
        const std::size_t i = it.index++;
        const worldgen::Road& road = it.roads[i];
        if (closed_loop(road) || !box_within_reach(road, point)) continue;
        const worldgen::RoadDistance nearest = worldgen::road_nearest(road, point.x, point.z);
        if (nearest.d < kRoadReach) return RoadCandidate{i, nearest.s, nearest.d};
    }
    return std::nullopt;
}

std::vector<RoadCandidate> roads_near(std::span<const worldgen::Road> roads, glm::vec3 point) {
    std::vector<RoadCandidate> out;
    RoadIterator it{roads};
    while (const std::optional<RoadCandidate> c = next_road_near(it, point)) out.push_back(*c);
    return out;
}

Steering plan_steering(const eng::GlobalTransform& transform, glm::vec3 velocity, float target_x, float target_z,
                       float max_speed, float stop_distance) {
    Steering s;
    const glm::vec3 back = glm::vec3(transform.m[2]);
    const glm::vec2 forward{-back.x, -back.z};
    const float forward_length = glm::length(forward);
    if (forward_length > 0.0f && std::isfinite(forward_length)) s.heading = forward / forward_length;
    const glm::vec2 h = s.heading;

    const glm::vec3 at = transform.translation();
    const glm::vec2 to{target_x - at.x, target_z - at.z};
    s.dist = glm::length(to);
    const glm::vec2 g = s.dist > 0.0f && std::isfinite(s.dist) ? to / s.dist : h;

    s.speed = velocity.x * h.x + velocity.z * h.y;
    s.angle = std::atan2(h.y * g.x - h.x * g.y, h.x * g.x + h.y * g.y);
    s.steer = std::clamp(-2.2f * s.angle, -1.0f, 1.0f);
    // Slow down near the goal and in turns.
    s.desired = std::min(std::max((s.dist - stop_distance) * 0.9f, 0.0f), max_speed) *
                std::max(1.0f - 0.8f * std::abs(s.angle), 0.25f);
    return s;
}

float slowed_for_obstacle(float desired, float hit_distance) {
    return std::min(desired, std::max((hit_distance - 2.5f) * 0.8f, 0.0f));
}

float throttle_for(float error) {
    if (error > 0.4f) return std::clamp(0.3f * error, 0.15f, 1.0f);
    if (error < -0.6f) return -std::clamp(-0.25f * error, 0.2f, 1.0f);
    return 0.0f;
}

void build_added_ui(eng::Commands& commands, eng::Entity anchor) {
    ui::Node n;
    n.display = ui::Display::None;
    n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) {
            return commands.spawn(std::move(parts)..., ui::UiTransform{}, InboundChip{}, eng::ChildOf{anchor}).id();
        },
        ui_kit::panel_node(n, 12.0f, eng::srgb_to_linear(kInboundBlue)));
    const glm::vec4 ink{kInboundBlue.r * 0.16f, kInboundBlue.g * 0.16f, kInboundBlue.b * 0.18f, 1.0f};
    commands.spawn(ui::Node{}, ui::Text{std::string()}, ui::TextFont{nullptr, 13.0f, 1.0f}, ui::TextColor{ink},
                   InboundText{}, eng::ChildOf{chip});
}

}  // namespace delivery
