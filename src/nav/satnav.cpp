#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "guide_pick/guide_pick.h"
#include "nav/nav.h"
#include "worldgen/queries.h"

namespace nav {
namespace {

constexpr std::size_t kNearWindow = 60;      // route points looked at for the nearest
constexpr float kOnRoute = 35.0f;            // m from the nearest point
constexpr float kMoveReplan = 4.0f;          // m the destination may move
constexpr float kReplanSeconds = 1.2f;
constexpr float kSnapLimit = 160.0f;
constexpr float kDirectWithin = 60.0f;       // m: no search, head straight there
constexpr float kChipHorizon = 450.0f;       // m the turn scan looks ahead
constexpr float kTurnBelow = 0.766f;         // cosine: a bend of more than about 40 degrees
constexpr float kSharpBelow = -0.34f;        // about 110 degrees
constexpr float kFollowCap = 9990.0f;

// Whole tens of metres, halves away from zero, never below 10.
int tens(float metres) { return std::max(10, eng::saturating_cast<int>(std::round(metres / 10.0f)) * 10); }

glm::vec2 flat_unit(glm::vec3 v) {
    const glm::vec2 f(v.x, v.z);
    const float l = glm::length(f);
    if (!(l > 1e-6f) || !std::isfinite(l)) return glm::vec2(0.0f);
    return f / l;
}

std::optional<glm::vec2> direction_at(const std::vector<glm::vec3>& points, float s) {
    const auto p = worldgen::polyline_point_at(points, s);
    if (!p) return std::nullopt;
    return flat_unit(p->direction);
}

}  // namespace

std::optional<glm::vec3> choose_destination(const std::optional<glm::vec3>& waypoint,
                                            const std::optional<glm::vec3>& escape, const tasks::Tasks* tasks,
                                            glm::vec3 from) {
    if (waypoint) return waypoint;
    const bool pinned = tasks && tasks->guided;
    if (escape && !pinned) return escape;
    if (tasks)
        if (const tasks::Task* t = guide::pick_target(*tasks, from); t && t->target) return t->target;
    return std::nullopt;
}

std::optional<Replan> step_route(Route& route, const RoadGraph& graph, SearchMemory& memory, glm::vec3 position,
                                 std::optional<glm::vec3> destination, float dt) {
    if (!destination) {
        route.points.clear();
        route.destination.reset();
        route.remaining = 0.0f;
        return std::nullopt;
    }
    route.replan_timer -= dt;
    std::size_t nearest = 0;
    float nearest_d = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < std::min(route.points.size(), kNearWindow); ++i) {
        const float d = glm::length(route.points[i] - position);
        if (d < nearest_d) {
            nearest_d = d;
            nearest = i;
        }
    }
    const bool on_route = nearest_d <= kOnRoute;
    const bool replan = !route.destination || glm::length(*destination - *route.destination) > kMoveReplan ||
                        (route.replan_timer <= 0.0f && !on_route) || route.points.size() < 2;
    std::optional<Replan> plan;
    if (replan) {
        route.replan_timer = kReplanSeconds;
        route.destination = destination;
        const auto a = nearest_node(graph, position, kSnapLimit);
        const auto b = nearest_node(graph, *destination, kSnapLimit);
        // Written over the last route, in its room.
        route.points.clear();
        if (a && b && glm::length(*destination - position) > kDirectWithin && search_path(graph, *a, *b, memory))
            for (std::uint32_t n : memory.path) route.points.push_back(graph.nodes[n]);
        route.points.push_back(*destination);
        plan = Replan{*destination, route.points.size(), a, b};
    } else if (nearest > 0) {
        route.points.erase(route.points.begin(), route.points.begin() + std::ptrdiff_t(nearest));
    }
    route.remaining = 0.0f;
    if (!route.points.empty()) {
        route.remaining = glm::length(route.points.front() - position);
        for (std::size_t i = 1; i < route.points.size(); ++i)
            route.remaining += glm::length(route.points[i] - route.points[i - 1]);
    }
    return plan;
}

void chip_text(std::string& out, const Route& route) {
    out.clear();
    const auto line = std::back_inserter(out);
    const float r = route.remaining;
    const float n = std::min(r, kChipHorizon);
    if (n > 16.0f)
        for (float o = 4.0f; o + 12.0f < n; o += 3.0f) {
            const glm::vec2 a = direction_at(route.points, o).value_or(glm::vec2(0.0f));
            const glm::vec2 b = direction_at(route.points, o + 12.0f).value_or(glm::vec2(0.0f));
            const float c = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
            if (c < kTurnBelow) {
                const char* side = a.x * b.y < a.y * b.x ? "LEFT" : "RIGHT";
                const char* word = c < kSharpBelow ? "SHARP" : "TURN";
                fmt::format_to(line, "{} {} IN {} m", word, side, tens(o + 6.0f));
                return;
            }
        }
    if (r < 200.0f)
        fmt::format_to(line, "YOU'RE THERE IN {} m", tens(r));
    else
        fmt::format_to(line, "FOLLOW THE ROAD, {} m", tens(std::min(r, kFollowCap)));
}

bool chip_shown(const Route& route, const ChipView& view) {
    return view.driving && view.on_route && route.points.size() >= 2 && !view.focus && !view.hud_hidden &&
           !view.map_open && !view.banner;
}

bool on_route(const Route& route, glm::vec3 at) {
    if (route.points.empty()) return false;
    // Measured to the leg ahead, not to its first point: a long straight road has its points
    // far apart, and midway along it the player is as much on it as at either end.
    const glm::vec3 from = route.points.front();
    const glm::vec3 leg = (route.points.size() > 1 ? route.points[1] : from) - from;
    const float squared = glm::dot(leg, leg);
    const float t = squared > 0.0f ? std::clamp(glm::dot(at - from, leg) / squared, 0.0f, 1.0f) : 0.0f;
    return glm::length(from + t * leg - at) <= kOnRoute;
}

}  // namespace nav
