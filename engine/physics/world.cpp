// The physics world: Bullet bodies keyed by their entities, stepping, queries and contacts.
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/log.h"
#include "box_field.h"
#include "shortcuts.h"
#include "internal.h"

namespace eng {

using physics_detail::finite;
using physics_detail::to_bt;
using physics_detail::to_glm;

namespace {

// Bullet keeps contact points a little apart; nearer than this they count as touching.
constexpr float kTouchDistance = 0.01f;
// Rays and casts of unbounded length stop here.
constexpr float kMaxQueryDistance = 1.0e6f;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;


struct Joint;

struct Body {
    Entity owner{};
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    bool alive = false;
    RigidBody kind = RigidBody::Dynamic;
    Collider collider = Collider::sphere(1.0f);
    std::vector<Entity> part_owners;
    glm::vec3 scale{1.0f};
    physics_detail::ShapeInstance shape;
    // Bullet turns a body about its centre of mass; an offset centre needs the shape moved back.
    std::unique_ptr<btCompoundShape> offset_shape;
    std::unique_ptr<btRigidBody> rb;
    MassProperties mass;
    float density = 1.0f;
    std::optional<float> mass_override;
    std::optional<glm::vec3> com_override;
    Friction friction;
    Restitution restitution;
    float gravity_scale = 1.0f;
    LockedAxes locked;
    float linear_damping = 0.0f, angular_damping = 0.0f;
    CollisionLayers layers;
    std::optional<SweptCcd> ccd;
    bool sensor = false, disabled = false, in_world = false;
    bool skip_static = false;  // pairs with no static body but sensors

    // For the next step.
    glm::vec3 force{0.0f}, torque{0.0f}, linear_accel{0.0f}, angular_accel{0.0f};
    std::vector<std::pair<glm::vec3, glm::vec3>> point_forces;  // force, world point
    bool has_forces = false;

    btTransform last_good;
    std::vector<std::uint32_t> joints;
    // Where this body's pairs stand in the broadphase's pair array; kept for bodies that are
    // not static only, which are the ones that can be awake.
    std::vector<std::uint32_t> pairs;

    // The motion the solver starts the current substep from: how fast contacts close is
    // read from it, as after the solver they hardly close at all.
    glm::vec3 pre_linear{0.0f}, pre_angular{0.0f}, pre_centre{0.0f};

    glm::vec3 pre_velocity_at(glm::vec3 p) const {
        if (kind == RigidBody::Static) return glm::vec3(0.0f);
        return pre_linear + glm::cross(pre_angular, p - pre_centre);
    }

    // The entity a query hit stands for: a compound's part, by the index Bullet reports for it.
    Entity entity_of(int part) const {
        if (part < 0 || std::size_t(part) >= part_owners.size() || collider.kind() != ColliderKind::Compound) return owner;
        if (!collider.data()->boxes.empty()) return part_owners[std::size_t(part)];
        const auto& parts = collider.data()->parts;
        if (std::size_t(part) >= parts.size()) return owner;
        const ColliderKind k = parts[std::size_t(part)].collider.kind();
        // Bullet numbers a mesh's triangles, or a nested compound's parts, the same way: no part there.
        if (k == ColliderKind::TriMesh || k == ColliderKind::Heightfield || k == ColliderKind::Compound) return owner;
        return part_owners[std::size_t(part)];
    }

    btTransform com_offset() const { return btTransform(btQuaternion::getIdentity(), to_bt(mass.center_of_mass)); }
    btTransform origin_transform() const { return rb->getWorldTransform() * com_offset().inverse(); }
};

// Bullet sweeps a body whose centre moves farther than a distance in one of its steps, and
// takes 0 for never: a speed becomes the distance covered at it in one substep of `h` seconds.
float ccd_motion_threshold(const SweptCcd& ccd, float spin, float h) {
    constexpr float kAnyMove = 1e-6f;
    if (spin > ccd.angular_threshold) return kAnyMove;
    return std::max(ccd.linear_threshold * h, kAnyMove);
}

// How deep a point (in the shape's frame) lies inside a shape: about the radius of the largest
// ball round it that the shape holds; 0 or less outside it.
btScalar room_inside(const btCollisionShape& s, const btVector3& p) {
    switch (s.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
            return std::min({h.x() - std::abs(p.x()), h.y() - std::abs(p.y()), h.z() - std::abs(p.z())});
        }
        case SPHERE_SHAPE_PROXYTYPE: return static_cast<const btSphereShape&>(s).getRadius() - p.length();
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(s);
            const int up = c.getUpAxis();
            btVector3 off = p;
            off[up] -= std::clamp(p[up], -c.getHalfHeight(), c.getHalfHeight());
            return c.getRadius() - off.length();
        }
        case COMPOUND_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCompoundShape&>(s);
            btScalar best = -std::numeric_limits<btScalar>::max();
            for (int i = 0; i < c.getNumChildShapes(); ++i)
                best = std::max(best, room_inside(*c.getChildShape(i), c.getChildTransform(i).invXform(p)));
            return best;
        }
        default: {
            if (!s.isConvex()) return 0.0f;  // a mesh or a field has no inside
            btVector3 lo, hi;
            s.getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 e = 0.5f * (hi - lo), d = p - 0.5f * (lo + hi);
            return std::min({e.x() - std::abs(d.x()), e.y() - std::abs(d.y()), e.z() - std::abs(d.z())});
        }
    }
}

// Half the least extent of a shape's smallest convex piece.
btScalar thinnest_part(const btCollisionShape& s) {
    if (s.getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        const auto& c = static_cast<const btCompoundShape&>(s);
        btScalar least = std::numeric_limits<btScalar>::max();
        for (int i = 0; i < c.getNumChildShapes(); ++i) least = std::min(least, thinnest_part(*c.getChildShape(i)));
        return least;
    }
    if (!s.isConvex()) return std::numeric_limits<btScalar>::max();
    btVector3 lo, hi;
    s.getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 e = 0.5f * (hi - lo);
    return std::min({e.x(), e.y(), e.z()});
}

// The ball swept along a fast body's path, centred on its centre of mass: no wider than its
// thinnest part, and inside the body, so that it meets nothing the body's own shape would
// not (a ball poking out under a car would stop it on the road it lands on). 0 when the
// centre lies outside the shape: there is nothing to sweep.
btScalar swept_sphere_radius(const btCollisionShape& shape, glm::vec3 center_of_mass) {
    constexpr btScalar kInside = 0.9f;
    const btScalar room = std::min(room_inside(shape, to_bt(center_of_mass)), thinnest_part(shape));
    return room > 0.0f ? kInside * room : 0.0f;
}

// The nearest thing in the way of a swept body's ball: what the body would meet and bounce
// off, skipping itself, sensors, what its layers let through, and what it is leaving.
struct SweepInTheWay : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* me;
    btDispatcher* dispatcher;
    btScalar allowed_penetration;
    SweepInTheWay(const btRigidBody& body, const btVector3& from, const btVector3& to, btDispatcher* d, btScalar allowed)
        : ClosestConvexResultCallback(from, to), me(&body), dispatcher(d), allowed_penetration(allowed) {
        m_collisionFilterGroup = body.getBroadphaseHandle()->m_collisionFilterGroup;
        m_collisionFilterMask = body.getBroadphaseHandle()->m_collisionFilterMask;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (other == me || !ClosestConvexResultCallback::needsCollision(proxy)) return false;
        // Nor what its pairs leave out.
        const auto* mine = static_cast<const Body*>(me->getUserPointer());
        const auto* theirs = static_cast<const Body*>(other->getUserPointer());
        if (mine && mine->skip_static && theirs && theirs->kind == RigidBody::Static) return false;
        return dispatcher->needsCollision(me, other) && dispatcher->needsResponse(me, other);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        if (r.m_hitCollisionObject == me || !r.m_hitCollisionObject->hasContactResponse()) return 1.0f;
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                            : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A surface it slides along or moves away from does not stop it.
        if (n.dot(m_convexToWorld - m_convexFromWorld) >= -allowed_penetration) return 1.0f;
        return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
    }
};

// Bullet walks its whole pair cache twice a substep, to dispatch the pairs and to join islands,
// though only pairs with an awake body are dispatched and only pairs of two moving bodies join
// islands. In a town nearly all of its thousands of pairs are a sleeping prop's with the static
// ground and buildings around it, each walk a cache miss or two for nothing. This cache keeps,
// for each body that is not static, where its pairs stand in the pair array, and apart the
// pairs of two such bodies, so those walks visit only what they would act on, in the order
// Bullet's would.
class IndexedPairCache : public btHashedOverlappingPairCache {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
        const int before = getNumOverlappingPairs();
        btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
        if (pair && getNumOverlappingPairs() > before) added(std::uint32_t(before), *pair);
        return pair;
    }

    // Every removal comes here, Bullet's own (a proxy's pairs, pairs whose boxes parted) too.
    void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override {
        if (btBroadphasePair* pair = btHashedOverlappingPairCache::findPair(a, b)) {
            btBroadphasePair* all = getOverlappingPairArrayPtr();
            const auto at = std::uint32_t(pair - all);
            const auto last = std::uint32_t(getNumOverlappingPairs() - 1);
            forget(at, *pair);
            // Bullet moves the last pair into the hole.
            if (at != last) renumber(last, at, all[last]);
        }
        return btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
    }

    // False once a pair had an object that is no body of ours: then Bullet's walks stand.
    bool indexed() const { return indexed_; }

    // The pairs of the awake bodies among `moving`, in the array's order. From one substep to
    // the next the same bodies are mostly awake and no pair came or went: then the last list
    // stands, and is not gathered and sorted again.
    const std::vector<std::uint32_t>& awake_pairs(const std::vector<btRigidBody*>& moving) {
        bool same = awake_for_changes_ == changes_ && physics_detail::shortcuts().keep_awake_pairs;
        std::size_t n = 0;
        for (const btRigidBody* b : moving)
            if (b->isActive()) {
                if (same && (n == awake_bodies_.size() || awake_bodies_[n] != b)) same = false;
                if (!same) {
                    awake_bodies_.resize(n);
                    awake_bodies_.push_back(b);
                }
                ++n;
            }
        if (same && n == awake_bodies_.size()) {
#ifndef NDEBUG
            std::vector<std::uint32_t> afresh;
            collect_awake_pairs(afresh);
            assert(afresh == awake_);
#endif
            return awake_;
        }
        awake_bodies_.resize(n);
        awake_for_changes_ = changes_;
        collect_awake_pairs(awake_);
        return awake_;
    }

    // The pairs of two bodies that are not static, in the array's order.
    const std::vector<std::uint32_t>& moving_pairs() {
        scratch_.assign(moving_pairs_.begin(), moving_pairs_.end());
        std::sort(scratch_.begin(), scratch_.end());
        return scratch_;
    }

