// Which runway lies under a point, and a runway's two ends with their numbers.
#include <cmath>

#include "engine/numeric.h"
#include "flight/flight.h"

namespace flight {
namespace {

// A touchdown just off the paving still counts as on the runway.
constexpr float kShoulder = 2.0f;

bool on_runway(const worldgen::Footprint& r, float x, float z) {
    const glm::vec2 u = unit_direction(r);
    const float ex = x - r.centre.x;
    const float ez = z - r.centre.y;
    return std::abs(ex * u.x + ez * u.y) < r.length * 0.5f && std::abs(ez * u.x - ex * u.y) < r.width * 0.5f + kShoulder;
}

}  // namespace

glm::vec2 unit_direction(const worldgen::Footprint& runway) {
    const float len = glm::length(runway.axis);
    if (!std::isfinite(len) || len <= 0.0f) return {0.0f, 1.0f};
    const glm::vec2 u = runway.axis / len;
    if (!std::isfinite(u.x) || !std::isfinite(u.y)) return {0.0f, 1.0f};
    return u;
}

std::optional<std::size_t> runway_at(const worldgen::IslandLayout& layout, float x, float z) {
    if (on_runway(layout.runway, x, z)) return 0;
    for (std::size_t i = 0; i < layout.footprints.size(); ++i)
        if (on_runway(layout.footprints[i], x, z)) return i + 1;
    return std::nullopt;
}

float heading_of(glm::vec2 v) {
    const float h = glm::degrees(std::atan2(v.x, -v.y));
    return h < 0.0f ? h + 360.0f : h;
}

std::uint32_t designator(float heading_degrees) {
    const std::uint32_t n = eng::round_to<std::uint32_t>(heading_degrees / 10.0f) % 36u;
    return n == 0 ? 36u : n;
}

RunwayEnds runway_ends(const worldgen::Footprint& runway) {
    RunwayEnds r;
    r.centre = runway.centre;
    r.direction = unit_direction(runway);
    r.length = runway.length;
    r.width = runway.width;
    r.elevation = runway.level;
    const glm::vec2 half = r.direction * (runway.length * 0.5f);
    const glm::vec2 at[2] = {r.centre + half, r.centre - half};
    const glm::vec2 inward[2] = {-r.direction, r.direction};
    for (std::size_t i = 0; i < 2; ++i)
        r.end[i] = RunwayEnd{{at[i].x, r.elevation, at[i].y}, inward[i], designator(heading_of(inward[i]))};
    return r;
}

}  // namespace flight
