// The world's queries: rays, shape casts, overlaps and distances, and the regions and batches
// that answer many of them from one walk of the broadphase.
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "shortcuts.h"
#include "world_internal.h"

namespace eng {

namespace {

// Whether a query with `filter` looks at this broadphase proxy.
bool query_sees(const btBroadphaseProxy* proxy, const QueryFilter& filter) {
    if (!(static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & filter.mask)) return false;
    const Body* b = body_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!b || b->sensor) return false;
    return !filter.excludes(b->owner);
}

// A body that contacts push aside: what a query for the fixed world looks past.
bool pushable(const btCollisionObject* object) {
    const Body* b = body_of(object);
    return b && b->mass.inverse_mass > 0.0f;
}

bool query_sees(const btBroadphaseProxy* proxy, const QueryFilter& filter, bool fixed_only) {
    return query_sees(proxy, filter) &&
           !(fixed_only && pushable(static_cast<const btCollisionObject*>(proxy->m_clientObject)));
}

int part_of(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

// Rays reach a heightfield's triangles without asking the shape, so removed cells are skipped
// here. Bullet's ray walk names a triangle by part column and index row.
bool in_removed_cell(const btCollisionWorld::LocalRayResult& r) {
    const physics_detail::HeightData* f = physics_detail::field_of(r.m_collisionObject->getCollisionShape());
    return f && r.m_localShapeInfo && f->removed_cell(r.m_localShapeInfo->m_shapePart, r.m_localShapeInfo->m_triangleIndex);
}

struct FilteredClosestRay : btCollisionWorld::ClosestRayResultCallback {
    const QueryFilter& filter;
    bool fixed_only;
    int part = -1;
    FilteredClosestRay(const btVector3& from, const btVector3& to, const QueryFilter& f, bool fixed = false)
        : ClosestRayResultCallback(from, to), filter(f), fixed_only(fixed) {
        m_collisionFilterGroup = -1;
        m_collisionFilterMask = -1;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return query_sees(proxy, filter, fixed_only); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        if (in_removed_cell(r)) return m_closestHitFraction;
        part = part_of(r.m_localShapeInfo);
        return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    }
};

using ColliderKey = std::pair<const btCollisionObject*, Entity>;

struct FilteredAllRays : btCollisionWorld::RayResultCallback {
    const QueryFilter& filter;
    btVector3 from, to;
    // One per collider: a body's object and, for a compound, the part. A ray meets a few
    // colliders, so a list kept by the caller serves, without a heap block a ray.
    std::vector<std::pair<ColliderKey, RayHit>>& nearest;
    FilteredAllRays(const btVector3& f, const btVector3& t, const QueryFilter& q,
                    std::vector<std::pair<ColliderKey, RayHit>>& out)
        : filter(q), from(f), to(t), nearest(out) {
        nearest.clear();
        m_collisionFilterGroup = -1;
        m_collisionFilterMask = -1;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return query_sees(proxy, filter); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        if (in_removed_cell(r)) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                            : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        const float fraction = r.m_hitFraction;
        const Body* b = body_of(r.m_collisionObject);
        if (!b) return m_closestHitFraction;
        const Entity e = b->entity_of(part_of(r.m_localShapeInfo));
        const ColliderKey key{r.m_collisionObject, e};
        auto it = std::find_if(nearest.begin(), nearest.end(), [&](const auto& n) { return n.first == key; });
        const bool fresh = it == nearest.end();
        if (fresh) it = nearest.insert(it, {key, RayHit{}});
        it->second.entity = e;
        if (fresh || fraction < it->second.distance) {
            it->second.distance = fraction;  // made a distance later
            it->second.point = to_glm(from.lerp(to, fraction));
            it->second.normal = to_glm(n.normalized());
        }
        return m_closestHitFraction;  // keep looking
    }
};

struct FilteredClosestConvex : btCollisionWorld::ClosestConvexResultCallback {
    const QueryFilter& filter;
    bool fixed_only;
    int part = -1;
    FilteredClosestConvex(const btVector3& from, const btVector3& to, const QueryFilter& f, bool fixed = false)
        : ClosestConvexResultCallback(from, to), filter(f), fixed_only(fixed) {
        m_collisionFilterGroup = -1;
        m_collisionFilterMask = -1;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return query_sees(proxy, filter, fixed_only); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        part = part_of(r.m_localShapeInfo);
        return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
    }
};

std::optional<ShapeHit> shape_hit(const FilteredClosestConvex& cb, float len) {
    if (!cb.hasHit()) return std::nullopt;
    const Body* b = body_of(cb.m_hitCollisionObject);
    if (!b) return std::nullopt;
    const float fraction = cb.m_closestHitFraction;
    return ShapeHit{b->entity_of(cb.part), b->owner, fraction * len, to_glm(cb.m_hitPointWorld),
                    glm::normalize(to_glm(cb.m_hitNormalWorld)), fraction};
}

std::optional<RayHit> ray_hit(const FilteredClosestRay& cb, float len) {
    if (!cb.hasHit()) return std::nullopt;
    const Body* b = body_of(cb.m_collisionObject);
    if (!b) return std::nullopt;
    return RayHit{b->entity_of(cb.part), b->owner, cb.m_closestHitFraction * len, to_glm(cb.m_hitPointWorld),
                  glm::normalize(to_glm(cb.m_hitNormalWorld))};
}
// The colliders a probe meets (touching counts), each once, with the body each belongs to.
struct FilteredOverlapHits : btCollisionWorld::ContactResultCallback {
    const QueryFilter& filter;
    const btCollisionObject* probe;
    std::vector<OverlapHit>& found;
    FilteredOverlapHits(const QueryFilter& f, const btCollisionObject* p, std::vector<OverlapHit>& out)
        : filter(f), probe(p), found(out) {
        m_collisionFilterGroup = -1;
        m_collisionFilterMask = -1;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return query_sees(proxy, filter); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > 0.0f) return 0;
        const bool first_is_probe = w0->getCollisionObject() == probe;
        const btCollisionObject* other = first_is_probe ? w1->getCollisionObject() : w0->getCollisionObject();
        if (const Body* b = body_of(other)) {
            const OverlapHit hit{b->entity_of(first_is_probe ? index1 : index0), b->owner};
            if (std::none_of(found.begin(), found.end(), [&](const OverlapHit& h) { return h.entity == hit.entity; }))
                found.push_back(hit);
        }
        return 0;
    }
};

// The convex colliders a point lies inside (by more than a millimetre), found with a tiny sphere.
struct PointInside : btCollisionWorld::ContactResultCallback {
    static constexpr float kProbe = 1e-3f;
    const QueryFilter& filter;
    const btCollisionObject* probe;
    bool fixed_only;
    std::vector<const Body*>& found;
    PointInside(const QueryFilter& f, const btCollisionObject* p, std::vector<const Body*>& out, bool fixed = false)
        : filter(f), probe(p), fixed_only(fixed), found(out) {
        m_collisionFilterGroup = -1;
        m_collisionFilterMask = -1;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!query_sees(proxy, filter, fixed_only)) return false;
        return !body_of(static_cast<const btCollisionObject*>(proxy->m_clientObject))->shape.concave;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > -2.0f * kProbe) return 0;
        const btCollisionObject* other = w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
        if (const Body* b = body_of(other))
            if (std::find(found.begin(), found.end(), b) == found.end()) found.push_back(b);
        return 0;
    }
};

// Whether the probe lies inside a compound of convex parts as Bullet's contact test of the two
// reports it. That test makes a compound algorithm with a slot for every part and walks all the
// slots twice; only the parts Bullet's pass would meet (found by the compound's tree round the
// probe's box, their own boxes meeting it) can report a point, so those alone are met here, each
// by the algorithm Bullet's pass would give it, with the same poses: the same depths come out.
// None when the compound is not one this can answer for: then the contact test must.
struct DeepPoint : btManifoldResult {
    bool deep = false;
    using btManifoldResult::btManifoldResult;
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        if (!(depth > -2.0f * PointInside::kProbe)) deep = true;
    }
};

struct PartsRound : btDbvt::ICollide {
    std::vector<int>& parts;
    explicit PartsRound(std::vector<int>& p) : parts(p) {}
    void Process(const btDbvtNode* leaf) override { parts.push_back(leaf->dataAsInt); }
};

