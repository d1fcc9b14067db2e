#pragma once
// A region of the fixed world gathered once and kept while no static body changes in it (see
// `kept_region_holds`), with the triangles of its meshes that lie in it listed in the order
// each mesh's tree keeps them: a ray or a sweep among it meets those triangles from the short
// list, each tested as the tree's walk would test it, instead of walking every mesh's whole
// tree. The same triangles meet it, in the same order, with the same tests: the same hits, to
// the bit.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/physics.h"

namespace eng {

// Filled and read by the world's queries alone; kept by the caller for its room.
struct KeptRegion {
    QueryRegion region;
    // A mesh's triangle as its tree's leaf holds it: the leaf's box in the tree's own steps
    // and the corners as the mesh hands them to a ray.
    struct Leaf {
        std::uint16_t lo[3], hi[3];
        std::int32_t part, triangle;
        float corners[9];
    };
    // The box round a run of `kRun` leaves in a row (the last run may be shorter).
    static constexpr std::uint32_t kRun = 8;
    struct Run {
        std::uint16_t lo[3], hi[3];
    };
    struct Mesh {
        std::uint32_t first_leaf = 0, leaves = 0, first_run = 0;
        // The world's box round its leaves, a little grown: a ray clear of it meets none.
        glm::vec3 lo{0.0f}, hi{0.0f};
    };
    // By candidate: its broadphase box, copied beside the others so a ray reads them in a row.
    struct Box {
        float lo[3], hi[3];
    };
    std::vector<Box> boxes;
    // By candidate: what a query's filter asks of a static collider, read as it was gathered
    // (a static body's layers, sensor flag and owner change only with the world's count).
    struct Seen {
        Entity owner{};
        std::uint32_t group = 0;
        bool fixed = false;  // a static body's collider that is no sensor: the rest are asked afresh
    };
    std::vector<Seen> seen;
    std::vector<std::int32_t> mesh_of;  // by candidate: its place in `meshes`, or -1 when asked the usual way
    std::vector<Mesh> meshes;
    std::vector<Leaf> leaves;
    std::vector<Run> runs;
    // By candidate: for a compound with a tree over its parts, the run in `parts` of its parts'
    // boxes in the tree that reach into the region, in its own frame; `first` is -1 otherwise.
    // A ray or a start clear of them all meets none of its parts, so the compound is passed over.
    // A compound of one part that is a compound itself (a centre of mass moved) is looked into,
    // `nested` deep.
    struct Parts {
        std::int32_t first = -1;
        std::uint32_t count = 0;
        std::uint32_t nested = 0;
    };
    std::vector<Parts> parts_of;
    std::vector<Box> parts;
    // The candidates that hold anything in the region, in their order: a mesh with none of its
    // triangles there, or a compound with none of its parts, meets no ray or start inside it.
    std::vector<std::uint32_t> live;
};

// The fixed world's region as `PhysicsWorld::gather_region` gathers it, with its meshes' triangles.
void gather_kept_region(const PhysicsWorld& world, glm::vec3 lo, glm::vec3 hi, const QueryFilter& filter,
                        bool fixed_only, KeptRegion& kept);

// Whether `kept`, gathered while `fixed_epoch` read `since`, holds what a fresh gather would:
// no static body changed since where its region reaches, nor any it holds. A change far off
// leaves it as it is; false when the world no longer knows what changed since (long ago, or
// another world's count).
bool kept_region_holds(const PhysicsWorld& world, std::uint64_t since, const KeptRegion& kept);

// What `PhysicsWorld::shape_cast` among `kept.region` answers.
std::optional<ShapeHit> shape_cast(const PhysicsWorld& world, const KeptRegion& kept, const Collider& collider,
                                   const Transform& pose, glm::vec3 motion, const QueryFilter& filter);

// What `PhysicsWorld::raycast` among `kept.region` answers.
std::optional<RayHit> raycast(const PhysicsWorld& world, const KeptRegion& kept, glm::vec3 origin,
                              glm::vec3 direction, float max_distance, const QueryFilter& filter, bool solid);

}  // namespace eng
