#pragma once
// Bullet-side pieces shared by the collider builder and the world. Only engine/physics includes this.
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics.h"

namespace eng::physics_detail {

inline btVector3 to_bt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 to_glm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion to_bt(glm::quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat to_glm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

inline bool finite(float f) { return std::isfinite(f); }
inline bool finite(glm::vec3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }
inline bool finite(glm::quat q) { return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w); }

// A triangle mesh built once and shared by every body that uses it.
struct MeshData {
    std::vector<float> vertices;  // x, y, z
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btTriangleInfoMap> edge_info;
};

struct HeightData {
    std::vector<float> heights;
    std::uint32_t rows = 0, columns = 0;
    glm::vec3 scale{1.0f};
    // Bullet centres a heightfield on the middle of its height range; a range symmetric about
    // zero keeps the heights absolute without an offset shape.
    float half_range = 0.0f;
    bool fix_internal_edges = false;
    // Per triangle (Bullet's order: two per cell, cells row after row): 1 where every neighbour
    // lies within a gentle angle, so contacts take the face's normal instead of catching on the
    // seams between triangles. Empty without fix-ups. Bits: a ground chunk's flags are read
    // only by contacts, and as bytes every chunk of the world held 8 KiB of them.
    std::vector<bool> smooth;
    // Per cell, row after row; empty when none is removed.
    std::vector<bool> removed;

    // Bullet names a field's triangle by part 2·column (+1 for the cell's second) and index row.
    std::size_t triangle(int part, int index) const { return std::size_t(index) * (columns - 1) * 2 + std::size_t(part); }
    bool removed_triangle(int part, int index) const {
        return !removed.empty() && part >= 0 && index >= 0 && removed[triangle(part, index) / 2];
    }
    bool removed_cell(int column, int row) const {
        return !removed.empty() && column >= 0 && row >= 0 && std::uint32_t(column) < columns - 1 &&
               std::uint32_t(row) < rows - 1 && removed[std::size_t(row) * (columns - 1) + std::size_t(column)];
    }
};

// The heightfield data a Bullet heightfield shape was made from, kept in its user pointer.
inline const HeightData* field_of(const btCollisionShape* shape) {
    return shape && shape->getShapeType() == TERRAIN_SHAPE_PROXYTYPE ? static_cast<const HeightData*>(shape->getUserPointer())
                                                                      : nullptr;
}

struct ColliderData {
    ColliderKind kind = ColliderKind::Cuboid;
    glm::vec3 half_extents{0.0f};
    float radius = 0.0f;
    float half_height = 0.0f;
    std::vector<glm::vec3> hull_points;  // pulled in by the margin Bullet adds back around them
    float hull_volume = 0.0f;
    glm::vec3 hull_centroid{0.0f};
    std::shared_ptr<MeshData> mesh;
    std::shared_ptr<HeightData> field;
    std::vector<ColliderPart> parts;
    std::vector<BoxPart> boxes;  // a compound of unturned boxes, instead of `parts`

    static Collider wrap(std::shared_ptr<const ColliderData> d) { return Collider(std::move(d)); }
};

// One Bullet box per size for the boxes of compounds, shared by every body of a world that
// uses that size; a size no body uses any more is freed with its last user and forgotten.
// Cache: a size's entry is valid while any body holds its shape (the entry is weak); a dead
// entry is made afresh when asked for, and dead ones are swept out whenever the map has doubled.
class BoxShapeCache {
public:
    std::shared_ptr<btBoxShape> get(glm::vec3 half_extents);

private:
    struct Key {
        float x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    std::unordered_map<Key, std::weak_ptr<btBoxShape>, KeyHash> shapes_;
    std::size_t prune_at_ = 64;
};

// A collider placed on one body at one scale: Bullet shapes owned by that body.
struct ShapeInstance {
    std::vector<std::shared_ptr<btBoxShape>> shared;  // from the world's box cache
    // Bullet shapes the instance owns: most colliders make one, held without a heap block of
    // its own, so a shape cast builds its shape without the list.
    struct Owned {
        std::unique_ptr<btCollisionShape> first;
        std::vector<std::unique_ptr<btCollisionShape>> more;
        void add(btCollisionShape* shape) {
            if (!first) first.reset(shape);
            else more.emplace_back(shape);
        }
        void take(Owned& other) {
            if (other.first) add(other.first.release());
            for (auto& shape : other.more) more.push_back(std::move(shape));
            other.more.clear();
        }
    } owned;
    btCollisionShape* root = nullptr;
    bool edge_fixups = false;
    bool boxes = false;  // holds a box, whose faces straighten the normals of convex bodies on it
    bool concave = false;
    MassProperties unit_mass;  // mass per unit density, centre and inertia at that mass
};

// Builds Bullet shapes for `c` at `scale`; the result borrows the collider's shared data, and
// the boxes of box compounds come from `boxes`.
ShapeInstance instantiate(const Collider& c, glm::vec3 scale, BoxShapeCache& boxes);
// The same into `inst`, which holds no shapes (cleared below), in the room its lists have.
void instantiate_into(ShapeInstance& inst, const Collider& c, glm::vec3 scale, BoxShapeCache& boxes);
// Lets an instance's shapes go and keeps its lists' room.
void clear_keeping_room(ShapeInstance& inst);

}  // namespace eng::physics_detail
