// The world's narrow phase: the pairs dispatched each substep, and what its contacts are given
// as Bullet makes them (normals on fields and boxes, combined friction and restitution).
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "shortcuts.h"
#include "world_internal.h"

namespace eng::physics_detail {

void AwakeDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* cache, const btDispatcherInfo& info, btDispatcher* d) {
    if (cache != &pairs_ || !pairs_.indexed() || !moving || info.m_deterministicOverlappingPairs)
        return btCollisionDispatcher::dispatchAllCollisionPairs(cache, info, d);
    const std::vector<std::uint32_t>& awake = pairs_.awake_pairs(*moving);
    btBroadphasePair* all = pairs_.getOverlappingPairArrayPtr();
    assert(dispatched_all(awake));
    if (!fixed_epoch || !shortcuts().clear_mesh_pairs) {
        for (std::uint32_t i : awake) getNearCallback()(all[i], *this, info);
        return;
    }
    // A walker beside a building's or a road's mesh meets a dozen of them every substep, nearly
    // all clear round it: those are passed over here without a look at the mesh or the pair.
    std::vector<IndexedPairCache::ClearRecord>& records = pairs_.clear_records();
    ClearPass pass;
    for (std::uint32_t i : awake) {
        btBroadphasePair& pair = all[i];
        IndexedPairCache::ClearRecord& r = records[i];
        if (r.algorithm && r.algorithm == pair.m_algorithm && r.epoch == *fixed_epoch) {
            const btBroadphaseProxy* p = r.second ? pair.m_pProxy1 : pair.m_pProxy0;
            const btVector3 &lo = p->m_aabbMin, &hi = p->m_aabbMax;
            if (lo.x() >= r.lo[0] && lo.y() >= r.lo[1] && lo.z() >= r.lo[2] && hi.x() <= r.hi[0] && hi.y() <= r.hi[1] &&
                hi.z() <= r.hi[2])
                continue;
        }
        pass = ClearPass{pair.m_algorithm};
        clear_pass() = &pass;
        getNearCallback()(pair, *this, info);
        clear_pass() = nullptr;
        r.algorithm = nullptr;
        if (!pass.clear || pass.algorithm != pair.m_algorithm) continue;
        r.algorithm = pass.algorithm;
        r.epoch = *fixed_epoch;
        r.second = pass.convex == pair.m_pProxy1->m_clientObject;
        for (int k = 0; k < 3; ++k) {
            r.lo[k] = pass.lo[k];
            r.hi[k] = pass.hi[k];
        }
    }
}