// A part that is a compound of its own is met by Bullet's pass with a pass of its own, and so
// it is here, from its pose in the world.
std::optional<bool> probe_in_parts(btCollisionWorld& world, const btCollisionObject& probe,
                                   const btCollisionObjectWrapper& whole_wrap, int depth) {
    const auto& compound = static_cast<const btCompoundShape&>(*whole_wrap.getCollisionShape());
    const btCollisionObject& object = *whole_wrap.getCollisionObject();
    const btTransform& whole = whole_wrap.getWorldTransform();
    const btCollisionShape* probe_shape = probe.getCollisionShape();
    // The parts round the probe, a list for each depth of nesting, kept for their room.
    thread_local std::vector<std::unique_ptr<std::vector<int>>> lists;
    while (lists.size() <= std::size_t(depth)) lists.push_back(std::make_unique<std::vector<int>>());
    std::vector<int>& parts = *lists[std::size_t(depth)];
    parts.clear();
    if (const btDbvt* tree = compound.getDynamicAabbTree()) {
        btVector3 lo, hi;
        probe_shape->getAabb(whole.inverse() * probe.getWorldTransform(), lo, hi);
        const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(lo, hi);
        thread_local btNodeStack stack;
        PartsRound round(parts);
        tree->collideTVNoStackAlloc(tree->m_root, bounds, stack, round);
    } else {
        for (int i = 0; i < compound.getNumChildShapes(); ++i) parts.push_back(i);
    }
    if (parts.empty()) return false;
    btVector3 probe_lo, probe_hi;
    probe_shape->getAabb(probe.getWorldTransform(), probe_lo, probe_hi);
    btCollisionObjectWrapper probe_wrap(nullptr, probe_shape, &probe, probe.getWorldTransform(), -1, -1);
    btDispatcher& dispatcher = *world.getDispatcher();
    for (int i : parts) {
        const btCollisionShape* part = compound.getChildShape(i);
        const btTransform pose = whole * compound.getChildTransform(i);
        btVector3 lo, hi;
        part->getAabb(pose, lo, hi);
        if (!TestAabbAgainstAabb2(lo, hi, probe_lo, probe_hi)) continue;
        btCollisionObjectWrapper part_wrap(&whole_wrap, part, &object, pose, -1, i);
        if (part->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const std::optional<bool> in = probe_in_parts(world, probe, part_wrap, depth + 1);
            if (!in || *in) return in;
            continue;
        }
        // Nothing the world asks for a point inside holds a mesh or a field.
        if (!part->isConvex()) return std::nullopt;
        btCollisionAlgorithm* algorithm = dispatcher.findAlgorithm(&part_wrap, &probe_wrap, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        if (!algorithm) continue;
        DeepPoint result(&probe_wrap, &part_wrap);
        algorithm->processCollision(&part_wrap, &probe_wrap, world.getDispatchInfo(), &result);
        algorithm->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(algorithm);
        if (result.deep) return true;
    }
    return false;
}

std::optional<bool> probe_in_compound(btCollisionWorld& world, const btCollisionObject& probe,
                                      const btCollisionObject& object) {
    const btCollisionShape* root = object.getCollisionShape();
    if (root->getShapeType() != COMPOUND_SHAPE_PROXYTYPE || gCompoundChildShapePairCallback) return std::nullopt;
    const btCollisionObjectWrapper whole(nullptr, root, &object, object.getWorldTransform(), -1, -1);
    return probe_in_parts(world, probe, whole, 0);
}

// The list a point's bodies are found into, kept for each thread (solid rays ask every frame),
// emptied: it holds until the thread asks for it again.
std::vector<const Body*>& found_list() {
    thread_local std::vector<const Body*> found;
    found.clear();
    return found;
}

// As `contactTest` meets the bodies whose boxes the probe's meets, in the broadphase's order,
// a compound of convex parts met by its parts round the probe alone.
struct ProbeBodies : btBroadphaseAabbCallback {
    btCollisionWorld& world;
    btCollisionObject& probe;
    PointInside& inside;
    ProbeBodies(btCollisionWorld& w, btCollisionObject& p, PointInside& i) : world(w), probe(p), inside(i) {}
    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (object == &probe || !inside.needsCollision(object->getBroadphaseHandle())) return true;
        if (const std::optional<bool> in = probe_in_compound(world, probe, *object)) {
            const Body* b = body_of(object);
            if (*in && std::find(inside.found.begin(), inside.found.end(), b) == inside.found.end())
                inside.found.push_back(b);
            return true;
        }
        world.contactPairTest(&probe, object, inside);
        return true;
    }
};

const std::vector<const Body*>& bodies_around(btDiscreteDynamicsWorld& world, glm::vec3 point, const QueryFilter& filter,
                                              bool fixed_only = false) {
    std::vector<const Body*>& found = found_list();
    btSphereShape sphere(PointInside::kProbe);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(point)));
    PointInside cb(filter, &probe, found, fixed_only);
    if (!physics_detail::shortcuts().probe_parts) {
        world.contactTest(&probe, cb);
        return found;
    }
    btVector3 lo, hi;
    sphere.getAabb(probe.getWorldTransform(), lo, hi);
    ProbeBodies near(world, probe, cb);
    world.getBroadphase()->aabbTest(lo, hi, near);
    return found;
}
}  // namespace

std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                            const QueryFilter& filter, bool solid) const {
    static const QueryRegion nowhere;
    return raycast(nowhere, origin, direction, max_distance, filter, solid);
}

namespace {

// The working lists of the rays that report every hit, one set a thread (the jobs cast rays
// side by side), kept so a settled frame's rays allocate nothing.
struct AllRayLists {
    std::vector<std::pair<ColliderKey, RayHit>> nearest;
    std::vector<RayHit> hits;
    bool busy = false;  // an accept() that casts such a ray again gets lists of its own
};

// Every hit along the ray into `hits`, nearest first.
void all_hits(btDiscreteDynamicsWorld& world, glm::vec3 origin, glm::vec3 direction, float max_distance,
              const QueryFilter& filter, bool solid, std::vector<std::pair<ColliderKey, RayHit>>& nearest,
              std::vector<RayHit>& hits) {
    hits.clear();
    if (!finite(origin) || !finite(direction) || glm::dot(direction, direction) < 1e-12f || !(max_distance > 0.0f))
        return;
    const float len = std::min(max_distance, kMaxQueryDistance);
    const glm::vec3 dir = glm::normalize(direction);
    const btVector3 from = to_bt(origin), to = to_bt(origin + dir * len);
    FilteredAllRays cb(from, to, filter, nearest);
    world.rayTest(from, to, cb);
    // In the order of the colliders' keys, as the hits of equal distance always came.
    std::sort(nearest.begin(), nearest.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    static const std::vector<const Body*> none;
    const std::vector<const Body*>& inside = solid ? bodies_around(world, origin, filter) : none;
    for (const Body* b : inside) hits.push_back(RayHit{b->owner, b->owner, 0.0f, origin, -dir});
    for (auto& [key, hit] : nearest) {
        const Body* b = body_of(key.first);
        if (!b || std::find(inside.begin(), inside.end(), b) != inside.end()) continue;
        hit.body = b->owner;
        hit.distance *= len;
        hits.push_back(hit);
    }
    std::sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
}

}  // namespace

std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                            const QueryFilter& filter, bool solid,
                                            const std::function<bool(Entity entity, Entity body)>& accept) const {
    thread_local AllRayLists kept;
    AllRayLists fresh;
    AllRayLists& lists = kept.busy ? fresh : kept;
    lists.busy = true;
    struct Free {
        AllRayLists& l;
        ~Free() { l.busy = false; }
    } free{lists};
    all_hits(impl_->world, origin, direction, max_distance, filter, solid, lists.nearest, lists.hits);
    for (const RayHit& hit : lists.hits)
        if (accept(hit.entity, hit.body)) return hit;
    return std::nullopt;
}

std::vector<RayHit> PhysicsWorld::raycast_all(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                              const QueryFilter& filter, bool solid) const {
    std::vector<std::pair<ColliderKey, RayHit>> nearest;
    std::vector<RayHit> hits;
    all_hits(impl_->world, origin, direction, max_distance, filter, solid, nearest, hits);
    return hits;
}

std::optional<ShapeHit> PhysicsWorld::sphere_cast(float radius, glm::vec3 origin, glm::vec3 direction, float max_distance,
                                                  const QueryFilter& filter) const {
    if (!finite(radius) || !(radius > 0.0f) || !finite(origin) || !finite(direction) ||
        glm::dot(direction, direction) < 1e-12f || !(max_distance > 0.0f))
        return std::nullopt;
    const float len = std::min(max_distance, kMaxQueryDistance);
    const glm::vec3 dir = glm::normalize(direction);
    const btVector3 from = to_bt(origin), to = to_bt(origin + dir * len);
    btSphereShape sphere(radius);
    FilteredClosestConvex cb(from, to, filter);
    impl_->world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                 btTransform(btQuaternion::getIdentity(), to), cb);
    return shape_hit(cb, len);
}

