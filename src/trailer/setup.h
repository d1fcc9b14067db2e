#pragma once
// What the shots' set-ups share: the ground plane's small arithmetic, a road point by index and
// the places several shots look for.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/ecs.h"
#include "trailer/trailer.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace trailer::setup {

// The unit of a flat direction, or `fallback` when it has no length to divide by.
glm::vec2 unit_or(glm::vec2 d, glm::vec2 fallback);
// The right-hand side of a flat direction as it stands: (-d.z, d.x).
inline glm::vec2 right_of(glm::vec2 d) { return {-d.y, d.x}; }
inline glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }
inline glm::vec3 flat3(glm::vec2 d) { return {d.x, 0.0f, d.y}; }
// A flat offset on a point, its height kept.
inline glm::vec3 shifted(glm::vec3 p, glm::vec2 d) { return {p.x + d.x, p.y, p.z + d.y}; }

float ground_at(const worldgen::IslandLayout& layout, glm::vec2 xz);

// The road's point and direction `s` metres along road `road`; none when the layout has no
// such road.
std::optional<worldgen::RoadPoint> road_point(const worldgen::IslandLayout& layout, std::size_t road, float s);
// The road's point, flat unit direction (fallback (0, 1)), its right and its half width.
struct RoadFrame {
    glm::vec3 point{0.0f};
    glm::vec2 d{0.0f, 1.0f};
    glm::vec2 r{1.0f, 0.0f};
    float half_width = 0.0f;
};
std::optional<RoadFrame> road_frame(const worldgen::IslandLayout& layout, std::size_t road, float s);

// The first cow field's (x, z), or the origin.
glm::vec2 cow_field(const worldgen::IslandLayout& layout);
// The first town of `culture`.
const worldgen::Town* first_town(const worldgen::IslandLayout& layout, std::uint8_t culture);
// The centre of the first town of `culture`, else of the first town, else the origin.
glm::vec2 town_centre_or_first(const worldgen::IslandLayout& layout, std::uint8_t culture);

// The jet's offset along the road at its first filmed frame: 101 frames of its flight from
// 60 m before the stand, easing to 28 % of 95 m/s within 8 m of it.
float jet_start_offset();

// Shots 0 to 9 and 10 to 19, each staged on a world with an island layout.
void stage_early(eng::World& world, const worldgen::IslandLayout& layout, Director& director, std::uint8_t shot);
void stage_late(eng::World& world, const worldgen::IslandLayout& layout, Director& director, std::uint8_t shot);

}  // namespace trailer::setup