private:
    static Body* body_of(const btBroadphaseProxy* p) {
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        return o ? static_cast<Body*>(o->getUserPointer()) : nullptr;
    }

    void collect_awake_pairs(std::vector<std::uint32_t>& out) const {
        out.clear();
        for (const btRigidBody* b : awake_bodies_) {
            const auto& mine = static_cast<const Body*>(b->getUserPointer())->pairs;
            out.insert(out.end(), mine.begin(), mine.end());
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    static bool replace(std::vector<std::uint32_t>& list, std::uint32_t from, std::uint32_t to) {
        const auto it = std::find(list.begin(), list.end(), from);
        if (it == list.end()) return false;
        *it = to;
        return true;
    }

    static bool erase(std::vector<std::uint32_t>& list, std::uint32_t at) {
        const auto it = std::find(list.begin(), list.end(), at);
        if (it == list.end()) return false;
        *it = list.back();
        list.pop_back();
        return true;
    }

    void added(std::uint32_t at, const btBroadphasePair& pair) {
        ++changes_;
        Body* a = body_of(pair.m_pProxy0);
        Body* b = body_of(pair.m_pProxy1);
        if (!a || !b) {
            indexed_ = false;
            return;
        }
        const bool a_moves = a->kind != RigidBody::Static, b_moves = b->kind != RigidBody::Static;
        if (a_moves) a->pairs.push_back(at);
        if (b_moves) b->pairs.push_back(at);
        if (a_moves && b_moves) moving_pairs_.push_back(at);
    }

    // A body's kind may have changed since the pair was made (it leaves the world to change, so
    // the pair goes first), so both sides' lists are looked through whatever they are now: the
    // pair is in a side's list when that side was not static as it was made, and among the
    // moving pairs when it is in both.
    void forget(std::uint32_t at, const btBroadphasePair& pair) {
        ++changes_;
        Body* a = body_of(pair.m_pProxy0);
        Body* b = body_of(pair.m_pProxy1);
        const bool in_a = a && erase(a->pairs, at), in_b = b && erase(b->pairs, at);
        if (in_a && in_b) erase(moving_pairs_, at);
    }

    void renumber(std::uint32_t from, std::uint32_t to, const btBroadphasePair& pair) {
        ++changes_;
        Body* a = body_of(pair.m_pProxy0);
        Body* b = body_of(pair.m_pProxy1);
        const bool in_a = a && replace(a->pairs, from, to), in_b = b && replace(b->pairs, from, to);
        if (in_a && in_b) replace(moving_pairs_, from, to);
    }

    std::vector<std::uint32_t> moving_pairs_;
    std::vector<std::uint32_t> scratch_;
    bool indexed_ = true;
    std::uint64_t changes_ = 0;
    // The last list of awake pairs, the awake bodies it was made for, in `moving`'s order, and
    // the count of changes it saw.
    std::vector<std::uint32_t> awake_;
    std::vector<const btRigidBody*> awake_bodies_;
    std::uint64_t awake_for_changes_ = ~std::uint64_t(0);
};

// Dispatches only the pairs with an awake body, which are all that Bullet's dispatch acts on
// (it skips a pair whose two bodies are both asleep or static), in the order it meets them.
class AwakeDispatcher : public btCollisionDispatcher {
public:
    AwakeDispatcher(btCollisionConfiguration* config, IndexedPairCache& pairs) : btCollisionDispatcher(config), pairs_(pairs) {}

    // Every object in the world that is not static; only these can be awake.
    const std::vector<btRigidBody*>* moving = nullptr;

    void dispatchAllCollisionPairs(btOverlappingPairCache* cache, const btDispatcherInfo& info, btDispatcher* d) override {
        if (cache != &pairs_ || !pairs_.indexed() || !moving || info.m_deterministicOverlappingPairs)
            return btCollisionDispatcher::dispatchAllCollisionPairs(cache, info, d);
        const std::vector<std::uint32_t>& awake = pairs_.awake_pairs(*moving);
        btBroadphasePair* all = pairs_.getOverlappingPairArrayPtr();
        assert(dispatched_all(awake));
        for (std::uint32_t i : awake) getNearCallback()(all[i], *this, info);
    }

private:
    // Whether `awake` holds every pair Bullet would dispatch.
    bool dispatched_all(const std::vector<std::uint32_t>& awake) {
        const btBroadphasePairArray& all = pairs_.getOverlappingPairArray();
        for (int i = 0; i < all.size(); ++i) {
            const auto* a = static_cast<const btCollisionObject*>(all[i].m_pProxy0->m_clientObject);
            const auto* b = static_cast<const btCollisionObject*>(all[i].m_pProxy1->m_clientObject);
            if ((a->isActive() || b->isActive()) && !std::binary_search(awake.begin(), awake.end(), std::uint32_t(i)))
                return false;
        }
        return true;
    }

    IndexedPairCache& pairs_;
};

// Bullet sweeps only bodies of one convex shape; the others (compounds, and bodies whose
// centre of mass sits off their shape's origin, which stand in a compound for it) are swept
// here the same way. A body's ball is swept along the straight line its centre takes in the
// substep; what is in the way gets a contact ahead of the body, so that the solver stops it
// there as it would on touching, and should it still be moving on, it goes only that far.
// Bullet's island manager walks every collision object twice a substep, to number the ones that
// are not static and to store their islands; the thousands of resting static ones among them
// cost a cache miss each for nothing. Only the bodies that move are walked here, in the world's
// own order, so islands come out numbered (and solved) as Bullet would have them.
class MovingIslands : public btSimulationIslandManager {
public:
    MovingIslands(const std::vector<btRigidBody*>& moving, const std::uint64_t& version)
        : moving_(moving), version_(version) {}

    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        if (!gather(*world)) return btSimulationIslandManager::updateActivationState(world, dispatcher);
        int index = 0;
        for (const auto& [at, o] : order_) {
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(1.0f);
        }
        initUnionFind(index);
        join(*world, dispatcher);
    }

    void storeIslandActivationState(btCollisionWorld* world) override {
        if (!gathered_) return btSimulationIslandManager::storeIslandActivationState(world);
        int index = 0;
        for (const auto& [at, o] : order_) {
            if (!o->isStaticOrKinematicObject()) {
                o->setIslandTag(getUnionFind().find(index));
                getUnionFind().getElement(index).m_sz = at;
                o->setCompanionId(-1);
                ++index;
            } else {
                o->setIslandTag(-1);
                o->setCompanionId(-2);
            }
        }
    }

    // Where the pairs of two moving bodies are kept, when the world's cache keeps them.
    IndexedPairCache* pairs = nullptr;

private:
    // Bullet's `findUnions` over the pairs that can join islands (static and kinematic bodies
    // join none): two moving bodies' pairs, in the order of its walk over all of them.
    void join(btCollisionWorld& world, btDispatcher* dispatcher) {
        if (!pairs || !pairs->indexed() || world.getPairCache() != pairs) return findUnions(dispatcher, &world);
        const btBroadphasePair* all = pairs->getOverlappingPairArrayPtr();
        const std::vector<std::uint32_t>& moving = pairs->moving_pairs();
        assert(joins_all(moving));
        for (std::uint32_t i : moving) {
            const auto* a = static_cast<const btCollisionObject*>(all[i].m_pProxy0->m_clientObject);
            const auto* b = static_cast<const btCollisionObject*>(all[i].m_pProxy1->m_clientObject);
            if (a && a->mergesSimulationIslands() && b && b->mergesSimulationIslands())
                getUnionFind().unite(a->getIslandTag(), b->getIslandTag());
        }
    }

    // Whether `moving` holds every pair Bullet's walk would join islands by.
    bool joins_all(const std::vector<std::uint32_t>& moving) const {
        const btBroadphasePairArray& all = pairs->getOverlappingPairArray();
        for (int i = 0; i < all.size(); ++i) {
            const auto* a = static_cast<const btCollisionObject*>(all[i].m_pProxy0->m_clientObject);
            const auto* b = static_cast<const btCollisionObject*>(all[i].m_pProxy1->m_clientObject);
            if (a->mergesSimulationIslands() && b->mergesSimulationIslands() &&
                !std::binary_search(moving.begin(), moving.end(), std::uint32_t(i)))
                return false;
        }
        return true;
    }

    // The moving bodies by their place in the world's array; false when that list does not
    // hold every object that is not static (then Bullet's own walk does it).
    bool gather(btCollisionWorld& world) {
        const btCollisionObjectArray& all = world.getCollisionObjectArray();
        // The same bodies as last time keep their places: sorted once per change of the list.
        if (gathered_ && sorted_version_ == version_ &&
            std::all_of(order_.begin(), order_.end(), [&](const auto& p) { return p.first < all.size() && all[p.first] == p.second; }))
            return true;
        order_.clear();
        gathered_ = false;
        for (btRigidBody* b : moving_) {
            const int at = b->getWorldArrayIndex();
            if (at < 0 || at >= all.size() || all[at] != b) return false;
            order_.emplace_back(at, b);
        }
        if (!std::is_sorted(order_.begin(), order_.end()))
            std::sort(order_.begin(), order_.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        gathered_ = true;
        sorted_version_ = version_;
        return true;
    }

    const std::vector<btRigidBody*>& moving_;
    const std::uint64_t& version_;  // changes with every new list of moving bodies
    std::uint64_t sorted_version_ = 0;
    std::vector<std::pair<int, btCollisionObject*>> order_;
    bool gathered_ = false;
};

class SweptWorld : public btDiscreteDynamicsWorld {
public:
    SweptWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
               btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
        const bool split = m_islandManager->getSplitIslands();
        if (m_ownsIslandManager) {
            m_islandManager->~btSimulationIslandManager();
            btAlignedFree(m_islandManager);
        }
        // Freed by Bullet as it frees its own.
        islands = new (btAlignedAlloc(sizeof(MovingIslands), 16)) MovingIslands(moving, moving_version);
        m_islandManager = islands;
        m_islandManager->setSplitIslands(split);
        m_ownsIslandManager = true;
    }

    MovingIslands* islands = nullptr;  // owned as Bullet's own island manager
    // How many awake bodies the coming substep sweeps here; none costs nothing.
    int compounds_to_sweep = 0;
    // Every body in the world that is not static. Bullet walks all of its objects, thousands of
    // resting static ones among them, for what concerns only these.
    std::vector<btRigidBody*> moving;
    std::uint64_t moving_version = 0;

protected:
    // Static bodies never wake (Bullet puts them to sleep as they enter): only the others can
    // need a new box. Moved static ones get theirs where they are moved.
    void updateAabbs() override {
        if (getForceUpdateAllAabbs()) return btDiscreteDynamicsWorld::updateAabbs();
        for (btRigidBody* b : moving)
            if (b->isActive()) updateSingleAabb(b);
    }

    // A kinematic body keeps the velocity it was given. Bullet would work it out again from the
    // substep's move, and in floats that loses a little each time: a steady spin ran down to rest
    // within a minute.
    void saveKinematicState(btScalar h) override {
        for (btRigidBody* b : moving) {
            if (b->getActivationState() == ISLAND_SLEEPING || !b->isKinematicObject()) continue;
            const btVector3 linear = b->getLinearVelocity(), angular = b->getAngularVelocity();
            b->saveKinematicState(h);
            b->setLinearVelocity(linear);
            b->setAngularVelocity(angular);
        }
    }

    // Sleeping bodies are not moved, and Bullet's damping is left at zero: their prediction
    // would only be thrown away.
    void predictUnconstraintMotion(btScalar h) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody& b = *m_nonStaticRigidBodies[i];
            if (b.isStaticOrKinematicObject() || !b.isActive()) continue;
            b.applyDamping(h);
            b.predictIntegratedTransform(h, b.getInterpolationWorldTransform());
        }
    }

    void createPredictiveContacts(btScalar h) override {
        btDiscreteDynamicsWorld::createPredictiveContacts(h);  // also drops the last substep's
        if (compounds_to_sweep == 0) return;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody& b = *m_nonStaticRigidBodies[i];
            if (!swept_here(b) || !b.isActive() || b.isStaticOrKinematicObject()) continue;
            btTransform next;
            b.predictIntegratedTransform(h, next);
            const std::optional<Sweep> hit = sweep(b, next);
            if (!hit) continue;
            const btVector3 travel = hit->fraction * (next.getOrigin() - b.getWorldTransform().getOrigin());
            const btVector3 centre_at_hit = b.getWorldTransform().getOrigin() + travel;
            btManifoldPoint ahead(btVector3(0, 0, 0), hit->object->getWorldTransform().invXform(centre_at_hit),
                                  hit->normal, -travel.dot(hit->normal));
            ahead.m_positionWorldOnA = b.getWorldTransform().getOrigin();
            ahead.m_positionWorldOnB = centre_at_hit;
            ahead.m_combinedFriction = gCalculateCombinedFrictionCallback(&b, hit->object);
            ahead.m_combinedRestitution = 0.0f;  // it only keeps the body from passing
            btPersistentManifold* m = m_dispatcher1->getNewManifold(&b, hit->object);
            m->addManifoldPoint(ahead, true);
            m_predictiveManifolds.push_back(m);
        }
    }

    void integrateTransforms(btScalar h) override {
        if (compounds_to_sweep == 0 || m_nonStaticRigidBodies.size() == 0) {
            btDiscreteDynamicsWorld::integrateTransforms(h);
            return;
        }
        rest_.clear();
        mine_.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            (swept_here(*b) ? mine_ : rest_).push_back(b);
        }
        if (!rest_.empty()) integrateTransformsInternal(rest_.data(), int(rest_.size()), h);
        for (btRigidBody* b : mine_) integrate_swept(*b, h);
    }