std::optional<ShapeHit> PhysicsWorld::shape_cast(const Collider& collider, const Transform& pose, glm::vec3 motion,
                                                 const QueryFilter& filter) const {
    static const QueryRegion nowhere;
    return shape_cast(nowhere, collider, pose, motion, filter);
}

namespace {
// The bodies whose boxes the probe's box meets, that the filter lets through.
struct OverlapCandidates : btBroadphaseAabbCallback {
    const QueryFilter& filter;
    const btCollisionObject* probe;
    std::vector<const btCollisionObject*>& found;
    OverlapCandidates(const QueryFilter& f, const btCollisionObject* p, std::vector<const btCollisionObject*>& out)
        : filter(f), probe(p), found(out) {
        found.clear();
    }
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o != probe && query_sees(proxy, filter)) found.push_back(o);
        return true;
    }
};

enum class Meet { No, Yes, Unsure };

// Whether two convex shapes meet (margins included), from one GJK distance: a pair that
// penetrates ends it early, without the depth that a contact test would work out.
Meet convex_meet(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
    btGjkEpaSolver2::sResults r;
    const btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (btGjkEpaSolver2::Distance(&a, ta, &b, tb, guess, r))
        return r.distance <= a.getMargin() + b.getMargin() ? Meet::Yes : Meet::No;
    return r.status == btGjkEpaSolver2::sResults::Penetrating ? Meet::Yes : Meet::Unsure;
}

void add_overlap(std::vector<OverlapHit>& out, const Body& b, int part) {
    const OverlapHit hit{b.entity_of(part), b.owner};
    if (std::none_of(out.begin(), out.end(), [&](const OverlapHit& h) { return h.entity == hit.entity; }))
        out.push_back(hit);
}

// Bullet's contact test makes a collision algorithm and a manifold for every body near the
// probe and, for one deep inside it (a cow in the saucer's beam), works out how deep: all an
// overlap asks is whether they meet. So a convex probe meets convex bodies and compounds of
// convex parts by a GJK distance each; anything else (a field, a mesh) takes the pair test.
void overlap_hits(btDiscreteDynamicsWorld& world, btCollisionShape& shape, glm::vec3 position, glm::quat rotation,
                  const QueryFilter& filter, std::vector<OverlapHit>& out) {
    out.clear();
    if (!finite(position) || !finite(rotation)) return;
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(to_bt(glm::normalize(rotation)), to_bt(position)));
    FilteredOverlapHits cb(filter, &probe, out);
    if (!shape.isConvex()) {
        world.contactTest(&probe, cb);
        return;
    }
    const auto& convex = static_cast<const btConvexShape&>(shape);
    const btTransform& pose = probe.getWorldTransform();
    btVector3 lo, hi;
    shape.getAabb(pose, lo, hi);
    // Kept from query to query, so that a query into a kept buffer costs no allocation.
    thread_local std::vector<const btCollisionObject*> kept;
    OverlapCandidates near(filter, &probe, kept);
    world.getBroadphase()->aabbTest(lo, hi, near);
    for (const btCollisionObject* o : near.found) {
        const Body* b = body_of(o);
        const btCollisionShape* s = o->getCollisionShape();
        if (!b || !s) continue;
        const btTransform& t = o->getWorldTransform();
        bool sure = true;
        if (s->isConvex()) {
            const Meet m = convex_meet(convex, pose, *static_cast<const btConvexShape*>(s), t);
            if (m == Meet::Yes) add_overlap(out, *b, -1);
            sure = m != Meet::Unsure;
        } else if (s->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto& c = static_cast<const btCompoundShape&>(*s);
            for (int i = 0; sure && i < c.getNumChildShapes(); ++i) sure = c.getChildShape(i)->isConvex();
            for (int i = 0; sure && i < c.getNumChildShapes(); ++i) {
                const btTransform part = t * c.getChildTransform(i);
                btVector3 plo, phi;
                c.getChildShape(i)->getAabb(part, plo, phi);
                if (!TestAabbAgainstAabb2(lo, hi, plo, phi)) continue;
                const Meet m = convex_meet(convex, pose, *static_cast<const btConvexShape*>(c.getChildShape(i)), part);
                if (m == Meet::Yes) add_overlap(out, *b, i);
                sure = m != Meet::Unsure;
            }
        } else {
            sure = false;
        }
        if (!sure) world.contactPairTest(&probe, const_cast<btCollisionObject*>(o), cb);
    }
}

std::vector<Entity> overlap(btDiscreteDynamicsWorld& world, btCollisionShape& shape, glm::vec3 position,
                                glm::quat rotation, const QueryFilter& filter) {
    std::vector<OverlapHit> hits;
    overlap_hits(world, shape, position, rotation, filter, hits);
    std::vector<Entity> found;
    found.reserve(hits.size());
    for (const OverlapHit& h : hits) found.push_back(h.entity);
    return found;
}
}  // namespace

std::vector<Entity> PhysicsWorld::overlap_box(glm::vec3 size, glm::vec3 position, glm::quat rotation,
                                                  const QueryFilter& filter) const {
    if (!finite(size) || !(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f)) return {};
    btBoxShape box(to_bt(size * 0.5f));
    box.setMargin(std::min(0.04f, 0.125f * std::min({size.x, size.y, size.z})));
    return overlap(impl_->world, box, position, rotation, filter);
}

std::vector<Entity> PhysicsWorld::overlap_sphere(float radius, glm::vec3 position, const QueryFilter& filter) const {
    if (!finite(radius) || !(radius > 0.0f)) return {};
    btSphereShape sphere(radius);
    return overlap(impl_->world, sphere, position, glm::quat(1, 0, 0, 0), filter);
}

std::vector<Entity> PhysicsWorld::overlap_cylinder(float radius, float height, glm::vec3 position, glm::quat rotation,
                                                       const QueryFilter& filter) const {
    if (!finite(radius) || !finite(height) || !(radius > 0.0f) || !(height > 0.0f)) return {};
    btCylinderShape cyl(btVector3(radius, height * 0.5f, radius));
    cyl.setMargin(std::min(0.04f, 0.25f * std::min(radius, height * 0.5f)));
    return overlap(impl_->world, cyl, position, rotation, filter);
}

namespace {

// The shapes of the collider a thread last queried with, kept for its next query: walkers and
// cars ask with the same few colliders over and over, and building Bullet's shapes afresh took
// memory every call. The same collider data at the same scale makes the same shapes.
const physics_detail::ShapeInstance& query_shape(const Collider& collider, glm::vec3 scale) {
    struct Spare {
        physics_detail::ShapeInstance shape;
        physics_detail::BoxShapeCache boxes;
        std::shared_ptr<const physics_detail::ColliderData> of;  // held, so its address stays its own
        glm::vec3 scale{0.0f};
    };
    thread_local Spare spare;
    if (spare.of && spare.of == collider.data() && std::memcmp(&spare.scale, &scale, sizeof scale) == 0)
        return spare.shape;
    physics_detail::clear_keeping_room(spare.shape);
    spare.of.reset();
    physics_detail::instantiate_into(spare.shape, collider, scale, spare.boxes);
    spare.of = collider.data();
    spare.scale = scale;
    return spare.shape;
}

}  // namespace

void PhysicsWorld::overlap_collider(const Collider& collider, const Transform& pose, const QueryFilter& filter,
                                    std::vector<OverlapHit>& out) const {
    out.clear();
    if (!finite(pose.scale)) return;
    const physics_detail::ShapeInstance& shape = query_shape(collider, pose.scale);
    if (!shape.root) return;
    overlap_hits(impl_->world, *shape.root, pose.translation, pose.rotation, filter, out);
}

void PhysicsWorld::overlap_cylinder(float radius, float height, glm::vec3 position, glm::quat rotation,
                                    const QueryFilter& filter, std::vector<OverlapHit>& out) const {
    out.clear();
    if (!finite(radius) || !finite(height) || !(radius > 0.0f) || !(height > 0.0f)) return;
    btCylinderShape cyl(btVector3(radius, height * 0.5f, radius));
    cyl.setMargin(std::min(0.04f, 0.25f * std::min(radius, height * 0.5f)));
    overlap_hits(impl_->world, cyl, position, rotation, filter, out);
}

void PhysicsWorld::overlap_box(glm::vec3 size, glm::vec3 position, glm::quat rotation, const QueryFilter& filter,
                               std::vector<OverlapHit>& out) const {
    out.clear();
    if (!finite(size) || !(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f)) return;
    btBoxShape box(to_bt(size * 0.5f));
    box.setMargin(std::min(0.04f, 0.125f * std::min({size.x, size.y, size.z})));
    overlap_hits(impl_->world, box, position, rotation, filter, out);
}

