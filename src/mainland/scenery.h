#pragma once
// The scenery pass's steps, which the tests and benchmarks drive one at a time.
#include <cstddef>
#include <utility>
#include <vector>

#include "desert/shared.h"
#include "mainland/mainland.h"
#include "worldgen/layout.h"

namespace mainland {

// The pass under way: the world, its roads' reach, the stream and what is made so far.
struct SceneryPass {
    explicit SceneryPass(const worldgen::IslandLayout& world);
    const worldgen::IslandLayout& layout;
    desert::RoadReach reach;
    SceneryStream stream;
    SceneryPlan plan;
    // Where along the road being dressed gantries stand, and whether they read against its way.
    std::vector<std::pair<float, bool>> road_gantries;
};

// Whether (x, z) lies within radius + margin of any town's centre.
bool near_any_town(const worldgen::IslandLayout& layout, glm::vec2 at, float margin);

// The level unit vector across a road of direction d, to its left; (-1, 0) when d is upright.
glm::vec2 billboard_side(glm::vec3 direction);

// One wide road's welcome and destination gantries, billboards and the closed portal.
void dress_road(SceneryPass& pass, const worldgen::Road& road);
// The grid's candidate at corner (x0, z0): a cactus, scrub, a tumbleweed or nothing.
void scatter_candidate(SceneryPass& pass, float x0, float z0);
// The whole grid, then the scrub chunks stay in the plan.
void scatter_desert(SceneryPass& pass);
// The oil town's pumpjacks, or a desert town's water tower.
void dress_town(SceneryPass& pass, std::size_t town);

}  // namespace mainland