private:
    struct Sweep {
        btScalar fraction;
        btVector3 normal;  // out of what is in the way
        btCollisionObject* object;
    };

    static bool swept_here(const btRigidBody& b) {
        return b.getCcdMotionThreshold() > 0.0f && b.getCcdSweptSphereRadius() > 0.0f &&
               !b.getCollisionShape()->isConvex();
    }

    // What is in the way of the body's ball on its way to `next`, when it moves far enough to sweep.
    std::optional<Sweep> sweep(const btRigidBody& b, const btTransform& next) {
        const btTransform& now = b.getWorldTransform();
        const btScalar moved = (next.getOrigin() - now.getOrigin()).length2();
        if (!getDispatchInfo().m_useContinuous || !(moved > b.getCcdSquareMotionThreshold())) return std::nullopt;
        btSphereShape ball(b.getCcdSweptSphereRadius());
        SweepInTheWay way(b, now.getOrigin(), next.getOrigin(), getDispatcher(), getDispatchInfo().m_allowedCcdPenetration);
        // Only the centre's path is swept, not the turning.
        convexSweepTest(&ball, now, btTransform(now.getBasis(), next.getOrigin()), way);
        if (!way.hasHit() || !(way.m_closestHitFraction < 1.0f)) return std::nullopt;
        return Sweep{way.m_closestHitFraction, way.m_hitNormalWorld.normalized(),
                     const_cast<btCollisionObject*>(way.m_hitCollisionObject)};
    }

    void integrate_swept(btRigidBody& b, btScalar h) {
        b.setHitFraction(1.0f);
        if (!b.isActive() || b.isStaticOrKinematicObject()) return;
        btTransform next;
        b.predictIntegratedTransform(h, next);
        if (const std::optional<Sweep> hit = sweep(b, next)) b.predictIntegratedTransform(h * hit->fraction, next);
        b.proceedToTransform(next);
    }

    std::vector<btRigidBody*> rest_, mine_;  // kept for their room
};

Body* body_of(const btCollisionObject* o) { return o ? static_cast<Body*>(o->getUserPointer()) : nullptr; }

// Bullet keeps every pair of overlapping boxes in its pair cache and walks the whole cache each
// substep (to dispatch it and again to build islands), though two static bodies never collide.
// A town's terrain tiles, roads and buildings overlap each other by the ten thousand: their
// pairs are not made at all.
// A body that asks to skip them (a walker that finds the ground with its own casts) makes no
// pairs with static bodies either, but for sensors, which only report.
struct StaticPairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return false;
        const Body* x = body_of(static_cast<const btCollisionObject*>(a->m_clientObject));
        const Body* y = body_of(static_cast<const btCollisionObject*>(b->m_clientObject));
        const bool fixed_x = fixed(x), fixed_y = fixed(y);
        if (fixed_x && fixed_y) return false;
        if (fixed_y && x && x->skip_static && !y->sensor) return false;
        if (fixed_x && y && y->skip_static && !x->sensor) return false;
        return true;
    }
    // Bullet marks kinematic bodies static too (they have no mass): those move and stay paired.
    static bool fixed(const Body* b) { return b && b->kind == RigidBody::Static; }
};

// Keeps two anchors at a distance (or within a range), as one constraint row in Bullet's solver.
class DistanceConstraint : public btTypedConstraint {
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, btVector3 pivot_a, btVector3 pivot_b, float min_len,
                       float max_len, float compliance)
        : btTypedConstraint(D6_CONSTRAINT_TYPE, a, b),
          pivot_a_(pivot_a),
          pivot_b_(pivot_b),
          min_(min_len),
          max_(max_len),
          compliance_(compliance) {}

    void set_pivots(btVector3 a, btVector3 b) {
        pivot_a_ = a;
        pivot_b_ = b;
    }

    float length() const {
        return (m_rbB.getCenterOfMassTransform() * pivot_b_ - m_rbA.getCenterOfMassTransform() * pivot_a_).length();
    }

    void getInfo1(btConstraintInfo1* info) override {
        const float len = length();
        const bool active = len > max_ || len < min_ || min_ == max_;
        info->m_numConstraintRows = active ? 1 : 0;
        info->nub = active ? 5 : 6;
    }

    void getInfo2(btConstraintInfo2* info) override {
        const btVector3 ra = m_rbA.getCenterOfMassTransform().getBasis() * pivot_a_;
        const btVector3 rb = m_rbB.getCenterOfMassTransform().getBasis() * pivot_b_;
        const btVector3 pa = m_rbA.getCenterOfMassPosition() + ra;
        const btVector3 pb = m_rbB.getCenterOfMassPosition() + rb;
        btVector3 d = pb - pa;
        const float len = d.length();
        const btVector3 n = len > 1e-6f ? d / len : btVector3(0, 1, 0);
        // J·v is the rate at which the anchors close in.
        const btVector3 ang_a = ra.cross(n);
        const btVector3 ang_b = rb.cross(n);
        for (int k = 0; k < 3; ++k) {
            info->m_J1linearAxis[k] = n[k];
            info->m_J1angularAxis[k] = ang_a[k];
            info->m_J2linearAxis[k] = -n[k];
            info->m_J2angularAxis[k] = -ang_b[k];
        }
        float error = 0.0f;
        if (len > max_) {
            error = len - max_;
            info->m_lowerLimit[0] = 0.0f;
            info->m_upperLimit[0] = SIMD_INFINITY;
        } else if (len < min_) {
            error = len - min_;
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = 0.0f;
        } else {
            error = len - min_;
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = SIMD_INFINITY;
        }
        info->m_constraintError[0] = info->fps * info->erp * error;
        // Compliance softens the row: the solver gives way in proportion to the impulse.
        if (compliance_ > 0.0f) info->cfm[0] = compliance_ * info->fps * info->fps;
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    btVector3 pivot_a_, pivot_b_;
    float min_, max_, compliance_;
};

struct Joint {
    std::uint32_t generation = 0;
    bool alive = false;
    std::uint32_t a = 0, b = 0;  // body slots
    glm::vec3 local_a{0.0f}, local_b{0.0f};
    std::unique_ptr<DistanceConstraint> constraint;
};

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

void install_callbacks() {
    gContactAddedCallback = on_contact_added;
    gContactDestroyedCallback = on_contact_destroyed;
    gCalculateCombinedFrictionCallback = combined_friction;
    gCalculateCombinedRestitutionCallback = combined_restitution;
}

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