void PhysicsWorld::overlap_sphere(float radius, glm::vec3 position, const QueryFilter& filter,
                                  std::vector<OverlapHit>& out) const {
    out.clear();
    if (!finite(radius) || !(radius > 0.0f)) return;
    btSphereShape sphere(radius);
    overlap_hits(impl_->world, sphere, position, glm::quat(1, 0, 0, 0), filter, out);
}

std::vector<Entity> PhysicsWorld::overlap_capsule(float radius, float segment, glm::vec3 position, glm::quat rotation,
                                                  const QueryFilter& filter) const {
    if (!finite(radius) || !finite(segment) || !(radius > 0.0f) || !(segment >= 0.0f)) return {};
    btCapsuleShape capsule(radius, segment);
    return overlap(impl_->world, capsule, position, rotation, filter);
}

void PhysicsWorld::overlap_capsule(float radius, float segment, glm::vec3 position, glm::quat rotation,
                                   const QueryFilter& filter, std::vector<OverlapHit>& out) const {
    out.clear();
    if (!finite(radius) || !finite(segment) || !(radius > 0.0f) || !(segment >= 0.0f)) return;
    btCapsuleShape capsule(radius, segment);
    overlap_hits(impl_->world, capsule, position, rotation, filter, out);
}

namespace {
// The nearest a probe ball comes to a body's surface: its distance from the ball's centre is
// the ball's radius plus the contact's (negative while the centre is inside a convex shape).
struct NearestContact : btCollisionWorld::ContactResultCallback {
    float nearest = std::numeric_limits<float>::infinity();
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        nearest = std::min(nearest, float(cp.getDistance()));
        return 0;
    }
};

// The first surface of one body straight above a point, with its normal as the mesh has it,
// not turned towards the ray: a mesh's surface that faces up is left through, so the point is within.
struct FirstAbove : btCollisionWorld::ClosestRayResultCallback {
    FirstAbove(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {
        m_flags |= btTriangleRaycastCallback::kF_KeepUnflippedNormal;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        if (in_removed_cell(r)) return m_closestHitFraction;
        return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    }
};
}  // namespace

std::optional<float> PhysicsWorld::distance_to_collider(BodyId id, glm::vec3 point, float max_distance) const {
    const Body* b = impl_->get(id);
    if (!b || !b->in_world || !finite(point) || !finite(max_distance) || !(max_distance > 0.0f)) return std::nullopt;
    btSphereShape ball(max_distance);
    btCollisionObject probe;
    probe.setCollisionShape(&ball);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(point)));
    NearestContact near;
    impl_->world.contactPairTest(&probe, b->rb.get(), near);
    if (!std::isfinite(near.nearest)) return std::nullopt;
    const float d = std::max(max_distance + near.nearest, 0.0f);
    if (d > max_distance) return std::nullopt;
    if (d == 0.0f || !b->shape.concave) return d;
    // A mesh or a field gives only the distance to its nearest triangle, inside or out.
    const btVector3 from = to_bt(point), to = to_bt(point + glm::vec3(0.0f, kMaxQueryDistance, 0.0f));
    FirstAbove above(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), b->rb.get(),
                                    b->rb->getCollisionShape(), b->rb->getWorldTransform(), above);
    // A field's triangles are wound either way; anything of it overhead means the point is under it.
    const bool field = b->collider.kind() == ColliderKind::Heightfield;
    if (above.hasHit() && (field || above.m_hitNormalWorld.y() > 0.0f)) return 0.0f;
    return d;
}

namespace {

// The broadphase leaves a box meets, in the order Bullet's own walks meet them: its ray walk and
// its box walk go down the same trees the same way, so a ray meets a subset of these in this order.
// Bullet's box walk (`collideTV`), node for node, but a node's children are asked of memory as it
// is met: the walk spends most of its time waiting for nodes, and the second child is not looked
// at until all under the first is done.
void leaves_in(const btDbvt& tree, const btDbvtVolume& box, btNodeStack& stack, std::vector<const btDbvtNode*>& out) {
    if (!tree.m_root) return;
    // The lists are each thread's own, kept from call to call: room for a busy street's leaves
    // at once, so a worker's first gathers and a bigger one later ask for none.
    constexpr int kStackRoom = 128;
    constexpr std::size_t kLeafRoom = 256;
    if (stack.capacity() < kStackRoom) stack.reserve(kStackRoom);
    if (out.capacity() < kLeafRoom) out.reserve(kLeafRoom);
    stack.resize(0);
    stack.push_back(tree.m_root);
    do {
        const btDbvtNode* n = stack[stack.size() - 1];
        stack.pop_back();
        if (!Intersect(n->volume, box)) continue;
        if (n->isinternal()) {
            __builtin_prefetch(n->childs[0]);
            __builtin_prefetch(n->childs[1]);
            stack.push_back(n->childs[0]);
            stack.push_back(n->childs[1]);
        } else {
            out.push_back(n);
        }
    } while (stack.size() > 0);
}

}  // namespace

void PhysicsWorld::gather_region(glm::vec3 lo, glm::vec3 hi, const QueryFilter& filter, bool fixed_only,
                                 QueryRegion& region) const {
    // Room for a busy street's candidates at once: a region kept from step to step and gathered
    // again elsewhere then asks for no memory.
    constexpr std::size_t kRoom = 256;
    if (region.candidates_.capacity() == 0) region.candidates_.reserve(kRoom);
    region.candidates_.clear();
    region.fixed_only_ = fixed_only;
    if (!finite(lo) || !finite(hi)) {
        // A box nothing lies inside: every query through it asks the world.
        region.lo_ = glm::vec3(std::numeric_limits<float>::infinity());
        region.hi_ = -region.lo_;
        return;
    }
    region.lo_ = glm::min(lo, hi);
    region.hi_ = glm::max(lo, hi);
    thread_local std::vector<const btDbvtNode*> leaves;
    leaves.clear();
    const btDbvtVolume box = btDbvtVolume::FromMM(to_bt(region.lo_), to_bt(region.hi_));
    thread_local btNodeStack stack;
    for (const btDbvt& tree : impl_->broadphase.m_sets) leaves_in(tree, box, stack, leaves);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        // Each leaf's proxy, object and body are read in turn: the next one's proxy is asked for early.
        if (i + 1 < leaves.size()) __builtin_prefetch(leaves[i + 1]->data);
        const btDbvtNode* leaf = leaves[i];
        auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
        if (!query_sees(proxy, filter, fixed_only)) continue;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        region.candidates_.push_back(QueryRegion::Candidate{leaf, object, !body_of(object)->shape.concave});
    }
}

namespace {
btTransform parts_frame(const btCollisionObject& object, const KeptRegion::Parts& parts);
void sweep_among_leaves(const KeptRegion& kept, const KeptRegion::Mesh& mesh, const btCollisionObject& object,
                        const btConvexShape& cast, const btTransform& from, const btTransform& to,
                        btCollisionWorld::ConvexResultCallback& cb);
void local_box(const btTransform& pose, glm::vec3 lo, glm::vec3 hi, btVector3& local_lo, btVector3& local_hi);
bool clear_of_parts(const KeptRegion& kept, const KeptRegion::Parts& parts, btVector3 lo, btVector3 hi);

// Whether a kept region's rows stand beside every candidate (a slot never gathered has none).
bool kept_rows_whole(const KeptRegion& kept, std::size_t n) {
    return kept.mesh_of.size() == n && kept.parts_of.size() == n && kept.seen.size() == n && kept.boxes.size() == n;
}

bool within(const btVector3& lo, const btVector3& hi, glm::vec3 region_lo, glm::vec3 region_hi) {
    return lo.x() >= region_lo.x && lo.y() >= region_lo.y && lo.z() >= region_lo.z && hi.x() <= region_hi.x &&
           hi.y() <= region_hi.y && hi.z() <= region_hi.z;
}

}  // namespace

std::optional<ShapeHit> PhysicsWorld::shape_cast(const QueryRegion& region, const Collider& collider,
                                                 const Transform& pose, glm::vec3 motion,
                                                 const QueryFilter& filter) const {
    return impl_->shape_cast_among(region, nullptr, collider, pose, motion, filter);
}

std::optional<ShapeHit> shape_cast(const PhysicsWorld& world, const KeptRegion& kept, const Collider& collider,
                                   const Transform& pose, glm::vec3 motion, const QueryFilter& filter) {
    return impl_of(world).shape_cast_among(kept.region, &kept, collider, pose, motion, filter);
}

