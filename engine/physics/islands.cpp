// The world's solver side: islands numbered over the moving bodies alone, and the dynamics world
// that steps them, sweeping fast bodies Bullet would not.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "shortcuts.h"
#include "world_internal.h"

namespace eng::physics_detail {

namespace {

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

}  // namespace

btScalar swept_sphere_radius(const btCollisionShape& shape, glm::vec3 center_of_mass) {
    constexpr btScalar kInside = 0.9f;
    const btScalar room = std::min(room_inside(shape, to_bt(center_of_mass)), thinnest_part(shape));
    return room > 0.0f ? kInside * room : 0.0f;
}

void MovingIslands::updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) {
    if (!gather(*world)) return btSimulationIslandManager::updateActivationState(world, dispatcher);
    int index = 0;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (i + kAhead < order_.size()) prefetch_state(order_[i + kAhead].second);
        btCollisionObject* o = order_[i].second;
        if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
        o->setCompanionId(-1);
        o->setHitFraction(1.0f);
    }
    initUnionFind(index);
    join(*world, dispatcher);
}

void MovingIslands::storeIslandActivationState(btCollisionWorld* world) {
    if (!gathered_) return btSimulationIslandManager::storeIslandActivationState(world);
    int index = 0;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (i + kAhead < order_.size()) prefetch_state(order_[i + kAhead].second);
        const auto& [at, o] = order_[i];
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

void MovingIslands::join(btCollisionWorld& world, btDispatcher* dispatcher) {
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

bool MovingIslands::joins_all(const std::vector<std::uint32_t>& moving) const {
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

bool MovingIslands::gather(btCollisionWorld& world) {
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

namespace {

// The island a manifold or a joint is solved in: its first body's, or its second's where the
// first is static or kinematic (Bullet's rule).
int island_of(const btCollisionObject& a, const btCollisionObject& b) {
    return a.getIslandTag() >= 0 ? a.getIslandTag() : b.getIslandTag();
}

struct JointsByIsland {
    bool operator()(const btTypedConstraint* l, const btTypedConstraint* r) const {
        return island_of(l->getRigidBodyA(), l->getRigidBodyB()) < island_of(r->getRigidBodyA(), r->getRigidBodyB());
    }
};

}  // namespace

const btAlignedObjectArray<MovingIslands::IslandManifold>& MovingIslands::sort_by_island() {
    if (!shortcuts().kept_island_order) {
        entries_.quickSort(ByIsland());
        return entries_;
    }
    const int count = entries_.size();
    bool same = count == sorted_from_.size();
    for (int k = 0; same && k < count; ++k) same = sorted_from_[k] == entries_[k].island;
    if (!same) {
        // Bullet's sort steps by the islands alone: sorting their places moves them as it would.
        places_.resize(count);
        sorted_from_.resize(count);
        for (int k = 0; k < count; ++k) {
            places_[k] = IslandPlace{entries_[k].island, k};
            sorted_from_[k] = entries_[k].island;
        }
        places_.quickSort(ByIsland());
    }
    sorted_.resize(count);
    for (int k = 0; k < count; ++k) sorted_[k] = entries_[places_[k].place];
    return sorted_;
}

bool MovingIslands::touching_ready(const btCollisionWorld& world) {
    return gathered_ && getSplitIslands() && !world.getDispatchInfo().m_deterministicOverlappingPairs;
}

bool MovingIslands::solve_touching(btCollisionWorld& world, btDispatcher& dispatcher, SolveIslands& solve) {
    if (!touching_ready(world)) return false;
    btCollisionObjectArray& objects = world.getCollisionObjectArray();
    btUnionFind& find = getUnionFind();
    find.sortIslands();
    const int elements = find.getNumElements();

    const auto ask_ahead = [&](int k) {
        if (k + kAhead < elements) prefetch_state(objects[find.getElement(k + kAhead).m_sz]);
    };
    // An island sleeps when none of its bodies is awake; one that is wakes its sleepers.
    for (int start = 0, end = 0; start < elements; start = end) {
        const int id = find.getElement(start).m_id;
        for (end = start + 1; end < elements && find.getElement(end).m_id == id; ++end) {
        }
        bool all_sleeping = true;
        for (int k = start; k < end; ++k) {
            ask_ahead(k);
            const btCollisionObject* o = objects[find.getElement(k).m_sz];
            if (o->getIslandTag() == id &&
                (o->getActivationState() == ACTIVE_TAG || o->getActivationState() == DISABLE_DEACTIVATION))
                all_sleeping = false;
        }
        for (int k = start; k < end; ++k) {
            btCollisionObject* o = objects[find.getElement(k).m_sz];
            if (o->getIslandTag() != id) continue;
            if (all_sleeping) {
                o->setActivationState(ISLAND_SLEEPING);
            } else if (o->getActivationState() == ISLAND_SLEEPING) {
                o->setActivationState(WANTS_DEACTIVATION);
                o->setDeactivationTime(0.0f);
            }
        }
    }

    // Bullet's walk over the manifolds: those with a body that is not asleep join the islands,
    // and an awake kinematic body wakes what it meets, its manifold empty or not. Each is kept
    // with its island, worked out once here rather than at every comparison of the sort.
    entries_.resize(0);
    const int manifolds = dispatcher.getNumManifolds();
    btPersistentManifold* const* all = manifolds ? dispatcher.getInternalManifoldPointer() : nullptr;
    for (int i = 0; i < manifolds; ++i) {
        prefetch_manifolds(all, manifolds, i);
        btPersistentManifold* m = all[i];
        auto* a = const_cast<btCollisionObject*>(m->getBody0());
        auto* b = const_cast<btCollisionObject*>(m->getBody1());
        if (a->getActivationState() == ISLAND_SLEEPING && b->getActivationState() == ISLAND_SLEEPING) continue;
        if (a->isKinematicObject() && a->getActivationState() != ISLAND_SLEEPING && a->hasContactResponse()) b->activate();
        if (b->isKinematicObject() && b->getActivationState() != ISLAND_SLEEPING && b->hasContactResponse()) a->activate();
        if (dispatcher.needsResponse(a, b)) entries_.push_back(IslandManifold{island_of(*a, *b), m});
    }

    // Sorted as Bullet sorts them, by the same steps: the manifolds of an island come in its order.
    const btAlignedObjectArray<IslandManifold>& entries = sort_by_island();
    const int count = entries.size();
    int first = 0;
    for (int start = 0, end = 0; start < elements; start = end) {
        const int id = find.getElement(start).m_id;
        bool sleeping = true;
        for (end = start; end < elements && find.getElement(end).m_id == id; ++end) {
            ask_ahead(end);
            btCollisionObject* o = objects[find.getElement(end).m_sz];
            island_bodies_.push_back(o);
            if (o->isActive()) sleeping = false;
        }
        int last = first;
        if (first < count && entries[first].island == id)
            while (last < count && entries[last].island == id) ++last;
        if (!sleeping) {
            // Only points push: the solver is handed the manifolds that have them, in order, and
            // batches islands as it would with them all.
            touching_.resize(0);
            for (int k = first; k < last; ++k)
                if (entries[k].manifold->getNumContacts() > 0) touching_.push_back(entries[k].manifold);
            solve.island(&island_bodies_[0], island_bodies_.size(), touching_.size() ? &touching_[0] : nullptr,
                         touching_.size(), last - first, id);
        }
        first = last;
        island_bodies_.resize(0);
    }
    return true;
}

void SolveIslands::setup(btContactSolverInfo& info, btConstraintSolver& solver, btTypedConstraint** sorted,
                         int constraints, btIDebugDraw* draw, btDispatcher* dispatcher) {
    info_ = &info;
    solver_ = &solver;
    sorted_ = sorted;
    constraints_ = constraints;
    draw_ = draw;
    dispatcher_ = dispatcher;
    bodies_.resize(0);
    manifolds_.resize(0);
    batch_constraints_.resize(0);
    counted_ = 0;
}

void SolveIslands::processIsland(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds,
                                 int num_manifolds, int island) {
    this->island(bodies, num_bodies, manifolds, num_manifolds, num_manifolds, island);
}

void SolveIslands::island(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds, int num_manifolds,
                          int manifolds_counted, int island) {
    // The island's joints lie together among the sorted ones.
    btTypedConstraint** start = nullptr;
    int count = 0, i = 0;
    for (; i < constraints_; ++i)
        if (island_of(sorted_[i]->getRigidBodyA(), sorted_[i]->getRigidBodyB()) == island) {
            start = &sorted_[i];
            break;
        }
    for (; i < constraints_; ++i)
        if (island_of(sorted_[i]->getRigidBodyA(), sorted_[i]->getRigidBodyB()) == island) ++count;
    if (info_->m_minimumSolverBatchSize <= 1) {
        solver_->solveGroup(bodies, num_bodies, manifolds, num_manifolds, start, count, *info_, draw_, dispatcher_);
        return;
    }
    for (int k = 0; k < num_bodies; ++k) bodies_.push_back(bodies[k]);
    for (int k = 0; k < num_manifolds; ++k) manifolds_.push_back(manifolds[k]);
    for (int k = 0; k < count; ++k) batch_constraints_.push_back(start[k]);
    counted_ += manifolds_counted;
    if (batch_constraints_.size() + counted_ > info_->m_minimumSolverBatchSize) finish();
}

void SolveIslands::finish() {
    solver_->solveGroup(bodies_.size() ? &bodies_[0] : nullptr, bodies_.size(), manifolds_.size() ? &manifolds_[0] : nullptr,
                        manifolds_.size(), batch_constraints_.size() ? &batch_constraints_[0] : nullptr,
                        batch_constraints_.size(), *info_, draw_, dispatcher_);
    bodies_.resize(0);
    manifolds_.resize(0);
    batch_constraints_.resize(0);
    counted_ = 0;
}

void SweptWorld::solveConstraints(btContactSolverInfo& info) {
    if (!islands || !shortcuts().touching_islands || m_islandManager != islands || !islands->touching_ready(*this))
        return btDiscreteDynamicsWorld::solveConstraints(info);
    m_sortedConstraints.resize(m_constraints.size());
    for (int i = 0; i < m_constraints.size(); ++i) m_sortedConstraints[i] = m_constraints[i];
    m_sortedConstraints.quickSort(JointsByIsland());
    solve_islands_.setup(info, *m_constraintSolver, m_sortedConstraints.size() ? &m_sortedConstraints[0] : nullptr,
                         m_sortedConstraints.size(), getDebugDrawer(), getDispatcher());
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
    [[maybe_unused]] const bool solved = islands->solve_touching(*this, *getDispatcher(), solve_islands_);
    assert(solved);
    solve_islands_.finish();
    m_constraintSolver->allSolved(info, m_debugDrawer);
}

SweptWorld::SweptWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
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

void SweptWorld::updateAabbs() {
    if (getForceUpdateAllAabbs()) return btDiscreteDynamicsWorld::updateAabbs();
    for (std::size_t i = 0; i < moving.size(); ++i) {
        if (i + kAhead < moving.size()) prefetch_state(moving[i + kAhead]);
        if (moving[i]->isActive()) updateSingleAabb(moving[i]);
    }
}

void SweptWorld::saveKinematicState(btScalar h) {
    for (btRigidBody* b : moving) {
        if (b->getActivationState() == ISLAND_SLEEPING || !b->isKinematicObject()) continue;
        const btVector3 linear = b->getLinearVelocity(), angular = b->getAngularVelocity();
        b->saveKinematicState(h);
        b->setLinearVelocity(linear);
        b->setAngularVelocity(angular);
    }
}

void SweptWorld::predictUnconstraintMotion(btScalar h) {
    const int count = m_nonStaticRigidBodies.size();
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count) prefetch_state(m_nonStaticRigidBodies[i + kAhead]);
        btRigidBody& b = *m_nonStaticRigidBodies[i];
        if (b.isStaticOrKinematicObject() || !b.isActive()) continue;
        b.applyDamping(h);
        b.predictIntegratedTransform(h, b.getInterpolationWorldTransform());
    }
}

void SweptWorld::createPredictiveContacts(btScalar h) {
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

void SweptWorld::integrateTransforms(btScalar h) {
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

bool SweptWorld::swept_here(const btRigidBody& b) {
    return b.getCcdMotionThreshold() > 0.0f && b.getCcdSweptSphereRadius() > 0.0f &&
           !b.getCollisionShape()->isConvex();
}

std::optional<SweptWorld::Sweep> SweptWorld::sweep(const btRigidBody& b, const btTransform& next) {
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

void SweptWorld::integrate_swept(btRigidBody& b, btScalar h) {
    b.setHitFraction(1.0f);
    if (!b.isActive() || b.isStaticOrKinematicObject()) return;
    btTransform next;
    b.predictIntegratedTransform(h, next);
    if (const std::optional<Sweep> hit = sweep(b, next)) b.predictIntegratedTransform(h * hit->fraction, next);
    b.proceedToTransform(next);
}

}  // namespace eng::physics_detail
