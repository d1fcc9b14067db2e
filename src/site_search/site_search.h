#pragma once
// What every attraction's one-time site search shares: the seeded draw, the ground-cell test,
// and an overlap test that the ground's own colliders never fail.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <vector>

#include "engine/ecs.h"
#include "engine/physics.h"
#include "noise/noise.h"
#include "terrain_parts/terrain_parts.h"
#include "worldgen/layout.h"

namespace site_search {

// The draws of one search: the world seed mixed with the attraction's own constant, so each
// attraction walks its own sequence on the same island.
inline SplitMix64 draws(std::uint64_t world_seed, std::uint64_t salt) { return SplitMix64{world_seed ^ salt}; }

// Whether the ground cell under (x, z) takes an attraction: not occupied (past the grid counts
// as free) and not road (kind 4).
bool cell_free(const worldgen::IslandLayout& layout, float x, float z);

// Whether ground samples lie level enough: highest minus lowest at most `limit` (m).
inline bool level_enough(float lowest, float highest, float limit) { return !(highest - lowest > limit); }

// The box test of a candidate: whether anything but the ground's own colliders overlaps the
// box of half extents `half` at `centre`, turned by `rotation`. The ground's chunks are kept
// sorted and left out of the query before any shape is compared: a box against the ground's
// triangles is most of a try's cost. `hits` is kept between tries.
struct Clearance {
    const eng::PhysicsWorld* physics = nullptr;  // none: nothing blocks
    std::vector<eng::Entity> ground;              // sorted
    mutable std::vector<eng::OverlapHit> hits;
    mutable eng::QueryFilter left_out;

    bool is_ground(eng::Entity e) const;
    const eng::QueryFilter& ground_left_out() const;

    bool blocked(glm::vec3 half, glm::vec3 centre, glm::quat rotation) const;
    // The same for an upright cylinder of `radius` and full `height`.
    bool blocked_cylinder(float radius, float height, glm::vec3 centre) const;
};

// Gathers every ground-chunk entity, once per attempt.
Clearance clearance(const eng::PhysicsWorld* physics,
                    eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>>& ground);

}  // namespace site_search