std::optional<ShapeHit> PhysicsWorld::Impl::shape_cast_among(const QueryRegion& region, const KeptRegion* kept,
                                                             const Collider& collider, const Transform& pose,
                                                             glm::vec3 motion, const QueryFilter& filter) {
    if (!finite(pose.translation) || !finite(pose.rotation) || !finite(pose.scale) || !finite(motion)) return std::nullopt;
    const float len = glm::length(motion);
    if (!(len > 1e-6f) || !(len <= kMaxQueryDistance)) return std::nullopt;
    const physics_detail::ShapeInstance& shape = query_shape(collider, pose.scale);
    if (!shape.root || !shape.root->isConvex()) return std::nullopt;
    const auto* cast = static_cast<const btConvexShape*>(shape.root);
    const btQuaternion turn = to_bt(glm::normalize(pose.rotation));
    const btTransform from(turn, to_bt(pose.translation)), to(turn, to_bt(pose.translation + motion));
    btVector3 lo, hi, to_lo, to_hi;
    cast->getAabb(from, lo, hi);
    cast->getAabb(to, to_lo, to_hi);
    lo.setMin(to_lo);
    hi.setMax(to_hi);
    FilteredClosestConvex cb(from.getOrigin(), to.getOrigin(), filter, region.fixed_only_);
    if (!within(lo, hi, region.lo_, region.hi_)) {
        world.convexSweepTest(cast, from, to, cb);
        return shape_hit(cb, len);
    }
    // As `convexSweepTest` meets each collider whose box its swept box meets, until a hit at the very start.
    const btDbvtVolume swept = btDbvtVolume::FromMM(lo, hi);
    if (kept && kept_rows_whole(*kept, region.candidates_.size())) {
        // Of a kept region, only the colliders with anything in it, their boxes from its row, a
        // static one's layers as gathered, and a compound only when the sweep's box meets a part.
        for (const std::uint32_t c : kept->live) {
            if (cb.m_closestHitFraction == btScalar(0.0)) break;
            const KeptRegion::Box& b = kept->boxes[c];
            if (!(b.lo[0] <= hi.x() && b.hi[0] >= lo.x() && b.lo[1] <= hi.y() && b.hi[1] >= lo.y() &&
                  b.lo[2] <= hi.z() && b.hi[2] >= lo.z()))
                continue;
            auto* object = static_cast<btCollisionObject*>(region.candidates_[c].object);
            const KeptRegion::Seen& seen = kept->seen[c];
            if (seen.fixed ? (seen.group & filter.mask) == 0 || filter.excludes(seen.owner)
                           : !cb.needsCollision(object->getBroadphaseHandle()))
                continue;
            if (kept->mesh_of[c] >= 0) {
                sweep_among_leaves(*kept, kept->meshes[std::size_t(kept->mesh_of[c])], *object, *cast, from, to, cb);
                continue;
            }
            if (kept->parts_of[c].first >= 0) {
                btVector3 local_lo, local_hi;
                local_box(parts_frame(*object, kept->parts_of[c]), to_glm(lo), to_glm(hi), local_lo, local_hi);
                if (clear_of_parts(*kept, kept->parts_of[c], local_lo, local_hi)) continue;
            }
            btCollisionWorld::objectQuerySingle(cast, from, to, object, object->getCollisionShape(),
                                                object->getWorldTransform(), cb, 0.0f);
        }
        return shape_hit(cb, len);
    }
    for (const QueryRegion::Candidate& k : region.candidates_) {
        if (cb.m_closestHitFraction == btScalar(0.0)) break;
        if (!Intersect(static_cast<const btDbvtNode*>(k.leaf)->volume, swept)) continue;
        auto* object = static_cast<btCollisionObject*>(k.object);
        if (!cb.needsCollision(object->getBroadphaseHandle())) continue;
        btCollisionWorld::objectQuerySingle(cast, from, to, object, object->getCollisionShape(),
                                            object->getWorldTransform(), cb, 0.0f);
    }
    return shape_hit(cb, len);
}

