#pragma once
// The ground passes that run over a finished layout once every road exists:
// turning circles at open street ends, then the reshaping of the ground
// around the roads, the town paint, the occupancy grid and the crossed lots.
#include "worldgen/layout.h"
#include "worldgen/road_crossings.h"

#include <optional>
#include <utility>
#include <vector>

namespace worldgen {

// --- dead-end streets -------------------------------------------------------

// One open end of a street, as the fit test sees it.
struct StreetEnd {
    glm::vec3 point{0.0f};
    glm::vec2 direction{0.0f};  // unit, out of the street, (x, z)
    std::size_t road = 0;
    float half_width = 0.0f;
};

struct SignSpot {
    glm::vec3 position{0.0f};
    glm::vec3 facing{0.0f};  // unit, y = 0, toward the dead end
    std::int64_t town = 0;
};

// Whether another road passes the street end `end` of road `street`.
bool street_end_joined(const IslandLayout& layout, std::size_t street, glm::vec3 end);
// Each road's ground extent widened by its half width and the joining margin: an end outside
// a road's box cannot be joined by it, so the test below searches only the roads round it.
struct JoinBox {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
};
std::vector<JoinBox> join_boxes(const IslandLayout& layout);
// street_end_joined's answer, asking only the roads whose box holds the end.
bool street_end_joined(const IslandLayout& layout, const std::vector<JoinBox>& boxes, std::size_t street,
                       glm::vec3 end);
// (radius, shift) when a circle of that radius fits `shift` metres beyond the
// end; `made` holds the circles made earlier in the same run.
std::optional<std::pair<float, float>> turning_circle_fits(const IslandLayout& layout, const StreetEnd& end,
                                                           const std::vector<RoundPlace>& made, float radius,
                                                           float shift);
// Something round the road-end site must keep clear of.
struct RoundObstacle {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

// (s, extension) when a square site of half-size s fits beyond the end, in line with
// its last segment, with the road extended by `extension` metres to reach it: clear of
// roads, lots, the obstacles, footprints and their approaches, named places, islets,
// tunnels and the map's edge, on land within 6 m of the end's height.
std::optional<std::pair<float, float>> road_end_site_fits(const IslandLayout& layout, const StreetEnd& end,
                                                          const std::vector<RoundObstacle>& obstacles, float s,
                                                          float extension);
void add_turning_circles(IslandLayout& layout);
std::vector<SignSpot> dead_end_sign_spots(const IslandLayout& layout);
// The same from the streets' crossing stretches worked out already.
std::vector<SignSpot> dead_end_sign_spots(const IslandLayout& layout, const StreetCrossings& streets);

// --- the ground passes, in the order the driver runs them ------------------

void mark_main_roads_on_streets(IslandLayout& layout);
void backfill_pavements(IslandLayout& layout);
void raise_embankments(IslandLayout& layout);
void clear_ground_off_roads(IslandLayout& layout);
void tidy_town_paint(IslandLayout& layout);
void rebuild_occupancy(IslandLayout& layout);
void give_up_crossed_lots(IslandLayout& layout);

// The per-lot test of give_up_crossed_lots, against the main roads given, and
// one row (0..6) of its 7 x 7 samples.
bool lot_crossed_by_road(const Lot& lot, const std::vector<const Road*>& main_roads);
bool lot_row_near_road(const Lot& lot, const Road& road, std::size_t row);

}  // namespace worldgen