struct FilteredAllRays : btCollisionWorld::RayResultCallback {
    const QueryFilter& filter;
    btVector3 from, to;
    // One per collider: a body's object and, for a compound, the part.
    std::map<std::pair<const btCollisionObject*, Entity>, RayHit> nearest;
    FilteredAllRays(const btVector3& f, const btVector3& t, const QueryFilter& q) : filter(q), from(f), to(t) {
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
        auto [it, fresh] = nearest.try_emplace({r.m_collisionObject, e});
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
    std::vector<const Body*> found;
    PointInside(const QueryFilter& f, const btCollisionObject* p, bool fixed = false)
        : filter(f), probe(p), fixed_only(fixed) {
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

glm::vec3 axis_factor(std::uint8_t bits, std::uint8_t x, std::uint8_t y, std::uint8_t z) {
    return glm::vec3((bits & x) ? 0.0f : 1.0f, (bits & y) ? 0.0f : 1.0f, (bits & z) ? 0.0f : 1.0f);
}

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (std::uint64_t(a) << 32) | b;
}

// A step's pairs by their bodies' slots: open addressing over storage kept from step to step,
// so the lookups after every substep allocate nothing once it has grown.
class PairTable {
public:
    // The value stored under `key`, or `value` newly stored there (then `fresh`).
    std::uint32_t find_or_add(std::uint64_t key, std::uint32_t value, bool& fresh) {
        if ((used_.size() + 1) * 2 > keys_.size()) grow();
        std::size_t i = slot_of(key);
        while (keys_[i] != kEmpty) {
            if (keys_[i] == key) {
                fresh = false;
                return values_[i];
            }
            i = (i + 1) & (keys_.size() - 1);
        }
        keys_[i] = key;
        values_[i] = value;
        used_.push_back(std::uint32_t(i));
        fresh = true;
        return value;
    }

    void clear() {
        for (std::uint32_t i : used_) keys_[i] = kEmpty;
        used_.clear();
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);

    std::size_t slot_of(std::uint64_t key) const {
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (keys_.size() - 1);
    }

    void grow() {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> kept;
        for (std::uint32_t i : used_) kept.emplace_back(keys_[i], values_[i]);
        keys_.assign(std::max<std::size_t>(64, keys_.size() * 2), kEmpty);
        values_.resize(keys_.size());
        used_.clear();
        bool fresh = false;
        for (const auto& [k, v] : kept) find_or_add(k, v, fresh);
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::vector<std::uint32_t> used_;
};

using OwnerPair = std::pair<Entity, Entity>;

OwnerPair owner_key(Entity a, Entity b) { return a < b ? OwnerPair(a, b) : OwnerPair(b, a); }

template <typename T>
void sort_if_needed(std::vector<T>& v) {
    // Pairs mostly come in the order of the last step: checking is cheaper than sorting.
    if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
}

// Only a dynamic body takes forces and impulses, and only finite ones.
bool usable(const Body* b, glm::vec3 v, const char* what) {
    if (!b || b->kind != RigidBody::Dynamic) return false;
    if (!finite(v)) {
        log_warn("[physics] entity {} was given a non-finite {}: refused", b->owner, what);
        return false;
    }
    return true;
}

}  // namespace

// Which slot holds each owner's body, by the owner's index: asked many times a step, so a
// flat table instead of a hash. Two owners of one index (an entity gone and its index given
// again before its body went) and indices past any real world's go to a map beside it.
class OwnerIndex {
public:
    std::optional<std::uint32_t> find(Entity e) const {
        if (e.index < table_.size()) {
            const Entry& x = table_[e.index];
            if (x.slot != kNone && x.generation == e.generation) return x.slot;
        }
        if (rest_.empty()) return std::nullopt;
        const auto it = rest_.find(e);
        return it == rest_.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    }
    void set(Entity e, std::uint32_t slot) {
        erase(e);
        ++count_;
        if (e.index < kMaxIndex) {
            if (e.index >= table_.size()) table_.resize(std::size_t(e.index) + 1);
            Entry& x = table_[e.index];
            if (x.slot == kNone) {
                x = {e.generation, slot};
                return;
            }
        }
        rest_[e] = slot;
    }
    void erase(Entity e) {
        if (e.index < table_.size()) {
            Entry& x = table_[e.index];
            if (x.slot != kNone && x.generation == e.generation) {
                x.slot = kNone;
                --count_;
                return;
            }
        }
        count_ -= rest_.erase(e);
    }
    std::size_t size() const { return count_; }

private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kMaxIndex = 1u << 24;
    struct Entry {
        std::uint32_t generation = 0;
        std::uint32_t slot = kNone;
    };
    std::vector<Entry> table_;
    std::unordered_map<Entity, std::uint32_t> rest_;
    std::size_t count_ = 0;
};

struct PhysicsWorld::Impl {
    physics_detail::BoxFieldCollisions box_field;  // before the dispatcher that uses it
    btDefaultCollisionConfiguration config;
    IndexedPairCache pairs;  // before the dispatcher and the broadphase that use it
    AwakeDispatcher dispatcher{&config, pairs};
    StaticPairFilter static_pairs;  // before the broadphase that asks it
    btDbvtBroadphase broadphase{&pairs};
    btSequentialImpulseConstraintSolver solver;
    SweptWorld world{&dispatcher, &broadphase, &solver, &config};
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    physics_detail::BoxShapeCache box_shapes;

    std::vector<std::unique_ptr<Body>> bodies;
    std::vector<std::uint32_t> free_bodies;
    // The bodies that are not static, in slot order: what a step touches body by body.
    std::vector<Body*> movers;
    bool movers_stale = true;
    OwnerIndex by_owner;
    std::vector<Joint> joints;
    std::vector<std::uint32_t> free_joints;

    std::vector<ContactPair> contacts;
    // Per pair in `contacts`: the last substep it touched in and how many substeps it was counted for.
    struct PairCount {
        int substep = -1;
        int counted = 0;
        std::uint32_t manifolds = 0;
    };
    std::vector<PairCount> counts;
    PairTable contact_index;
    PairTable manifold_index;        // a manifold's place among its pair's, by its address
    std::uint32_t step_serial = 0;   // tags the points counted in this step
    std::vector<std::vector<ContactPoint>> spare_points;  // last step's point lists, kept for their room
    std::vector<std::pair<OwnerPair, std::uint32_t>> sorted_now;  // with its index in `contacts`
    std::vector<OwnerPair> touching_pairs;                        // the last step's, sorted
    std::vector<std::pair<OwnerPair, std::uint32_t>> by_second;   // the same, turned round and sorted
    std::vector<char> is_new;
    std::vector<OwnerPair> last_order;  // the last step's pairs as `contacts` had them
    // Every touching owner with each one it touches, sorted: both directions of `touching_pairs`.
    std::vector<Entity> link_owner, link_other;
    std::vector<std::uint32_t> link_pair;  // the pair's index in `contacts`
    std::vector<CollisionEvent> started, ended;

    Impl() {
        install_callbacks();
        box_field.install(config, dispatcher);
        // Bullet tidies a hundredth of the resting set's tree every substep after any body comes to
        // rest; with a town's thousands of static bodies in it that cost more than the rest of the
        // broadphase. One leaf a substep keeps tidying it.
        broadphase.m_fupdates = 0;
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&static_pairs);
        world.setGravity(to_bt(gravity));
        // Contact points are gathered after every substep; Bullet's own sleeping is kept.
        world.getSolverInfo().m_numIterations = 8;
        // Sleeping and static bodies keep their boxes (Bullet's cover a body's next substep, so
        // one that falls asleep is inside its own); whatever moves one of them makes it again.
        world.setForceUpdateAllAabbs(false);
        dispatcher.moving = &world.moving;
        world.islands->pairs = &pairs;
    }

    ~Impl() {
        for (Joint& j : joints)
            if (j.alive) world.removeConstraint(j.constraint.get());
        for (auto& b : bodies)
            if (b && b->in_world) world.removeRigidBody(b->rb.get());
    }

    Body* get(BodyId id) {
        if (id.index >= bodies.size()) return nullptr;
        Body* b = bodies[id.index].get();
        return b && b->alive && b->generation == id.generation ? b : nullptr;
    }
    const Body* get(BodyId id) const { return const_cast<Impl*>(this)->get(id); }

    void leave_world(Body& b) {
        movers_stale = true;
        if (!b.in_world) return;
        world.removeRigidBody(b.rb.get());
        b.in_world = false;
    }

    void enter_world(Body& b) {
        movers_stale = true;
        if (b.in_world || b.disabled) return;
        world.addRigidBody(b.rb.get(), static_cast<int>(b.layers.memberships), static_cast<int>(b.layers.filters));
        b.in_world = true;
        apply_gravity(b);
    }

    void refresh_movers() {
        if (!movers_stale) return;
        movers.clear();
        world.moving.clear();
        for (auto& slot : bodies) {
            Body* b = slot.get();
            if (!b || !b->alive || b->kind == RigidBody::Static) continue;
            movers.push_back(b);
            if (b->in_world) world.moving.push_back(b->rb.get());
        }
        ++world.moving_version;
        movers_stale = false;
    }

    void apply_gravity(Body& b) { b.rb->setGravity(to_bt(gravity * b.gravity_scale)); }

    // Shape, mass and the flags of the body's kind. The Bullet body itself stays (joints hold it).
    void rebuild(Body& b, const btTransform& origin) {
        const bool was_in = b.in_world;
        leave_world(b);
        b.shape = physics_detail::instantiate(b.collider, b.scale, box_shapes);
        MassProperties unit = b.shape.unit_mass;
        MassProperties mp;
        mp.mass = b.mass_override.value_or(unit.mass * b.density);
        if (!(mp.mass > 0.0f) || !finite(mp.mass)) mp.mass = 1.0f;
        const float per_unit = unit.mass > 0.0f ? mp.mass / unit.mass : 0.0f;
        mp.inertia = unit.mass > 0.0f ? unit.inertia * per_unit : glm::vec3(mp.mass);
        mp.center_of_mass = b.com_override.value_or(unit.center_of_mass);
        mp.inverse_mass = b.kind == RigidBody::Dynamic ? 1.0f / mp.mass : 0.0f;
        b.mass = mp;

        btCollisionShape* shape = b.shape.root;
        b.offset_shape.reset();
        if (mp.center_of_mass != glm::vec3(0.0f)) {
            const btTransform back(btQuaternion::getIdentity(), to_bt(-mp.center_of_mass));
            // A small compound's parts are moved back themselves: a compound holding a compound
            // costs Bullet a second walk over its parts against everything the body touches.
            constexpr int kMostPartsMovedBack = 8;
            auto* parts = shape->isCompound() ? static_cast<btCompoundShape*>(shape) : nullptr;
            if (parts && parts->getNumChildShapes() <= kMostPartsMovedBack) {
                b.offset_shape = std::make_unique<btCompoundShape>(false, parts->getNumChildShapes());
                for (int i = 0; i < parts->getNumChildShapes(); ++i)
                    b.offset_shape->addChildShape(back * parts->getChildTransform(i), parts->getChildShape(i));
            } else {
                b.offset_shape = std::make_unique<btCompoundShape>(false, 1);
                b.offset_shape->addChildShape(back, shape);
            }
            shape = b.offset_shape.get();
        }
        b.rb->setCollisionShape(shape);

        int flags = b.rb->getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        if (b.kind == RigidBody::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
        if (b.kind == RigidBody::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.sensor) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (b.shape.edge_fixups || b.shape.boxes) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        b.rb->setCollisionFlags(flags);
        // Islands are numbered over the moving bodies only: one made static leaves its last island.
        if (b.kind == RigidBody::Static) {
            b.rb->setIslandTag(-1);
            b.rb->setCompanionId(-2);
        }

        if (b.kind == RigidBody::Dynamic) {
            b.rb->setMassProps(mp.mass, to_bt(mp.inertia));
            if (b.rb->getActivationState() == DISABLE_DEACTIVATION) b.rb->forceActivationState(ACTIVE_TAG);
        } else {
            b.rb->setMassProps(0.0f, btVector3(0, 0, 0));
            // A static body sleeps for good, as Bullet puts it to sleep entering the world; one that
            // was kinematic would otherwise keep the state that never sleeps.
            b.rb->forceActivationState(b.kind == RigidBody::Kinematic ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        }
        b.rb->updateInertiaTensor();
        apply_factors(b);
        apply_ccd(b);
        b.rb->setWorldTransform(origin * b.com_offset());
        b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
        b.last_good = b.rb->getWorldTransform();
        for (std::uint32_t j : b.joints) refresh_joint(joints[j]);
        if (was_in || !b.disabled) enter_world(b);
    }

    void apply_factors(Body& b) {
        using L = LockedAxes;
        b.rb->setLinearFactor(to_bt(axis_factor(b.locked.bits, L::TranslationX, L::TranslationY, L::TranslationZ)));
        b.rb->setAngularFactor(to_bt(axis_factor(b.locked.bits, L::RotationX, L::RotationY, L::RotationZ)));
    }

    // The sweep's size; whether a substep sweeps is decided in `step`, which knows its length.
    void apply_ccd(Body& b) {
        b.rb->setCcdMotionThreshold(0.0f);
        if (!b.ccd || b.kind != RigidBody::Dynamic) {
            b.rb->setCcdSweptSphereRadius(0.0f);
            return;
        }
        b.rb->setCcdSweptSphereRadius(swept_sphere_radius(*b.shape.root, b.mass.center_of_mass));
    }

    void refresh_joint(Joint& j) {
        const Body& a = *bodies[j.a];
        const Body& b = *bodies[j.b];
        j.constraint->set_pivots(to_bt(j.local_a - a.mass.center_of_mass), to_bt(j.local_b - b.mass.center_of_mass));
    }

    void wake(Body& b) {
        if (b.kind == RigidBody::Dynamic) b.rb->activate(true);
    }

    // A static body takes any finite velocity and keeps standing still.
    bool set_velocity(BodyId id, void (btRigidBody::*set)(const btVector3&), glm::vec3 v, const char* what) {
        Body* b = get(id);
        if (!b) return false;
        if (!finite(v)) {
            log_warn("[physics] entity {} was given a non-finite {} velocity: refused, it keeps its last good state",
                     b->owner, what);
            return false;
        }
        if (b->kind == RigidBody::Static) return true;
        (b->rb.get()->*set)(to_bt(v));
        if (v != glm::vec3(0.0f)) wake(*b);
        return true;
    }

    // Forces and accelerations add up until the next step spends them.
    void add_up(BodyId id, glm::vec3 Body::*sum, glm::vec3 v, const char* what) {
        Body* b = get(id);
        if (!usable(b, v, what)) return;
        b->*sum += v;
        b->has_forces = true;
        wake(*b);
    }

    void begin_contacts() {
        for (ContactPair& c : contacts) {
            c.points.clear();
            spare_points.push_back(std::move(c.points));
        }
        contacts.clear();
        counts.clear();
        contact_index.clear();
        manifold_index.clear();
        ++step_serial;
    }

    // The record of Bullet's point `pt` in `pair` when the step has counted it already: Bullet
    // keeps a point's persistent data while the point lasts, so the record's place is kept there.
    ContactPoint* recorded(const btManifoldPoint& pt, ContactPair& pair) const {
        const auto tag = reinterpret_cast<std::uintptr_t>(pt.m_userPersistentData);
        if (tag == 0 || std::uint32_t(tag >> 32) != step_serial) return nullptr;
        const std::size_t at = std::size_t(tag & 0xFFFFFFFFu) - 1;
        return at < pair.points.size() ? &pair.points[at] : nullptr;
    }

    static_assert(sizeof(std::uintptr_t) == 8, "a point's tag packs the step's serial beside the record's place");
    void tag(const btManifoldPoint& pt, std::size_t at) const {
        pt.m_userPersistentData =
            reinterpret_cast<void*>((std::uintptr_t(step_serial) << 32) | std::uintptr_t(at + 1));
    }

    // After substep `s` of `n`. A pair of bodies that both sleep is left as it is by Bullet: it is
    // read once, after the last substep, and counted for every substep it has slept through since
    // it was last read (one woken within the step counts from when it woke).
    void gather_contacts(int s, int n) {
        const bool last = s + 1 == n;
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int count = m->getNumContacts();
            if (count == 0) continue;
            const bool quiet = !m->getBody0()->isActive() && !m->getBody1()->isActive();
            if (quiet && !last) continue;
            const Body* a = body_of(m->getBody0());
            const Body* b = body_of(m->getBody1());
            if (!a || !b) continue;
            bool touch = false;
            for (int p = 0; p < count && !touch; ++p) touch = m->getContactPoint(p).getDistance() <= kTouchDistance;
            if (!touch) continue;
            bool fresh = false;
            const std::uint32_t at =
                contact_index.find_or_add(pair_key(a->slot, b->slot), std::uint32_t(contacts.size()), fresh);
            if (fresh) {
                contacts.push_back(ContactPair{a->owner, b->owner, a->sensor || b->sensor, 0.0f, {}});
                if (!spare_points.empty()) {
                    contacts.back().points = std::move(spare_points.back());
                    spare_points.pop_back();
                }
                counts.emplace_back();
            }
            ContactPair& pair = contacts[at];
            PairCount& counted = counts[at];
            if (counted.substep != s) {
                counted.substep = s;
                counted.counted += 1;
            }
            // A compound's parts each have a manifold of their own; they stay apart.
            bool new_manifold = false;
            const std::uint32_t which =
                manifold_index.find_or_add(std::uint64_t(reinterpret_cast<std::uintptr_t>(m)), counted.manifolds, new_manifold);
            if (new_manifold) counted.manifolds += 1;
            const float weight = quiet ? float(n - counted.counted + 1) : 1.0f;
            const bool flipped = pair.first != a->owner;
            const Body& first = flipped ? *b : *a;
            const Body& second = flipped ? *a : *b;
            for (int p = 0; p < count; ++p) {
                const btManifoldPoint& pt = m->getContactPoint(p);
                if (pt.getDistance() > kTouchDistance) continue;
                const glm::vec3 point = to_glm(flipped ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB());
                const glm::vec3 normal = to_glm(flipped ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
                const float approach = glm::dot(second.pre_velocity_at(point) - first.pre_velocity_at(point), normal);
                const float impulse = pt.getAppliedImpulse() * weight;
                pair.total_normal_impulse += impulse;
                ContactPoint* cp = recorded(pt, pair);
                if (!cp) {
                    tag(pt, pair.points.size());
                    cp = &pair.points.emplace_back();
                    cp->approach_speed = approach;
                    cp->manifold = which;
                }
                // Where it touched last; how hard and how fast over the whole step.
                cp->point = point;
                cp->normal = normal;
                cp->penetration = std::max(0.0f, -pt.getDistance());
                cp->normal_impulse += impulse;
                cp->approach_speed = std::max(cp->approach_speed, approach);
            }
        }
    }

    // A manifold met in a later substep may have added points after another's: each pair's
    // points are put back into manifold order (few points, mostly in order already).
    void group_points_by_manifold() {
        const auto by_manifold = [](const ContactPoint& x, const ContactPoint& y) { return x.manifold < y.manifold; };
        for (ContactPair& c : contacts) {
            std::vector<ContactPoint>& pts = c.points;
            if (std::is_sorted(pts.begin(), pts.end(), by_manifold)) continue;
            for (std::size_t i = 1; i < pts.size(); ++i)
                for (std::size_t j = i; j > 0 && by_manifold(pts[j], pts[j - 1]); --j) std::swap(pts[j], pts[j - 1]);
        }
    }

    void finish_contacts() {
        group_points_by_manifold();
        started.clear();
        ended.clear();
        // Resting and sleeping bodies touch what they touched, in the same order: nothing to do.
        const bool same = last_order.size() == contacts.size() &&
                          std::equal(contacts.begin(), contacts.end(), last_order.begin(), [](const ContactPair& c, const OwnerPair& o) {
                              return c.first == o.first && c.second == o.second;
                          });
        if (same) return;
        last_order.clear();
        for (const ContactPair& c : contacts) last_order.emplace_back(c.first, c.second);
        sorted_now.clear();
        for (std::size_t i = 0; i < contacts.size(); ++i)
            sorted_now.emplace_back(owner_key(contacts[i].first, contacts[i].second), std::uint32_t(i));
        sort_if_needed(sorted_now);
        // One walk over this step's pairs and the last step's, both sorted: what is only in this
        // one started, what is only in the last one ended.
        is_new.assign(contacts.size(), 0);
        std::size_t old = 0;
        for (const auto& [key, index] : sorted_now) {
            while (old < touching_pairs.size() && touching_pairs[old] < key) {
                ended.push_back(CollisionEvent{touching_pairs[old].first, touching_pairs[old].second});
                ++old;
            }
            if (old < touching_pairs.size() && touching_pairs[old] == key) {
                ++old;
            } else {
                is_new[index] = 1;
            }
        }
        for (; old < touching_pairs.size(); ++old)
            ended.push_back(CollisionEvent{touching_pairs[old].first, touching_pairs[old].second});
        for (std::size_t i = 0; i < contacts.size(); ++i)
            if (is_new[i]) started.push_back(CollisionEvent{contacts[i].first, contacts[i].second});

        touching_pairs.clear();
        by_second.clear();
        for (const auto& [key, index] : sorted_now) {
            touching_pairs.push_back(key);
            by_second.emplace_back(OwnerPair(key.second, key.first), index);
        }
        sort_if_needed(by_second);
        // Both lists are sorted by their first entity: merged, each owner's partners lie together,
        // the lesser ones (from `by_second`) before the greater.
        link_owner.clear();
        link_other.clear();
        link_pair.clear();
        std::size_t i = 0, j = 0;
        while (i < by_second.size() || j < sorted_now.size()) {
            const bool from_second =
                j == sorted_now.size() || (i < by_second.size() && by_second[i].first < sorted_now[j].first);
            const auto& [l, index] = from_second ? by_second[i++] : sorted_now[j++];
            link_owner.push_back(l.first);
            link_other.push_back(l.second);
            link_pair.push_back(index);
        }
    }

    std::pair<std::size_t, std::size_t> links_of(Entity owner) const {
        const auto [lo, hi] = std::equal_range(link_owner.begin(), link_owner.end(), owner);
        return {std::size_t(lo - link_owner.begin()), std::size_t(hi - lo)};
    }

    std::span<const Entity> colliding_with(Entity owner) const {
        const auto [at, count] = links_of(owner);
        return {link_other.data() + at, count};
    }

    std::span<const std::uint32_t> contacts_of(Entity owner) const {
        const auto [at, count] = links_of(owner);
        return {link_pair.data() + at, count};
    }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld::PhysicsWorld(PhysicsWorld&&) noexcept = default;
PhysicsWorld& PhysicsWorld::operator=(PhysicsWorld&&) noexcept = default;

void PhysicsWorld::set_gravity(glm::vec3 g) {
    if (!finite(g)) {
        log_warn("[physics] a non-finite gravity was refused");
        return;
    }
    impl_->gravity = g;
    impl_->world.setGravity(to_bt(g));
    for (auto& b : impl_->bodies)
        if (b && b->alive) {
            impl_->apply_gravity(*b);
            impl_->wake(*b);
        }
}

glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

BodyId PhysicsWorld::add_body(Entity owner, const BodyDesc& d) {
    Impl& w = *impl_;
    if (!d.collider.is_valid() || !finite(d.scale) || d.scale.x == 0.0f || d.scale.y == 0.0f || d.scale.z == 0.0f) {
        log_warn("[physics] entity {} has a collider with a size that is not finite and positive: no body", owner);
        return {};
    }
    if (!finite(d.position) || !finite(d.rotation) || !finite(d.linear_velocity) || !finite(d.angular_velocity)) {
        log_warn("[physics] entity {} has a non-finite position, rotation or velocity: no body", owner);
        return {};
    }
    if (const auto was = w.by_owner.find(owner)) remove_body(BodyId{*was, w.bodies[*was]->generation});

    std::uint32_t slot;
    if (!w.free_bodies.empty()) {
        slot = w.free_bodies.back();
        w.free_bodies.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.bodies.size());
        w.bodies.push_back(std::make_unique<Body>());
    }
    Body& b = *w.bodies[slot];
    const std::uint32_t gen = b.generation + 1;
    b = Body{};
    b.generation = gen;
    b.slot = slot;
    b.alive = true;
    b.owner = owner;
    b.kind = d.kind;
    b.collider = d.collider;
    b.part_owners = d.part_owners;
    b.scale = d.scale;
    b.density = d.density;
    b.mass_override = d.mass;
    b.com_override = d.center_of_mass;
    b.friction = d.friction;
    b.restitution = d.restitution;
    b.gravity_scale = d.gravity_scale;
    b.locked = d.locked_axes;
    b.linear_damping = d.linear_damping;
    b.angular_damping = d.angular_damping;
    b.layers = d.layers;
    b.sensor = d.sensor;
    b.ccd = d.swept_ccd;
    b.disabled = d.disabled;
    b.skip_static = d.skip_static_pairs;

    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    b.rb = std::make_unique<btRigidBody>(info);
    b.rb->setUserPointer(&b);
    b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.rb->setFriction(d.friction.coefficient);
    b.rb->setRestitution(d.restitution.coefficient);
    b.rb->setDamping(0.0f, 0.0f);
    w.by_owner.set(owner, slot);
    w.rebuild(b, btTransform(to_bt(glm::normalize(d.rotation)), to_bt(d.position)));
    if (b.kind != RigidBody::Static) {
        b.rb->setLinearVelocity(to_bt(d.linear_velocity));
        b.rb->setAngularVelocity(to_bt(d.angular_velocity));
    }
    if (d.sleeping && b.kind == RigidBody::Dynamic) b.rb->setActivationState(ISLAND_SLEEPING);
    return BodyId{slot, gen};
}

void PhysicsWorld::remove_body(BodyId id) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;
    for (std::uint32_t j : std::vector<std::uint32_t>(b->joints)) remove_joint(JointId{j, w.joints[j].generation});
    w.leave_world(*b);
    w.by_owner.erase(b->owner);
    b->rb.reset();
    b->offset_shape.reset();
    b->shape = {};
    b->alive = false;
    w.free_bodies.push_back(id.index);
}

bool PhysicsWorld::contains(BodyId id) const { return impl_->get(id) != nullptr; }

BodyId PhysicsWorld::find(Entity owner) const {
    const auto slot = impl_->by_owner.find(owner);
    if (!slot) return {};
    return BodyId{*slot, impl_->bodies[*slot]->generation};
}

std::size_t PhysicsWorld::body_count() const { return impl_->by_owner.size(); }

std::vector<Entity> PhysicsWorld::body_owners() const {
    std::vector<Entity> out;
    out.reserve(impl_->by_owner.size());
    for (const auto& b : impl_->bodies)
        if (b->alive) out.push_back(b->owner);
    return out;
}

bool PhysicsWorld::set_position(BodyId id, glm::vec3 p) {
    Body* b = impl_->get(id);
    if (!b) return false;
    if (!finite(p)) {
        log_warn("[physics] entity {} was given a non-finite position: refused, it keeps its last good state", b->owner);
        return false;
    }
    btTransform origin = b->origin_transform();
    origin.setOrigin(to_bt(p));
    b->rb->setWorldTransform(origin * b->com_offset());
    // A teleport: a kinematic body takes no velocity from the jump.
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
    b->last_good = b->rb->getWorldTransform();
    if (b->in_world) impl_->world.updateSingleAabb(b->rb.get());
    impl_->wake(*b);
    return true;
}

bool PhysicsWorld::set_rotation(BodyId id, glm::quat q) {
    Body* b = impl_->get(id);
    if (!b) return false;
    if (!finite(q) || glm::dot(q, q) < 1e-12f) {
        log_warn("[physics] entity {} was given a non-finite rotation: refused, it keeps its last good state", b->owner);
        return false;
    }
    btTransform origin = b->origin_transform();
    origin.setRotation(to_bt(glm::normalize(q)));
    b->rb->setWorldTransform(origin * b->com_offset());
    // A teleport: a kinematic body takes no velocity from the jump.
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
    b->last_good = b->rb->getWorldTransform();
    if (b->in_world) impl_->world.updateSingleAabb(b->rb.get());
    impl_->wake(*b);
    return true;
}

bool PhysicsWorld::set_linear_velocity(BodyId id, glm::vec3 v) {
    return impl_->set_velocity(id, &btRigidBody::setLinearVelocity, v, "linear");
}

bool PhysicsWorld::set_angular_velocity(BodyId id, glm::vec3 v) {
    return impl_->set_velocity(id, &btRigidBody::setAngularVelocity, v, "angular");
}

bool PhysicsWorld::set_collider(BodyId id, const Collider& c, glm::vec3 scale, std::vector<Entity> part_owners) {
    Body* b = impl_->get(id);
    if (!b) return false;
    if (!c.is_valid() || !finite(scale) || scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) {
        log_warn("[physics] entity {} was given a collider with a size that is not finite and positive: refused",
                 b->owner);
        return false;
    }
    const btVector3 v = b->rb->getLinearVelocity(), av = b->rb->getAngularVelocity();
    b->collider = c;
    b->part_owners = std::move(part_owners);
    b->scale = scale;
    impl_->rebuild(*b, b->origin_transform());
    if (b->kind != RigidBody::Static) {
        b->rb->setLinearVelocity(v);
        b->rb->setAngularVelocity(av);
    }
    impl_->wake(*b);
    return true;
}

void PhysicsWorld::set_kind(BodyId id, RigidBody kind) {
    Body* b = impl_->get(id);
    if (!b || b->kind == kind) return;
    b->kind = kind;
    impl_->rebuild(*b, b->origin_transform());
    if (kind == RigidBody::Static) {
        // Steps spend forces only on bodies that move.
        b->force = b->torque = b->linear_accel = b->angular_accel = glm::vec3(0.0f);
        b->point_forces.clear();
        b->has_forces = false;
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    impl_->wake(*b);
}

void PhysicsWorld::set_mass(BodyId id, std::optional<float> mass, std::optional<glm::vec3> com, float density) {
    Body* b = impl_->get(id);
    if (!b) return;
    if ((mass && !(finite(*mass) && *mass > 0.0f)) || (com && !finite(*com)) || !(finite(density) && density > 0.0f)) {
        log_warn("[physics] entity {} was given a mass, centre of mass or density that is not usable: refused",
                 b->owner);
        return;
    }
    b->mass_override = mass;
    b->com_override = com;
    b->density = density;
    const btVector3 v = b->rb->getLinearVelocity(), av = b->rb->getAngularVelocity();
    impl_->rebuild(*b, b->origin_transform());
    b->rb->setLinearVelocity(v);
    b->rb->setAngularVelocity(av);
}

void PhysicsWorld::set_friction(BodyId id, Friction f) {
    if (Body* b = impl_->get(id)) {
        b->friction = f;
        b->rb->setFriction(f.coefficient);
    }
}

void PhysicsWorld::set_restitution(BodyId id, Restitution r) {
    if (Body* b = impl_->get(id)) {
        b->restitution = r;
        b->rb->setRestitution(r.coefficient);
    }
}

void PhysicsWorld::set_gravity_scale(BodyId id, float s) {
    Body* b = impl_->get(id);
    if (!b || !finite(s)) return;
    b->gravity_scale = s;
    impl_->apply_gravity(*b);
    impl_->wake(*b);
}

void PhysicsWorld::set_locked_axes(BodyId id, LockedAxes axes) {
    Body* b = impl_->get(id);
    if (!b || b->locked == axes) return;
    b->locked = axes;
    impl_->apply_factors(*b);
    impl_->wake(*b);
}

void PhysicsWorld::set_damping(BodyId id, float linear, float angular) {
    Body* b = impl_->get(id);
    if (!b || !finite(linear) || !finite(angular)) return;
    b->linear_damping = std::max(0.0f, linear);
    b->angular_damping = std::max(0.0f, angular);
}

void PhysicsWorld::set_layers(BodyId id, CollisionLayers layers) {
    Body* b = impl_->get(id);
    if (!b) return;
    b->layers = layers;
    if (b->in_world) {
        // Re-entering the broadphase drops pairs the new masks no longer allow.
        impl_->leave_world(*b);
        impl_->enter_world(*b);
    }
}

void PhysicsWorld::set_skip_static_pairs(BodyId id, bool skip) {
    Body* b = impl_->get(id);
    if (!b || b->skip_static == skip) return;
    b->skip_static = skip;
    if (b->in_world) {
        // Pairs are filtered only when made: re-entering drops the static ones or makes them again.
        impl_->leave_world(*b);
        impl_->enter_world(*b);
    }
}

bool PhysicsWorld::skips_static_pairs(BodyId id) const {
    const Body* b = impl_->get(id);
    return b && b->skip_static;
}

void PhysicsWorld::set_sensor(BodyId id, bool sensor) {
    Body* b = impl_->get(id);
    if (!b || b->sensor == sensor) return;
    b->sensor = sensor;
    int flags = b->rb->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (sensor) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b->rb->setCollisionFlags(flags);
}

void PhysicsWorld::set_swept_ccd(BodyId id, std::optional<SweptCcd> ccd) {
    if (Body* b = impl_->get(id)) {
        b->ccd = ccd;
        impl_->apply_ccd(*b);
    }
}

void PhysicsWorld::set_disabled(BodyId id, bool disabled) {
    Body* b = impl_->get(id);
    if (!b || b->disabled == disabled) return;
    b->disabled = disabled;
    if (disabled) {
        impl_->leave_world(*b);
    } else {
        impl_->enter_world(*b);
        impl_->wake(*b);
    }
}

void PhysicsWorld::set_sleeping(BodyId id, bool sleeping) {
    Body* b = impl_->get(id);
    if (!b || b->kind != RigidBody::Dynamic) return;
    if (sleeping) {
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
        b->rb->setActivationState(ISLAND_SLEEPING);
    } else {
        b->rb->activate(true);
    }
}

glm::vec3 PhysicsWorld::position(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? to_glm(b->origin_transform().getOrigin()) : glm::vec3(0.0f);
}

glm::quat PhysicsWorld::rotation(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? to_glm(b->origin_transform().getRotation()) : glm::quat(1, 0, 0, 0);
}

glm::vec3 PhysicsWorld::linear_velocity(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? to_glm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? to_glm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

MassProperties PhysicsWorld::mass_properties(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->mass : MassProperties{};
}

bool PhysicsWorld::is_sleeping(BodyId id) const {
    const Body* b = impl_->get(id);
    return b && b->kind == RigidBody::Dynamic && b->rb->getActivationState() == ISLAND_SLEEPING;
}

Entity PhysicsWorld::owner(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->owner : Entity{};
}

void PhysicsWorld::apply_force(BodyId id, glm::vec3 force) { impl_->add_up(id, &Body::force, force, "force"); }

void PhysicsWorld::apply_force_at_point(BodyId id, glm::vec3 force, glm::vec3 point) {
    Body* b = impl_->get(id);
    if (!usable(b, force, "force") || !usable(b, point, "force point")) return;
    b->point_forces.emplace_back(force, point);
    b->has_forces = true;
    impl_->wake(*b);
}

void PhysicsWorld::apply_torque(BodyId id, glm::vec3 torque) { impl_->add_up(id, &Body::torque, torque, "torque"); }

void PhysicsWorld::apply_linear_acceleration(BodyId id, glm::vec3 a) {
    impl_->add_up(id, &Body::linear_accel, a, "acceleration");
}

void PhysicsWorld::apply_angular_acceleration(BodyId id, glm::vec3 a) {
    impl_->add_up(id, &Body::angular_accel, a, "angular acceleration");
}

void PhysicsWorld::apply_impulse(BodyId id, glm::vec3 impulse) {
    Body* b = impl_->get(id);
    if (!usable(b, impulse, "impulse")) return;
    b->rb->applyCentralImpulse(to_bt(impulse));
    impl_->wake(*b);
}

void PhysicsWorld::apply_impulse_at_point(BodyId id, glm::vec3 impulse, glm::vec3 point) {
    Body* b = impl_->get(id);
    if (!usable(b, impulse, "impulse") || !usable(b, point, "impulse point")) return;
    b->rb->applyImpulse(to_bt(impulse), to_bt(point) - b->rb->getCenterOfMassPosition());
    impl_->wake(*b);
}

void PhysicsWorld::apply_angular_impulse(BodyId id, glm::vec3 impulse) {
    Body* b = impl_->get(id);
    if (!usable(b, impulse, "angular impulse")) return;
    b->rb->applyTorqueImpulse(to_bt(impulse));
    impl_->wake(*b);
}

JointId PhysicsWorld::add_distance_joint(const DistanceJointDesc& d) {
    Impl& w = *impl_;
    const BodyId ia = find(d.first), ib = find(d.second);
    Body* a = w.get(ia);
    Body* b = w.get(ib);
    if (!a || !b || a == b) {
        log_warn("[physics] a distance joint between {} and {} needs two different bodies", d.first,
                 d.second);
        return {};
    }
    const float rest = d.rest_length;
    const float lo = d.min_length.value_or(rest), hi = d.max_length.value_or(rest);
    if (!finite(d.local_anchor_first) || !finite(d.local_anchor_second) || !finite(rest) || !finite(lo) || !finite(hi) ||
        lo < 0.0f || hi < lo || !finite(d.compliance) || d.compliance < 0.0f) {
        log_warn("[physics] a distance joint between {} and {} has lengths or anchors that are not usable",
                 d.first, d.second);
        return {};
    }
    std::uint32_t slot;
    if (!w.free_joints.empty()) {
        slot = w.free_joints.back();
        w.free_joints.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.joints.size());
        w.joints.emplace_back();
    }
    Joint& j = w.joints[slot];
    j.generation += 1;
    j.alive = true;
    j.a = ia.index;
    j.b = ib.index;
    j.local_a = d.local_anchor_first;
    j.local_b = d.local_anchor_second;
    j.constraint = std::make_unique<DistanceConstraint>(*a->rb, *b->rb, btVector3(0, 0, 0), btVector3(0, 0, 0), lo, hi,
                                                        d.compliance);
    w.refresh_joint(j);
    w.world.addConstraint(j.constraint.get(), false);
    a->joints.push_back(slot);
    b->joints.push_back(slot);
    w.wake(*a);
    w.wake(*b);
    return JointId{slot, j.generation};
}

void PhysicsWorld::remove_joint(JointId id) {
    Impl& w = *impl_;
    if (id.index >= w.joints.size()) return;
    Joint& j = w.joints[id.index];
    if (!j.alive || j.generation != id.generation) return;
    w.world.removeConstraint(j.constraint.get());
    for (std::uint32_t s : {j.a, j.b}) {
        auto& list = w.bodies[s]->joints;
        list.erase(std::remove(list.begin(), list.end(), id.index), list.end());
        w.wake(*w.bodies[s]);
    }
    j.constraint.reset();
    j.alive = false;
    w.free_joints.push_back(id.index);
}

bool PhysicsWorld::contains(JointId id) const {
    return id.index < impl_->joints.size() && impl_->joints[id.index].alive &&
           impl_->joints[id.index].generation == id.generation;
}

float PhysicsWorld::joint_length(JointId id) const {
    const Impl& w = *impl_;
    if (id.index >= w.joints.size()) return 0.0f;
    const Joint& j = w.joints[id.index];
    if (!j.alive || j.generation != id.generation) return 0.0f;
    return j.constraint->length();
}

namespace {
void remember_motion(Body& b) {
    const btRigidBody& rb = *b.rb;
    b.pre_linear = to_glm(rb.getLinearVelocity());
    b.pre_angular = to_glm(rb.getAngularVelocity());
    b.pre_centre = to_glm(rb.getCenterOfMassPosition());
}
}  // namespace

void PhysicsWorld::step(float dt, int substeps) {
    Impl& w = *impl_;
    if (!(dt > 0.0f) || !finite(dt)) return;
    const int n = std::max(1, substeps);
    const float h = dt / float(n);
    w.begin_contacts();
    w.refresh_movers();
    for (int s = 0; s < n; ++s) {
        bool moving = false;
        int compounds_to_sweep = 0;
        for (Body* b : w.movers) {
            if (!b->in_world) continue;
            btRigidBody& rb = *b->rb;
            if (b->kind == RigidBody::Kinematic) {
                // Moved by its velocity; Bullet derives the contact velocity from the move.
                btTransform next;
                btTransformUtil::integrateTransform(rb.getWorldTransform(), rb.getLinearVelocity(), rb.getAngularVelocity(),
                                                    h, next);
                rb.setWorldTransform(next);
                moving = true;
                remember_motion(*b);
                continue;
            }
            if (b->kind != RigidBody::Dynamic) continue;
            if (!rb.isActive()) {
                remember_motion(*b);
                continue;
            }
            moving = true;
            if (b->ccd) {
                rb.setCcdMotionThreshold(ccd_motion_threshold(*b->ccd, rb.getAngularVelocity().length(), h));
                if (!rb.getCollisionShape()->isConvex()) ++compounds_to_sweep;
            }
            // Bullet scales impulses by the lock factors but integrates whatever velocity the
            // body already has: a body given a spin and then locked would go on turning.
            if (b->locked.bits != 0) {
                rb.setLinearVelocity(rb.getLinearVelocity() * rb.getLinearFactor());
                rb.setAngularVelocity(rb.getAngularVelocity() * rb.getAngularFactor());
            }
            if (b->has_forces) {
                rb.applyCentralForce(to_bt(b->force));
                rb.applyTorque(to_bt(b->torque));
                for (const auto& [f, p] : b->point_forces) rb.applyForce(to_bt(f), to_bt(p) - rb.getCenterOfMassPosition());
                const btVector3 lf = rb.getLinearFactor(), af = rb.getAngularFactor();
                rb.setLinearVelocity(rb.getLinearVelocity() + to_bt(b->linear_accel) * h * lf);
                rb.setAngularVelocity(rb.getAngularVelocity() + to_bt(b->angular_accel) * h * af);
            }
            if (b->linear_damping > 0.0f) rb.setLinearVelocity(rb.getLinearVelocity() / (1.0f + h * b->linear_damping));
            if (b->angular_damping > 0.0f)
                rb.setAngularVelocity(rb.getAngularVelocity() / (1.0f + h * b->angular_damping));
            remember_motion(*b);
        }
        w.world.compounds_to_sweep = compounds_to_sweep;
        w.world.stepSimulation(h, 0, h);
        // With nothing awake nothing could wake either: every pair is as it was.
        if (moving || s + 1 == n) w.gather_contacts(s, n);
    }
    for (Body* b : w.movers) {
        if (b->has_forces) {
            b->force = b->torque = b->linear_accel = b->angular_accel = glm::vec3(0.0f);
            b->point_forces.clear();
            b->has_forces = false;
        }
        const btTransform& t = b->rb->getWorldTransform();
        const bool ok = finite(to_glm(t.getOrigin())) && finite(to_glm(t.getRotation())) &&
                        finite(to_glm(b->rb->getLinearVelocity())) && finite(to_glm(b->rb->getAngularVelocity()));
        if (ok) {
            b->last_good = t;
            continue;
        }
        log_warn("[physics] entity {} left the step with a non-finite state: it is put back where it last was",
                 b->owner);
        b->rb->setWorldTransform(b->last_good);
        b->rb->setInterpolationWorldTransform(b->last_good);
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    w.finish_contacts();
}

namespace {
std::vector<const Body*> bodies_around(btDiscreteDynamicsWorld& world, glm::vec3 point, const QueryFilter& filter,
                                       bool fixed_only = false) {
    btSphereShape sphere(PointInside::kProbe);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(point)));
    PointInside cb(filter, &probe, fixed_only);
    world.contactTest(&probe, cb);
    return std::move(cb.found);
}
}  // namespace

std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                            const QueryFilter& filter, bool solid) const {
    static const QueryRegion nowhere;
    return raycast(nowhere, origin, direction, max_distance, filter, solid);
}

std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                            const QueryFilter& filter, bool solid,
                                            const std::function<bool(Entity entity, Entity body)>& accept) const {
    for (const RayHit& hit : raycast_all(origin, direction, max_distance, filter, solid))
        if (accept(hit.entity, hit.body)) return hit;
    return std::nullopt;
}