namespace {

// A mesh's leaves are met only when the ray's shape is the tree's own: a mesh scaled or nested
// is walked by Bullet.
const btQuantizedBvh* leaf_tree(const btCollisionObject& object) {
    const btCollisionShape* shape = object.getCollisionShape();
    if (shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return nullptr;
    auto* bvh = const_cast<btBvhTriangleMeshShape*>(static_cast<const btBvhTriangleMeshShape*>(shape))->getOptimizedBvh();
    return bvh && bvh->isQuantized() ? bvh : nullptr;
}

// As Bullet's ray against a mesh reports a triangle's hit to the ray's callback.
struct MeshRay : btTriangleRaycastCallback {
    btCollisionWorld::RayResultCallback& result;
    const btCollisionObject& object;
    const btTransform& pose;
    MeshRay(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& r,
            const btCollisionObject& o, const btTransform& p)
        : btTriangleRaycastCallback(from, to, r.m_flags), result(r), object(o), pose(p) {}
    btScalar reportHit(const btVector3& normal, btScalar fraction, int part, int triangle) override {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = part;
        info.m_triangleIndex = triangle;
        const btVector3 normal_in_world = pose.getBasis() * normal;
        btCollisionWorld::LocalRayResult r(&object, &info, normal_in_world, fraction);
        return result.addSingleResult(r, true);
    }
};

// The leaves of a mesh's tree that a line from `source` to `target` (in the mesh's frame) meets,
// in the tree's order, as the tree's stackless walk meets them: each leaf's box in the tree's
// steps against the line's, then the line through it. With `grown`, the line carries a box
// (lo, hi) and every box is grown by it, as a sweep's walk grows them.
template <typename Visit>
void walk_leaves_on_line(const KeptRegion& kept, const KeptRegion::Mesh& mesh, const btQuantizedBvh& tree,
                         const btVector3& source, const btVector3& target, const btVector3* grown, Visit&& visit) {
    btVector3 direction = target - source;
    direction.normalize();
    const btScalar lambda_max = direction.dot(target - source);
    for (int k = 0; k < 3; ++k) direction[k] = direction[k] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / direction[k];
    const unsigned int signs[3] = {direction[0] < 0.0, direction[1] < 0.0, direction[2] < 0.0};
    btVector3 box_lo = source, box_hi = source;
    box_lo.setMin(target);
    box_hi.setMax(target);
    if (grown) {
        box_lo += grown[0];
        box_hi += grown[1];
    }
    unsigned short lo[3], hi[3];
    tree.quantizeWithClamp(lo, box_lo, 0);
    tree.quantizeWithClamp(hi, box_hi, 1);
    const std::uint32_t runs = (mesh.leaves + KeptRegion::kRun - 1) / KeptRegion::kRun;
    for (std::uint32_t r = 0; r < runs; ++r) {
        const KeptRegion::Run& run = kept.runs[mesh.first_run + r];
        if (!testQuantizedAabbAgainstQuantizedAabb(lo, hi, run.lo, run.hi)) continue;
        const std::uint32_t first = mesh.first_leaf + r * KeptRegion::kRun;
        const std::uint32_t last = mesh.first_leaf + std::min(mesh.leaves, (r + 1) * KeptRegion::kRun);
        for (std::uint32_t i = first; i < last; ++i) {
            const KeptRegion::Leaf& leaf = kept.leaves[i];
            if (!testQuantizedAabbAgainstQuantizedAabb(lo, hi, leaf.lo, leaf.hi)) continue;
            btVector3 bounds[2] = {tree.unQuantize(leaf.lo), tree.unQuantize(leaf.hi)};
            if (grown) {
                bounds[0] -= grown[1];
                bounds[1] -= grown[0];
            }
            btScalar param = 1.0;
            if (!btRayAabb2(source, direction, signs, bounds, param, 0.0f, lambda_max)) continue;
            btVector3 corners[3] = {btVector3(leaf.corners[0], leaf.corners[1], leaf.corners[2]),
                                    btVector3(leaf.corners[3], leaf.corners[4], leaf.corners[5]),
                                    btVector3(leaf.corners[6], leaf.corners[7], leaf.corners[8])};
            visit(corners, leaf);
        }
    }
}

// The ray Bullet casts against a mesh, walking its tree from the root without a stack: a leaf
// is met when its box, in the tree's steps, meets the ray's and the ray passes through it, and
// so here, but among the region's leaves alone, in the tree's order. An inner node's box holds
// its leaves' in the same steps and the tests keep their order as a box grows, so a leaf the
// walk would pass over with its node is passed over here too.
void ray_among_leaves(const KeptRegion& kept, const KeptRegion::Mesh& mesh, const btCollisionObject& object,
                      const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb) {
    if (mesh.leaves == 0) return;
    if (std::min(from.x(), to.x()) > mesh.hi.x || std::max(from.x(), to.x()) < mesh.lo.x ||
        std::min(from.y(), to.y()) > mesh.hi.y || std::max(from.y(), to.y()) < mesh.lo.y ||
        std::min(from.z(), to.z()) > mesh.hi.z || std::max(from.z(), to.z()) < mesh.lo.z)
        return;
    const btQuantizedBvh& tree = *leaf_tree(object);
    const btTransform& pose = object.getWorldTransform();
    const btTransform to_local = pose.inverse();
    const btVector3 source = to_local * from, target = to_local * to;
    MeshRay ray(source, target, cb, object, pose);
    ray.m_hitFraction = cb.m_closestHitFraction;
    walk_leaves_on_line(kept, mesh, tree, source, target, nullptr,
                        [&](btVector3* corners, const KeptRegion::Leaf& leaf) { ray.processTriangle(corners, leaf.part, leaf.triangle); });
}

// As Bullet's sweep against a mesh reports a triangle's hit to the sweep's callback.
struct MeshSweep : btTriangleConvexcastCallback {
    btCollisionWorld::ConvexResultCallback& result;
    const btCollisionObject& object;
    MeshSweep(const btConvexShape& cast, const btTransform& from, const btTransform& to,
              btCollisionWorld::ConvexResultCallback& r, const btCollisionObject& o, const btTransform& pose, btScalar margin)
        : btTriangleConvexcastCallback(&cast, from, to, pose, margin), result(r), object(o) {}
    btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int part, int triangle) override {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = part;
        info.m_triangleIndex = triangle;
        if (!(fraction <= result.m_closestHitFraction)) return fraction;
        btCollisionWorld::LocalConvexResult r(&object, &info, normal, point, fraction);
        return result.addSingleResult(r, true);
    }
};

// The sweep Bullet casts against a mesh: its tree walked as a ray's, each box grown by the
// shape's own turned into the mesh's frame, here among the region's leaves alone, in the tree's
// order. A sweep inside the region meets no leaf outside it, as a ray does not.
void sweep_among_leaves(const KeptRegion& kept, const KeptRegion::Mesh& mesh, const btCollisionObject& object,
                        const btConvexShape& cast, const btTransform& from, const btTransform& to,
                        btCollisionWorld::ConvexResultCallback& cb) {
    if (mesh.leaves == 0) return;
    const btQuantizedBvh& tree = *leaf_tree(object);
    const auto& shape = *static_cast<const btBvhTriangleMeshShape*>(object.getCollisionShape());
    const btTransform& pose = object.getWorldTransform();
    const btTransform to_local = pose.inverse();
    const btVector3 source = to_local * from.getOrigin(), target = to_local * to.getOrigin();
    const btTransform turn(to_local.getBasis() * to.getBasis());
    MeshSweep sweep(cast, from, to, cb, object, pose, shape.getMargin());
    sweep.m_hitFraction = cb.m_closestHitFraction;
    sweep.m_allowedPenetration = 0.0f;
    btVector3 grown[2];
    cast.getAabb(turn, grown[0], grown[1]);
    walk_leaves_on_line(kept, mesh, tree, source, target, grown,
                        [&](btVector3* corners, const KeptRegion::Leaf& leaf) { sweep.processTriangle(corners, leaf.part, leaf.triangle); });
}

// A mesh's triangle as Bullet's walk hands it to a ray: its corners scaled by the mesh's scaling.
bool leaf_corners(const btStridingMeshInterface& mesh, int part, int triangle, float out[9]) {
    const unsigned char* vertices = nullptr;
    const unsigned char* indices = nullptr;
    int count = 0, stride = 0, index_stride = 0, faces = 0;
    PHY_ScalarType type = PHY_FLOAT, index_type = PHY_INTEGER;
    mesh.getLockedReadOnlyVertexIndexBase(&vertices, count, type, stride, &indices, index_stride, faces, index_type, part);
    bool ok = type == PHY_FLOAT && (index_type == PHY_INTEGER || index_type == PHY_SHORT);
    if (ok) {
        const auto* at = reinterpret_cast<const unsigned int*>(indices + triangle * index_stride);
        const btVector3& scaling = mesh.getScaling();
        for (int j = 2; j >= 0; --j) {
            const int index = index_type == PHY_SHORT ? reinterpret_cast<const unsigned short*>(at)[j] : int(at[j]);
            const auto* v = reinterpret_cast<const float*>(vertices + index * stride);
            const btVector3 corner(v[0] * scaling.getX(), v[1] * scaling.getY(), v[2] * scaling.getZ());
            out[3 * j] = corner.getX();
            out[3 * j + 1] = corner.getY();
            out[3 * j + 2] = corner.getZ();
        }
    }
    mesh.unLockReadOnlyVertexBase(part);
    return ok;
}

// A compound and, while it holds one part alone that is a compound with a tree, that part, at
// most `depth` deep (any when none is given): the innermost, with its frame in the world.
const btCompoundShape* innermost(const btCollisionObject& object, btTransform& frame, std::uint32_t& depth,
                                 bool any = true) {
    const auto* compound = static_cast<const btCompoundShape*>(object.getCollisionShape());
    frame = object.getWorldTransform();
    std::uint32_t d = 0;
    while ((any || d < depth) && compound->getNumChildShapes() == 1 &&
           compound->getChildShape(0)->getShapeType() == COMPOUND_SHAPE_PROXYTYPE &&
           static_cast<const btCompoundShape*>(compound->getChildShape(0))->getDynamicAabbTree()) {
        frame = frame * compound->getChildTransform(0);
        compound = static_cast<const btCompoundShape*>(compound->getChildShape(0));
        ++d;
    }
    depth = d;
    return compound;
}

// A compound's frame as its parts' boxes in `kept` are in.
btTransform parts_frame(const btCollisionObject& object, const KeptRegion::Parts& parts) {
    btTransform frame;
    std::uint32_t depth = parts.nested;
    innermost(object, frame, depth, false);
    return frame;
}

// The box round a world box's corners in a body's own frame.
void local_box(const btTransform& pose, glm::vec3 lo, glm::vec3 hi, btVector3& local_lo, btVector3& local_hi) {
    const btTransform to_local = pose.inverse();
    local_lo.setValue(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    local_hi = -local_lo;
    for (int k = 0; k < 8; ++k) {
        const btVector3 corner = to_local * btVector3(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
        local_lo.setMin(corner);
        local_hi.setMax(corner);
    }
}

// Whether a box in a compound's frame, grown a little for the turn into it, is clear of every
// part `kept` lists for it: then neither a ray nor a probe inside that box meets any of them.
bool clear_of_parts(const KeptRegion& kept, const KeptRegion::Parts& parts, btVector3 lo, btVector3 hi) {
    const btVector3 slack = btVector3(0.01f, 0.01f, 0.01f) + (lo.absolute() + hi.absolute()) * btScalar(1e-5);
    lo -= slack;
    hi += slack;
    for (std::uint32_t i = 0; i < parts.count; ++i) {
        const KeptRegion::Box& b = kept.parts[std::size_t(parts.first) + i];
        if (b.lo[0] <= hi.x() && b.hi[0] >= lo.x() && b.lo[1] <= hi.y() && b.hi[1] >= lo.y() && b.lo[2] <= hi.z() &&
            b.hi[2] >= lo.z())
            return false;
    }
    return true;
}

}  // namespace

void PhysicsWorld::Impl::take_kept_room(KeptRegion& kept) const {
    // Room for a busy street's colliders and triangles at once, about half again what the
    // busiest kept round a town's crowd holds: a region kept from step to step and gathered again
    // elsewhere then asks for no memory, and one wider still grows its rows once.
    constexpr std::size_t kCandidateRoom = 64, kLeafRoom = 192, kMeshRoom = 40, kPartRoom = 32;
    if (kept.region.candidates_.capacity() == 0) kept.region.candidates_.reserve(kCandidateRoom);
    if (kept.leaves.capacity() != 0) return;
    kept.leaves.reserve(kLeafRoom);
    kept.runs.reserve(kLeafRoom / KeptRegion::kRun + kMeshRoom);
    kept.meshes.reserve(kMeshRoom);
    kept.mesh_of.reserve(kCandidateRoom);
    kept.boxes.reserve(kCandidateRoom);
    kept.seen.reserve(kCandidateRoom);
    kept.parts_of.reserve(kCandidateRoom);
    kept.live.reserve(kCandidateRoom);
    kept.parts.reserve(kPartRoom);
}

void PhysicsWorld::Impl::gather_leaves(KeptRegion& kept) const {
    const QueryRegion& region = kept.region;
    kept.mesh_of.assign(region.candidates_.size(), -1);
    kept.boxes.clear();
    kept.seen.clear();
    for (const QueryRegion::Candidate& k : region.candidates_) {
        const auto* object = static_cast<const btCollisionObject*>(k.object);
        const Body* b = body_of(object);
        kept.seen.push_back({b ? b->owner : Entity{},
                             std::uint32_t(object->getBroadphaseHandle()->m_collisionFilterGroup),
                             b && b->kind == RigidBody::Static && !b->sensor && !(b->mass.inverse_mass > 0.0f)});
        const btDbvtVolume& box = static_cast<const btDbvtNode*>(k.leaf)->volume;
        kept.boxes.push_back({{box.Mins().x(), box.Mins().y(), box.Mins().z()}, {box.Maxs().x(), box.Maxs().y(), box.Maxs().z()}});
    }
    kept.meshes.clear();
    kept.leaves.clear();
    kept.runs.clear();
    kept.parts_of.assign(region.candidates_.size(), KeptRegion::Parts{});
    kept.parts.clear();
    kept.live.clear();
    if (!(region.lo_.x <= region.hi_.x)) return;
    // A little past the region, so a ray's ends turned into a mesh's frame stay inside.
    const glm::vec3 slack = glm::vec3(0.01f) + (glm::abs(region.lo_) + glm::abs(region.hi_)) * 1e-5f;
    const glm::vec3 lo = region.lo_ - slack, hi = region.hi_ + slack;
    for (std::size_t c = 0; c < region.candidates_.size(); ++c) {
        const auto& object = *static_cast<const btCollisionObject*>(region.candidates_[c].object);
        if (object.getCollisionShape()->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            std::uint32_t nested = 0;
            btTransform frame;
            const btCompoundShape* inner = innermost(object, frame, nested);
            const btDbvt* parts = inner->getDynamicAabbTree();
            if (!parts || !parts->m_root) continue;
            btVector3 local_lo, local_hi;
            local_box(frame, lo, hi, local_lo, local_hi);
            thread_local btNodeStack stack;
            thread_local std::vector<const btDbvtNode*> found;
            found.clear();
            leaves_in(*parts, btDbvtVolume::FromMM(local_lo, local_hi), stack, found);
            kept.parts_of[c] = {std::int32_t(kept.parts.size()), std::uint32_t(found.size()), nested};
            for (const btDbvtNode* n : found)
                kept.parts.push_back({{n->volume.Mins().x(), n->volume.Mins().y(), n->volume.Mins().z()},
                                      {n->volume.Maxs().x(), n->volume.Maxs().y(), n->volume.Maxs().z()}});
            continue;
        }
        const btQuantizedBvh* tree = leaf_tree(object);
        if (!tree) continue;
        const auto& shape = *static_cast<const btBvhTriangleMeshShape*>(object.getCollisionShape());
        btVector3 local_lo, local_hi;
        local_box(object.getWorldTransform(), lo, hi, local_lo, local_hi);
        unsigned short qlo[3], qhi[3];
        tree->quantizeWithClamp(qlo, local_lo, 0);
        tree->quantizeWithClamp(qhi, local_hi, 1);
        const auto& nodes = const_cast<btQuantizedBvh*>(tree)->getQuantizedNodeArray();
        if (nodes.size() == 0) continue;
        KeptRegion::Mesh mesh;
        mesh.first_leaf = std::uint32_t(kept.leaves.size());
        mesh.first_run = std::uint32_t(kept.runs.size());
        bool whole = true;
        const int end = nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex();
        for (int i = 0; i < end && whole;) {
            const btQuantizedBvhNode& n = nodes[i];
            const bool meets = testQuantizedAabbAgainstQuantizedAabb(qlo, qhi, n.m_quantizedAabbMin, n.m_quantizedAabbMax);
            if (!n.isLeafNode()) {
                i += meets ? 1 : n.getEscapeIndex();
                continue;
            }
            ++i;
            if (!meets) continue;
            KeptRegion::Leaf leaf;
            std::copy(n.m_quantizedAabbMin, n.m_quantizedAabbMin + 3, leaf.lo);
            std::copy(n.m_quantizedAabbMax, n.m_quantizedAabbMax + 3, leaf.hi);
            leaf.part = n.getPartId();
            leaf.triangle = n.getTriangleIndex();
            whole = leaf_corners(*shape.getMeshInterface(), leaf.part, leaf.triangle, leaf.corners);
            const std::uint32_t nth = std::uint32_t(kept.leaves.size()) - mesh.first_leaf;
            if (nth % KeptRegion::kRun == 0) {
                KeptRegion::Run run;
                std::copy(leaf.lo, leaf.lo + 3, run.lo);
                std::copy(leaf.hi, leaf.hi + 3, run.hi);
                kept.runs.push_back(run);
            } else {
                KeptRegion::Run& run = kept.runs.back();
                for (int k = 0; k < 3; ++k) {
                    run.lo[k] = std::min(run.lo[k], leaf.lo[k]);
                    run.hi[k] = std::max(run.hi[k], leaf.hi[k]);
                }
            }
            kept.leaves.push_back(leaf);
        }
        if (!whole) {
            // A layout the walk reads otherwise: this mesh is asked the usual way.
            kept.leaves.resize(mesh.first_leaf);
            kept.runs.resize(mesh.first_run);
            continue;
        }
        mesh.leaves = std::uint32_t(kept.leaves.size()) - mesh.first_leaf;
        if (mesh.leaves > 0) {
            unsigned short all_lo[3] = {0xFFFF, 0xFFFF, 0xFFFF}, all_hi[3] = {0, 0, 0};
            for (std::uint32_t i = mesh.first_leaf; i < mesh.first_leaf + mesh.leaves; ++i) {
                for (int k = 0; k < 3; ++k) {
                    all_lo[k] = std::min(all_lo[k], kept.leaves[i].lo[k]);
                    all_hi[k] = std::max(all_hi[k], kept.leaves[i].hi[k]);
                }
            }
            const btVector3 leaves_lo = tree->unQuantize(all_lo), leaves_hi = tree->unQuantize(all_hi);
            const btTransform& pose = object.getWorldTransform();
            btVector3 world_lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), world_hi = -world_lo;
            for (int k = 0; k < 8; ++k) {
                const btVector3 corner = pose * btVector3(k & 1 ? leaves_hi.x() : leaves_lo.x(),
                                                          k & 2 ? leaves_hi.y() : leaves_lo.y(),
                                                          k & 4 ? leaves_hi.z() : leaves_lo.z());
                world_lo.setMin(corner);
                world_hi.setMax(corner);
            }
            mesh.lo = to_glm(world_lo) - slack;
            mesh.hi = to_glm(world_hi) + slack;
        }
        kept.mesh_of[c] = std::int32_t(kept.meshes.size());
        kept.meshes.push_back(mesh);
    }
    // A mesh with no triangle in the region, or a compound with no part in it, meets nothing
    // through it: only the rest are looked at.
    for (std::size_t c = 0; c < region.candidates_.size(); ++c) {
        if (kept.mesh_of[c] >= 0 && kept.meshes[std::size_t(kept.mesh_of[c])].leaves == 0) continue;
        if (kept.parts_of[c].first >= 0 && kept.parts_of[c].count == 0) continue;
        kept.live.push_back(std::uint32_t(c));
    }
}

void gather_kept_region(const PhysicsWorld& world, glm::vec3 lo, glm::vec3 hi, const QueryFilter& filter,
                        bool fixed_only, KeptRegion& kept) {
    impl_of(world).take_kept_room(kept);
    world.gather_region(lo, hi, filter, fixed_only, kept.region);
    impl_of(world).gather_leaves(kept);
}

std::optional<RayHit> raycast(const PhysicsWorld& world, const KeptRegion& kept, glm::vec3 origin, glm::vec3 direction,
                              float max_distance, const QueryFilter& filter, bool solid) {
    return impl_of(world).raycast_among(kept.region, &kept, origin, direction, max_distance, filter, solid);
}

std::optional<RayHit> PhysicsWorld::raycast(const QueryRegion& region, glm::vec3 origin, glm::vec3 direction,
                                            float max_distance, const QueryFilter& filter, bool solid) const {
    return impl_->raycast_among(region, nullptr, origin, direction, max_distance, filter, solid);
}

std::optional<RayHit> PhysicsWorld::Impl::raycast_among(const QueryRegion& region, const KeptRegion* kept,
                                                        glm::vec3 origin, glm::vec3 direction, float max_distance,
                                                        const QueryFilter& filter, bool solid) {
    if (!finite(origin) || !finite(direction) || glm::dot(direction, direction) < 1e-12f || !(max_distance > 0.0f))
        return std::nullopt;
    const float len = std::min(max_distance, kMaxQueryDistance);
    const glm::vec3 dir = glm::normalize(direction);
    const btVector3 from = to_bt(origin), to = to_bt(origin + dir * len);
    // The probe a solid ray starts with: a tiny ball, its box the ball's reach round the start.
    const btVector3 probe_reach(PointInside::kProbe, PointInside::kProbe, PointInside::kProbe);
    const btVector3 probe_lo = from - probe_reach, probe_hi = from + probe_reach;
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    if (solid) {
        lo.setMin(probe_lo);
        hi.setMax(probe_hi);
    }
    FilteredClosestRay cb(from, to, filter, region.fixed_only_);
    if (!within(lo, hi, region.lo_, region.hi_)) {
        if (solid) {
            const auto& inside = bodies_around(world, origin, filter, region.fixed_only_);
            if (!inside.empty()) return RayHit{inside.front()->owner, inside.front()->owner, 0.0f, origin, -dir};
        }
        world.rayTest(from, to, cb);
        return ray_hit(cb, len);
    }
    // A kept region's boxes lie in a row beside its candidates; a region's own are read from the leaves.
    const bool leaves = kept && kept->mesh_of.size() == region.candidates_.size() &&
                        kept->parts_of.size() == region.candidates_.size() && kept->seen.size() == region.candidates_.size();
    const auto box_of = [&](std::size_t c) {
        if (!leaves) return static_cast<const btDbvtNode*>(region.candidates_[c].leaf)->volume;
        const KeptRegion::Box& b = kept->boxes[c];
        return btDbvtVolume::FromMM(btVector3(b.lo[0], b.lo[1], b.lo[2]), btVector3(b.hi[0], b.hi[1], b.hi[2]));
    };
    const btDbvtVolume at = btDbvtVolume::FromMM(probe_lo, probe_hi);
    // Of a kept region, only the colliders with anything in it are met, in the same order.
    const std::size_t count = leaves ? kept->live.size() : region.candidates_.size();
    const auto nth = [&](std::size_t i) { return leaves ? std::size_t(kept->live[i]) : i; };
    // Whether the filter lets the query see candidate `c`: a kept static collider from what was
    // read of it as it was gathered, as `query_sees` would read it now.
    const auto sees = [&](std::size_t c, const btCollisionObject& object, const btCollisionWorld::RayResultCallback* ray,
                          const PointInside* probe) {
        if (leaves && kept->seen[c].fixed)
            return (kept->seen[c].group & filter.mask) != 0 && !filter.excludes(kept->seen[c].owner);
        btBroadphaseProxy* proxy = const_cast<btCollisionObject&>(object).getBroadphaseHandle();
        return ray ? ray->needsCollision(proxy) : probe->needsCollision(proxy);
    };
    // A start clear of every part of a compound round the region is inside none of them.
    const auto clear_start = [&](std::size_t c, const btCollisionObject& object) {
        if (!leaves || kept->parts_of[c].first < 0) return false;
        const btVector3 at_local = parts_frame(object, kept->parts_of[c]).invXform(from);
        const btVector3 reach(2.0f * PointInside::kProbe, 2.0f * PointInside::kProbe, 2.0f * PointInside::kProbe);
        return clear_of_parts(*kept, kept->parts_of[c], at_local - reach, at_local + reach);
    };
    // The first convex collider whose box holds the start: only then is the probe made.
    std::size_t first_around = count;
    if (solid) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t c = nth(i);
            const QueryRegion::Candidate& k = region.candidates_[c];
            if (!k.convex || !Intersect(box_of(c), at) || clear_start(c, *static_cast<const btCollisionObject*>(k.object)))
                continue;
            first_around = i;
            break;
        }
    }
    if (first_around < count) {
        // As `contactTest` meets the colliders around the ray's start.
        btSphereShape probe_shape(PointInside::kProbe);
        btCollisionObject probe;
        probe.setCollisionShape(&probe_shape);
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), from));
        PointInside inside(filter, &probe, found_list(), region.fixed_only_);
        for (std::size_t i = first_around; i < count; ++i) {
            const std::size_t c = nth(i);
            const QueryRegion::Candidate& k = region.candidates_[c];
            if (!k.convex || !Intersect(box_of(c), at)) continue;
            auto* object = static_cast<btCollisionObject*>(k.object);
            if (!sees(c, *object, nullptr, &inside)) continue;
            if (clear_start(c, *object)) continue;
            if (physics_detail::shortcuts().probe_parts) {
                if (const std::optional<bool> in = probe_in_compound(world, probe, *object)) {
                    const Body* b = body_of(object);
                    if (*in && std::find(inside.found.begin(), inside.found.end(), b) == inside.found.end())
                        inside.found.push_back(b);
                    continue;
                }
            }
            world.contactPairTest(&probe, object, inside);
        }
        if (!inside.found.empty()) {
            const Entity owner = inside.found.front()->owner;
            return RayHit{owner, owner, 0.0f, origin, -dir};
        }
    }
    // As `rayTest` walks the broadphase: each box the ray meets, in order, until a hit at its very start.
    btVector3 unit = to - from;
    unit.normalize();
    btVector3 inverse;
    unsigned int signs[3];
    for (int k = 0; k < 3; ++k) {
        inverse[k] = unit[k] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / unit[k];
        signs[k] = inverse[k] < 0.0;
    }
    const btScalar lambda_max = unit.dot(to - from);
    const btTransform ray_from(btQuaternion::getIdentity(), from), ray_to(btQuaternion::getIdentity(), to);
    for (std::size_t i = 0; i < count; ++i) {
        if (cb.m_closestHitFraction == btScalar(0.0)) break;
        const std::size_t c = nth(i);
        const QueryRegion::Candidate& k = region.candidates_[c];
        btVector3 bounds[2];
        if (leaves) {
            const KeptRegion::Box& b = kept->boxes[c];
            bounds[0].setValue(b.lo[0], b.lo[1], b.lo[2]);
            bounds[1].setValue(b.hi[0], b.hi[1], b.hi[2]);
        } else {
            const btDbvtVolume& box = static_cast<const btDbvtNode*>(k.leaf)->volume;
            bounds[0] = box.Mins();
            bounds[1] = box.Maxs();
        }
        btScalar tmin = 1.0f;
        if (!btRayAabb2(from, inverse, signs, bounds, tmin, 0.0f, lambda_max)) continue;
        auto* object = static_cast<btCollisionObject*>(k.object);
        if (!sees(c, *object, &cb, nullptr)) continue;
        if (leaves && kept->mesh_of[c] >= 0) {
            ray_among_leaves(*kept, kept->meshes[std::size_t(kept->mesh_of[c])], *object, from, to, cb);
            continue;
        }
        if (leaves && kept->parts_of[c].first >= 0) {
            const btTransform pose = parts_frame(*object, kept->parts_of[c]);
            const btVector3 a = pose.invXform(from), b = pose.invXform(to);
            btVector3 ray_lo = a, ray_hi = a;
            ray_lo.setMin(b);
            ray_hi.setMax(b);
            if (clear_of_parts(*kept, kept->parts_of[c], ray_lo, ray_hi)) continue;
        }
        btCollisionWorld::rayTestSingle(ray_from, ray_to, object, object->getCollisionShape(), object->getWorldTransform(), cb);
    }
    return ray_hit(cb, len);
}

