#include "site_search/site_search.h"

#include <algorithm>

#include "worldgen/queries.h"

namespace site_search {

bool cell_free(const worldgen::IslandLayout& layout, float x, float z) {
    if (worldgen::occupied_at(layout, x, z) != 0) return false;
    return worldgen::ground_kind_at(layout, x, z) != worldgen::GroundKind::Road;
}

Clearance clearance(const eng::PhysicsWorld* physics,
                    eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>>& ground) {
    Clearance c;
    c.physics = physics;
    ground.each([&](eng::Entity e) { c.ground.push_back(e); });
    std::sort(c.ground.begin(), c.ground.end());
    return c;
}

bool Clearance::is_ground(eng::Entity e) const { return std::binary_search(ground.begin(), ground.end(), e); }

const eng::QueryFilter& Clearance::ground_left_out() const {
    left_out.excluded.assign(ground.begin(), ground.end());  // capacity kept between tries
    return left_out;
}

bool Clearance::blocked(glm::vec3 half, glm::vec3 centre, glm::quat rotation) const {
    if (!physics) return false;
    physics->overlap_box(2.0f * half, centre, rotation, ground_left_out(), hits);
    for (const eng::OverlapHit& h : hits)
        if (!is_ground(h.entity) && !is_ground(h.body)) return true;
    return false;
}

bool Clearance::blocked_cylinder(float radius, float height, glm::vec3 centre) const {
    if (!physics) return false;
    physics->overlap_cylinder(radius, height, centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), ground_left_out(), hits);
    for (const eng::OverlapHit& h : hits)
        if (!is_ground(h.entity) && !is_ground(h.body)) return true;
    return false;
}

}  // namespace site_search