std::vector<RayHit> PhysicsWorld::raycast_all(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                              const QueryFilter& filter, bool solid) const {
    std::vector<RayHit> hits;
    if (!finite(origin) || !finite(direction) || glm::dot(direction, direction) < 1e-12f || !(max_distance > 0.0f))
        return hits;
    const float len = std::min(max_distance, kMaxQueryDistance);
    const glm::vec3 dir = glm::normalize(direction);
    const btVector3 from = to_bt(origin), to = to_bt(origin + dir * len);
    FilteredAllRays cb(from, to, filter);
    impl_->world.rayTest(from, to, cb);
    const std::vector<const Body*> inside = solid ? bodies_around(impl_->world, origin, filter) : std::vector<const Body*>{};
    for (const Body* b : inside) hits.push_back(RayHit{b->owner, b->owner, 0.0f, origin, -dir});
    for (auto& [key, hit] : cb.nearest) {
        const Body* b = body_of(key.first);
        if (!b || std::find(inside.begin(), inside.end(), b) != inside.end()) continue;
        hit.body = b->owner;
        hit.distance *= len;
        hits.push_back(hit);
    }
    std::sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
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

void PhysicsWorld::overlap_collider(const Collider& collider, const Transform& pose, const QueryFilter& filter,
                                    std::vector<OverlapHit>& out) const {
    out.clear();
    if (!finite(pose.scale)) return;
    physics_detail::BoxShapeCache boxes;
    physics_detail::ShapeInstance shape = physics_detail::instantiate(collider, pose.scale, boxes);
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

const std::vector<ContactPair>& PhysicsWorld::contacts() const { return impl_->contacts; }

std::vector<Entity> PhysicsWorld::colliding_entities(Entity owner) const {
    const std::span<const Entity> with = impl_->colliding_with(owner);
    return std::vector<Entity>(with.begin(), with.end());
}

std::span<const Entity> PhysicsWorld::colliding_with(Entity owner) const { return impl_->colliding_with(owner); }
std::span<const std::uint32_t> PhysicsWorld::contacts_of(Entity owner) const { return impl_->contacts_of(owner); }

const std::vector<CollisionEvent>& PhysicsWorld::collisions_started() const { return impl_->started; }
const std::vector<CollisionEvent>& PhysicsWorld::collisions_ended() const { return impl_->ended; }


namespace {

// The broadphase leaves a box meets, in the order Bullet's own walks meet them: its ray walk and
// its box walk go down the same trees the same way, so a ray meets a subset of these in this order.
struct LeavesIn : btDbvt::ICollide {
    std::vector<const btDbvtNode*>& out;
    explicit LeavesIn(std::vector<const btDbvtNode*>& o) : out(o) {}
    void Process(const btDbvtNode* leaf) override { out.push_back(leaf); }
};

}  // namespace

void PhysicsWorld::gather_region(glm::vec3 lo, glm::vec3 hi, const QueryFilter& filter, bool fixed_only,
                                 QueryRegion& region) const {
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
    LeavesIn gather(leaves);
    const btDbvtVolume box = btDbvtVolume::FromMM(to_bt(region.lo_), to_bt(region.hi_));
    for (const btDbvt& tree : impl_->broadphase.m_sets) tree.collideTV(tree.m_root, box, gather);
    for (const btDbvtNode* leaf : leaves) {
        auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
        if (!query_sees(proxy, filter, fixed_only)) continue;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        region.candidates_.push_back(QueryRegion::Candidate{leaf, object, !body_of(object)->shape.concave});
    }
}

namespace {
bool within(const btVector3& lo, const btVector3& hi, glm::vec3 region_lo, glm::vec3 region_hi) {
    return lo.x() >= region_lo.x && lo.y() >= region_lo.y && lo.z() >= region_lo.z && hi.x() <= region_hi.x &&
           hi.y() <= region_hi.y && hi.z() <= region_hi.z;
}

}  // namespace

std::optional<ShapeHit> PhysicsWorld::shape_cast(const QueryRegion& region, const Collider& collider,
                                                 const Transform& pose, glm::vec3 motion,
                                                 const QueryFilter& filter) const {
    if (!finite(pose.translation) || !finite(pose.rotation) || !finite(pose.scale) || !finite(motion)) return std::nullopt;
    const float len = glm::length(motion);
    if (!(len > 1e-6f) || !(len <= kMaxQueryDistance)) return std::nullopt;
    physics_detail::BoxShapeCache boxes;
    physics_detail::ShapeInstance shape = physics_detail::instantiate(collider, pose.scale, boxes);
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
        impl_->world.convexSweepTest(cast, from, to, cb);
        return shape_hit(cb, len);
    }
    // As `convexSweepTest` meets each collider whose box its swept box meets, until a hit at the very start.
    const btDbvtVolume swept = btDbvtVolume::FromMM(lo, hi);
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

std::optional<RayHit> PhysicsWorld::raycast(const QueryRegion& region, glm::vec3 origin, glm::vec3 direction,
                                            float max_distance, const QueryFilter& filter, bool solid) const {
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
            const auto inside = bodies_around(impl_->world, origin, filter, region.fixed_only_);
            if (!inside.empty()) return RayHit{inside.front()->owner, inside.front()->owner, 0.0f, origin, -dir};
        }
        impl_->world.rayTest(from, to, cb);
        return ray_hit(cb, len);
    }
    if (solid) {
        // As `contactTest` meets the colliders around the ray's start.
        btSphereShape probe_shape(PointInside::kProbe);
        btCollisionObject probe;
        probe.setCollisionShape(&probe_shape);
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), from));
        const btDbvtVolume at = btDbvtVolume::FromMM(probe_lo, probe_hi);
        PointInside inside(filter, &probe, region.fixed_only_);
        for (const QueryRegion::Candidate& k : region.candidates_) {
            if (!k.convex || !Intersect(static_cast<const btDbvtNode*>(k.leaf)->volume, at)) continue;
            auto* object = static_cast<btCollisionObject*>(k.object);
            if (inside.needsCollision(object->getBroadphaseHandle())) impl_->world.contactPairTest(&probe, object, inside);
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
    for (const QueryRegion::Candidate& k : region.candidates_) {
        if (cb.m_closestHitFraction == btScalar(0.0)) break;
        const btDbvtVolume& box = static_cast<const btDbvtNode*>(k.leaf)->volume;
        const btVector3 bounds[2] = {box.Mins(), box.Maxs()};
        btScalar tmin = 1.0f;
        if (!btRayAabb2(from, inverse, signs, bounds, tmin, 0.0f, lambda_max)) continue;
        auto* object = static_cast<btCollisionObject*>(k.object);
        if (!cb.needsCollision(object->getBroadphaseHandle())) continue;
        btCollisionWorld::rayTestSingle(ray_from, ray_to, object, object->getCollisionShape(), object->getWorldTransform(), cb);
    }
    return ray_hit(cb, len);
}

void PhysicsWorld::raycast_batch(std::span<const Ray> rays, const QueryFilter& filter, bool solid,
                                 std::vector<std::optional<RayHit>>& out) const {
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
    thread_local QueryRegion region;
    gather_region(lo - slack, hi + slack, filter, false, region);
    for (std::size_t i = 0; i < rays.size(); ++i)
        out[i] = raycast(region, rays[i].origin, rays[i].direction, rays[i].max_distance, filter, solid);
}

}  // namespace eng