void PhysicsWorld::raycast_batch(std::span<const Ray> rays, const QueryFilter& filter, bool solid,
                                 std::vector<std::optional<RayHit>>& out, bool fixed_only) const {
    out.assign(rays.size(), std::nullopt);
    glm::vec3 lo(std::numeric_limits<float>::infinity()), hi = -lo;
    bool any = false;
    for (const Ray& r : rays) {
        if (!finite(r.origin) || !finite(r.direction) || glm::dot(r.direction, r.direction) < 1e-12f ||
            !(r.max_distance > 0.0f))
            continue;
        const glm::vec3 end = r.origin + glm::normalize(r.direction) * std::min(r.max_distance, kMaxQueryDistance);
        lo = glm::min(lo, glm::min(r.origin, end) - glm::vec3(PointInside::kProbe));
        hi = glm::max(hi, glm::max(r.origin, end) + glm::vec3(PointInside::kProbe));
        any = true;
    }
    if (!any) return;
    // A little wider than the rays, so a ray grazing a box's face meets it here as it would alone;
    // each ray still tests each box as Bullet's ray walk does.
    const glm::vec3 slack = glm::vec3(0.01f) + glm::abs(hi - lo) * 1e-4f;
    // Kept for its room only: gathered afresh for every batch.
    thread_local QueryRegion region;
    gather_region(lo - slack, hi + slack, filter, fixed_only, region);
    for (std::size_t i = 0; i < rays.size(); ++i)
        out[i] = raycast(region, rays[i].origin, rays[i].direction, rays[i].max_distance, filter, solid);
}

}  // namespace eng
