#pragma once
// Read-only questions about the ground, roads, towns and tunnels of a layout.
// Pure functions: no state, no locks, callable from any thread that can read it.
#include "worldgen/layout.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace worldgen {

// --- ground ---------------------------------------------------------------

glm::vec3 ground_normal_at(const IslandLayout& layout, float x, float z);
GroundKind ground_kind_at(const IslandLayout& layout, float x, float z);
// 0 until the occupancy grid exists.
std::uint8_t occupied_at(const IslandLayout& layout, float x, float z);
// Forest density 0..1 for the low 32 bits of the world seed.
float forest_mask_at(std::uint32_t seed, float x, float z);
// The north's frozen lake: an ellipse about a centre that the world seed moves along x.
glm::vec2 frozen_lake_centre(std::uint64_t seed);
bool in_frozen_lake(glm::vec2 centre, float x, float z);
// Snow lying on snow ground, 0..1, for the north's noise seed (the world seed ^ 0x5A04F12):
// none round the frozen lake or above the snow line, patchy below it.
float snow_cover_at(std::uint32_t seed, const IslandLayout& layout, float x, float z);
// The same for callers asking at many points whose ground kind and height they hold
// already: the lake's spot is worked out once.
class SnowCover {
public:
    explicit SnowCover(std::uint32_t seed);
    float at(float x, float z, GroundKind kind, float height) const;

private:
    std::uint32_t seed_;
    float lake_x_;
};
// A tunnel's floor inside a tunnel, else the ground.
float floor_height_at(const IslandLayout& layout, glm::vec3 point);
bool in_any_footprint(const IslandLayout& layout, float x, float z, float margin);
// Free ground for a prop of radius r at (x, z): clear of tunnel mouths, of occupied cells
// and of the ground kinds that carry no props (road, town paint, runway).
bool spot_is_open(const IslandLayout& layout, float x, float z, float r);
// Footprints and the approach area in front of each (not the island runway's).
bool in_keep_clear_area(const IslandLayout& layout, float x, float z, float margin);
// A round claim on the ground: a landmark's room, or any other site a search keeps out of.
struct SiteCircle {
    glm::vec2 position{0.0f};  // (x, z)
    float radius = 0.0f;
};
// Open, level countryside for a roadside site: dry and gentle ground off the paving, clear
// of the towns, of `sites`, of the runway by 0.6 of its length plus `margin` and of the
// keep-clear areas by `margin` + 30.
bool road_sides_level(const IslandLayout& layout, std::span<const SiteCircle> sites, float x, float z, float margin);

// --- the City's park ------------------------------------------------------

// The park's frame, from the City's street grid: the park lies in the middle of the block that
// has the town centre at one corner, 22 m along both of the town's own axes.
struct ParkFrame {
    glm::vec2 centre{0.0f};         // world (x, z)
    glm::vec2 x_axis{1.0f, 0.0f};   // (cos, sin) of the town's angle
    glm::vec2 z_axis{0.0f, 1.0f};   // (-sin, cos)
    float yaw = 0.0f;               // turns an entity's own x and z onto the two axes
    // Park point (u, v) in world (x, z).
    glm::vec2 point(float u, float v) const { return centre + u * x_axis + v * z_axis; }
};

ParkFrame park_frame(const Town& town);
// The frame of the first town's park; none without towns or when the first town is not the City.
std::optional<ParkFrame> city_park(const IslandLayout& layout);

// --- roads, towns, tunnels -----------------------------------------------

struct RoadPoint {
    glm::vec3 point{0.0f};
    glm::vec3 direction{0.0f};
};

struct RoadDistance {
    float s = 0.0f;  // distance along the road
    float d = 0.0f;  // horizontal distance to it
};

struct TownDistance {
    std::size_t town = 0;
    float distance = 0.0f;
};

// A road's length: its last `lengths` entry, 0 when it has none.
float total_length(const Road& road);

// Point and segment direction at distance s. A road without points answers the
// origin; one of a single point answers that point.
RoadPoint road_point_at(const Road& road, float s);
// Nearest point in the ground plane; a road of one point (or none) answers
// (0, largest float). Ties keep the earlier segment.
RoadDistance road_nearest(const Road& road, float x, float z);
std::optional<RoadPoint> polyline_point_at(const std::vector<glm::vec3>& points, float s);
std::optional<TownDistance> nearest_town(const IslandLayout& layout, float x, float z);
std::optional<float> pavement_height_at(const IslandLayout& layout, float x, float z);
bool near_road(const IslandLayout& layout, float x, float z, float margin);
// `road` is compared by identity with the layout's roads.
bool other_road_at(const IslandLayout& layout, glm::vec3 point, const Road& road, float margin);
bool segment_marked(const IslandLayout& layout, const Road& road, float s);
const Tunnel* tunnel_at(const IslandLayout& layout, glm::vec3 point);
// The midpoint of a segment, 1 m above its mean height, inside some tunnel.
bool segment_in_tunnel(const IslandLayout& layout, glm::vec3 a, glm::vec3 b);
float tunnel_depth(const Tunnel& tunnel, glm::vec3 point);
bool near_tunnel_portal(const IslandLayout& layout, float x, float z);
bool tunnel_near_road_distance(const IslandLayout& layout, const Road& road, float s);

// --- helpers callers apply to island data ----------------------------------

// Highest ground first, stable.
void sort_by_height(const IslandLayout& layout, std::vector<glm::vec2>& points);
// Nearest road to (x, z) first, stable.
void sort_roads_by_distance(std::vector<const Road*>& roads, float x, float z);

// Keeps the entries (anything with a `position` of x, z or x, y, z) at least
// 350 m and under 1300 m from the point.
inline glm::vec2 ground_plane(glm::vec2 p) { return p; }
inline glm::vec2 ground_plane(glm::vec3 p) { return {p.x, p.z}; }

template <typename Entry>
void retain_in_ring(std::vector<Entry>& entries, glm::vec2 from) {
    std::erase_if(entries, [&](const Entry& e) {
        const float d = glm::length(ground_plane(e.position) - from);
        return !(d >= 350.0f && d < 1300.0f);
    });
}

// Drains `entries` (anything with a float `distance`) into those at most
// `threshold` away and the rest, both in input order.
template <typename Entry>
void split_by_threshold(std::vector<Entry>& entries, float threshold, std::vector<Entry>& near,
                        std::vector<Entry>& far) {
    for (Entry& e : entries) (e.distance <= threshold ? near : far).push_back(std::move(e));
    entries.clear();
}

}  // namespace worldgen