bool AwakeDispatcher::dispatched_all(const std::vector<std::uint32_t>& awake) {
    const btBroadphasePairArray& all = pairs_.getOverlappingPairArray();
    for (int i = 0; i < all.size(); ++i) {
        const auto* a = static_cast<const btCollisionObject*>(all[i].m_pProxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(all[i].m_pProxy1->m_clientObject);
        if ((a->isActive() || b->isActive()) && !std::binary_search(awake.begin(), awake.end(), std::uint32_t(i)))
            return false;
    }
    return true;
}

namespace {

// A contact on a smooth stretch of a heightfield takes the face's normal, so bodies slide over
// the seams between its triangles instead of catching on them.
bool smooth_field_contact(btManifoldPoint& cp, const btCollisionObjectWrapper* tri, int part, int index) {
    const btCollisionObjectWrapper* parent = tri->m_parent;
    const physics_detail::HeightData* field = parent ? physics_detail::field_of(parent->getCollisionShape()) : nullptr;
    if (!field || field->smooth.empty()) return false;
    const std::size_t id = field->triangle(part, index);
    if (id >= field->smooth.size() || !field->smooth[id]) return true;
    const auto* shape = static_cast<const btTriangleShape*>(tri->getCollisionShape());
    btVector3 n = (shape->m_vertices1[1] - shape->m_vertices1[0]).cross(shape->m_vertices1[2] - shape->m_vertices1[0]);
    if (n.length2() < 1e-12f) return true;
    n.normalize();
    if (n.y() < 0.0f) n = -n;  // heightfields face up their own y
    const btTransform& t = tri->getWorldTransform();
    const btVector3 world_n = t.getBasis() * n;
    if (world_n.dot(cp.m_normalWorldOnB) <= 0.0f) return true;  // touched from below: leave it
    cp.m_normalWorldOnB = world_n;
    cp.m_positionWorldOnB = cp.m_positionWorldOnA - world_n * cp.m_distance1;
    cp.m_localPointB = t.invXform(cp.m_positionWorldOnB);
    return true;
}

bool is_box(const btCollisionObjectWrapper* w) { return w->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE; }

// Bullet finds a convex body's normal on a box by GJK, a few degrees off the face, and then
// turns it round whenever it points against the line between the two shapes' bounding-box
// centres: on a long slab, far from its middle, every normal tilted toward that middle points
// into the slab. The body sinks, is thrown back out, and the tilt of the normals that were left
// brakes it as friction would. A point on a face clear of its edges has the face's normal.
void square_to_box_face(btManifoldPoint& cp, const btCollisionObjectWrapper* box, bool box_is_b) {
    const btVector3 h = static_cast<const btBoxShape*>(box->getCollisionShape())->getHalfExtentsWithMargin();
    const btTransform& t = box->getWorldTransform();
    const btVector3 on_box = t.invXform(box_is_b ? cp.m_positionWorldOnB : cp.m_positionWorldOnA);
    int face = 0;
    for (int k = 1; k < 3; ++k)
        if (std::abs(on_box[k]) - h[k] > std::abs(on_box[face]) - h[face]) face = k;
    // Near an edge the body may be pushed out past it, sideways: the normal found there stands.
    const btScalar clear = std::abs(cp.m_distance1) + 1e-3f;
    for (int k = 0; k < 3; ++k)
        if (k != face && std::abs(on_box[k]) > h[k] - clear) return;
    btVector3 out(0, 0, 0);
    out[face] = on_box[face] < 0.0f ? -1.0f : 1.0f;
    out = t.getBasis() * out;
    // The normal leaves the manifold's second body.
    const btVector3 n = box_is_b ? out : -out;
    constexpr btScalar kMostOff = 0.7f;  // beyond 45 degrees it is no rounding off the face
    if (std::abs(n.dot(cp.m_normalWorldOnB)) < kMostOff) return;
    cp.m_normalWorldOnB = n;
    cp.m_positionWorldOnA = cp.m_positionWorldOnB + n * cp.m_distance1;
}

bool on_contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                      int part1, int index1) {
    const btCollisionShape* s0 = w0->getCollisionShape();
    const btCollisionShape* s1 = w1->getCollisionShape();
    // Boxes on boxes, or on a mesh's triangles, meet by their own exact routines.
    const int t0 = s0->getShapeType(), t1 = s1->getShapeType();
    if (is_box(w0) != is_box(w1) && s0->isConvex() && s1->isConvex() && t0 != TRIANGLE_SHAPE_PROXYTYPE &&
        t1 != TRIANGLE_SHAPE_PROXYTYPE) {
        square_to_box_face(cp, is_box(w0) ? w0 : w1, is_box(w1));
        cp.m_localPointA = w0->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnA);
        return true;
    }
    // Bullet hands the triangle side second for convex-against-mesh pairs.
    if (t1 != TRIANGLE_SHAPE_PROXYTYPE) return true;
    if (!smooth_field_contact(cp, w1, part1, index1)) btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    return true;
}

btScalar combined_friction(const btCollisionObject* a, const btCollisionObject* b) {
    const Body* ba = body_of(a);
    const Body* bb = body_of(b);
    const Friction fa = ba ? ba->friction : Friction{};
    const Friction fb = bb ? bb->friction : Friction{};
    return combine_coefficients(fa.coefficient, fa.combine, fb.coefficient, fb.combine);
}

btScalar combined_restitution(const btCollisionObject* a, const btCollisionObject* b) {
    const Body* ba = body_of(a);
    const Body* bb = body_of(b);
    const Restitution ra = ba ? ba->restitution : Restitution{};
    const Restitution rb = bb ? bb->restitution : Restitution{};
    return combine_coefficients(ra.coefficient, ra.combine, rb.coefficient, rb.combine);
}

// A contact point's persistent data only tags it with the step and record it was counted in;
// nothing is owned, but Bullet clears the tag only when this is set.
bool on_contact_destroyed(void*) { return true; }

}  // namespace

void install_callbacks() {
    gContactAddedCallback = on_contact_added;
    gContactDestroyedCallback = on_contact_destroyed;
    gCalculateCombinedFrictionCallback = combined_friction;
    gCalculateCombinedRestitutionCallback = combined_restitution;
}

}  // namespace eng::physics_detail
