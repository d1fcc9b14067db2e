#pragma once
// What the north's layout phases hand each other while the step runs.
#include "worldgen/geometry.h"
#include "worldgen/mainland_build.h"
#include "worldgen/north.h"

#include <cstdint>
#include <vector>

namespace north {

struct NorthBuild {
    explicit NorthBuild(worldgen::IslandLayout& l) : layout(l) {}

    worldgen::IslandLayout& layout;
    NorthHeightParams params;
    std::size_t road = 0;       // the road to the north
    float half_width = 0.0f;    // its half width
    glm::vec3 portal{0.0f};     // its last point, the tunnel's south portal floor
    float exit_floor = 0.0f;    // the tunnel's north exit floor, 30 m past the approach
    std::size_t base = 0;       // town index of the first village
    glm::vec2 lake{0.0f};
    std::vector<worldgen::Town> villages;
    std::vector<worldgen::Road> roads;    // the tunnel road, then the village links
    std::vector<worldgen::Road> streets;  // village by village
    mainland::CoarseGrid grid;
    std::vector<mainland::AvoidCircle> circles;
    mainland::RoadGround ground;
    std::size_t first_lot = 0;

    std::uint32_t seed() const { return params.seed; }
    glm::vec2 exit() const { return {3482.0f, portal.z}; }
    bool exits_fresh() const { return layout.gen >= 2; }
};

// The circles whose radius is smaller than their distance to both points.
std::vector<mainland::AvoidCircle> circles_clear_of(const std::vector<mainland::AvoidCircle>& circles, glm::vec2 a,
                                                    glm::vec2 b);

// Phases of lay_out_north, in the order it runs them.
void place_villages(NorthBuild& b);
void cover_tunnel(NorthBuild& b);
void flatten_villages(NorthBuild& b);
void link_villages(NorthBuild& b);
void grade_north_ground(NorthBuild& b);
void lay_out_village_lots(NorthBuild& b);
void repaint_north_kinds(NorthBuild& b);
void pave_villages(NorthBuild& b);
void build_ski_hill(NorthBuild& b);

}  // namespace north
