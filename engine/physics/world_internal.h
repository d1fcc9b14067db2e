#pragma once
// The physics world's own parts, shared by the files that make it up: its bodies, the Bullet
// classes it puts in place of Bullet's own (pair cache, dispatcher, island manager, dynamics
// world, distance rows) and the world's state. Only engine/physics includes this.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "box_field.h"
#include "internal.h"
#include "kept_region.h"

namespace eng::physics_detail {

// Bullet keeps contact points a little apart; nearer than this they count as touching.
constexpr float kTouchDistance = 0.01f;
// Rays and casts of unbounded length stop here.
constexpr float kMaxQueryDistance = 1.0e6f;
// Room kept for a moving body's broadphase pairs (a car in a town has a dozen or two), and
// for a touching pair's points (a compound's parts have up to four each) and how many such
// lists the world keeps ready, so that pairs coming and going in play take no memory.
constexpr std::size_t kPairRoom = 32;
constexpr std::size_t kPointRoom = 16;
constexpr std::size_t kPointListsKept = 512;
// Room kept for the awake bodies' pairs and the pairs of two moving bodies, each a list.
constexpr std::size_t kAwakePairsRoom = 4096;
// Manifolds a touching pair has, for the room their lookup keeps: a compound's parts have one each.
constexpr std::size_t kManifoldsPerPair = 2;

// A body slot made again keeps what it had room for: the collider it starts with is one shared
// sphere, and the world holds a spare shape instance whose lists the next rebuild fills.
inline const Collider& unset_collider() {
    static const Collider sphere = Collider::sphere(1.0f);
    return sphere;
}

struct Body {
    Entity owner{};
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    bool alive = false;
    RigidBody kind = RigidBody::Dynamic;
    Collider collider = unset_collider();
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
    bool listed = false;       // among `movers` when they were last made
    std::uint64_t stirred_in = ~std::uint64_t(0);  // the world's `steps_done` when last noted stirred
    bool was_asleep = false;  // as the last step left it
    float box_padding = 0.0f;  // m round its broadphase box whenever the box is made again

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

inline Body* body_of(const btCollisionObject* o) { return o ? static_cast<Body*>(o->getUserPointer()) : nullptr; }

// The walks over every moving body and every manifold a substep read a few words of each and
// little else: each one's memory is asked for some places ahead, the same reads in the same order.
// A body's flags, island and activation state share a line.
inline void prefetch_state(const btCollisionObject* o) {
    struct Peek : btCollisionObject {
        static int btCollisionObject::*state() { return &Peek::m_activationState1; }
    };
    __builtin_prefetch(&(o->*Peek::state()));
}
// A manifold's bodies and its count of points lie just before its public ids, past its points.
inline void prefetch_header(const btPersistentManifold* m) {
    const char* ids = reinterpret_cast<const char*>(&m->m_companionIdA);
    __builtin_prefetch(ids - 2 * sizeof(void*) - 3 * sizeof(int));
    __builtin_prefetch(ids);
}
// How far ahead: the header `kAhead` places on, the bodies it names half as far.
constexpr int kAhead = 16;
inline void prefetch_manifolds(btPersistentManifold* const* all, int count, int i) {
    if (i + kAhead < count) prefetch_header(all[i + kAhead]);
    if (i + kAhead / 2 < count) {
        const btPersistentManifold* m = all[i + kAhead / 2];
        prefetch_state(m->getBody0());
        prefetch_state(m->getBody1());
    }
}

// Bullet sweeps a body whose centre moves farther than a distance in one of its steps, and
// takes 0 for never: a speed becomes the distance covered at it in one substep of `h` seconds.
inline float ccd_motion_threshold(const SweptCcd& ccd, float spin, float h) {
    constexpr float kAnyMove = 1e-6f;
    if (spin > ccd.angular_threshold) return kAnyMove;
    return std::max(ccd.linear_threshold * h, kAnyMove);
}

// The ball swept along a fast body's path, centred on its centre of mass: no wider than its
// thinnest part, and inside the body, so that it meets nothing the body's own shape would
// not (a ball poking out under a car would stop it on the road it lands on). 0 when the
// centre lies outside the shape: there is nothing to sweep.
btScalar swept_sphere_radius(const btCollisionShape& shape, glm::vec3 center_of_mass);

// Bullet walks its whole pair cache twice a substep, to dispatch the pairs and to join islands,
// though only pairs with an awake body are dispatched and only pairs of two moving bodies join
// islands. In a town nearly all of its thousands of pairs are a sleeping prop's with the static
// ground and buildings around it, each walk a cache miss or two for nothing. This cache keeps,
// for each body that is not static, where its pairs stand in the pair array, and apart the
// pairs of two such bodies, so those walks visit only what they would act on, in the order
// Bullet's would.
// Cache: each moving body's `pairs` and `moving_pairs_` hold pair-array places; they follow every
// pair added, removed or moved into a hole, so they hold while `indexed()`. `awake_` holds the
// awake bodies' pairs; valid while no pair came or went (`changes_` as it saw it) and the same
// bodies, in the same order, are awake; any pair change or a body waking or sleeping drops it.
class IndexedPairCache : public btHashedOverlappingPairCache {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;

    // Every removal comes here, Bullet's own (a proxy's pairs, pairs whose boxes parted) too.
    void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override;

    // False once a pair had an object that is no body of ours: then Bullet's walks stand.
    bool indexed() const { return indexed_; }

    // The pairs of the awake bodies among `moving`, in the array's order. From one substep to
    // the next the same bodies are mostly awake and no pair came or went: then the last list
    // stands, and is not gathered and sorted again.
    const std::vector<std::uint32_t>& awake_pairs(const std::vector<btRigidBody*>& moving);

    // The pairs of two bodies that are not static, in the array's order.
    const std::vector<std::uint32_t>& moving_pairs();

    // A pair whose pass found a mesh clear round its convex body (see ClearPass), by its place in
    // the pair array: held while the pair keeps its algorithm, no static body changed (`epoch`,
    // the world's fixed epoch) and the convex body's broadphase box stays inside `lo`-`hi`.
    // Cache: follows every pair added, removed or moved into a hole, as the bodies' lists do.
    struct ClearRecord {
        const void* algorithm = nullptr;  // none: nothing held
        std::uint64_t epoch = 0;
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        bool second = false;  // the convex body is the pair's second
    };
    std::vector<ClearRecord>& clear_records() { return clear_; }

private:
    static Body* body_of(const btBroadphaseProxy* p);
    void collect_awake_pairs(std::vector<std::uint32_t>& out) const;
    static bool replace(std::vector<std::uint32_t>& list, std::uint32_t from, std::uint32_t to);
    static bool erase(std::vector<std::uint32_t>& list, std::uint32_t at);
    void added(std::uint32_t at, const btBroadphasePair& pair);

    // A body's kind may have changed since the pair was made (it leaves the world to change, so
    // the pair goes first), so both sides' lists are looked through whatever they are now: the
    // pair is in a side's list when that side was not static as it was made, and among the
    // moving pairs when it is in both.
    void forget(std::uint32_t at, const btBroadphasePair& pair);
    void renumber(std::uint32_t from, std::uint32_t to, const btBroadphasePair& pair);
    std::vector<std::uint32_t> moving_pairs_;
    std::vector<ClearRecord> clear_;
    std::vector<std::uint32_t> scratch_;
    bool indexed_ = true;
    std::uint64_t changes_ = 0;
    // The last list of awake pairs, the awake bodies it was made for, in `moving`'s order, and
    // the count of changes it saw.
    std::vector<std::uint32_t> awake_;
    std::vector<const btRigidBody*> awake_bodies_;
    std::uint64_t awake_for_changes_ = ~std::uint64_t(0);
};

// Bullet keeps every pair of overlapping boxes in its pair cache and walks the whole cache each
// substep (to dispatch it and again to build islands), though two static bodies never collide.
// A town's terrain tiles, roads and buildings overlap each other by the ten thousand: their
// pairs are not made at all.
// A body that asks to skip them (a walker that finds the ground with its own casts) makes no
// pairs with static bodies either, but for sensors, which only report.
struct StaticPairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    // Bullet marks kinematic bodies static too (they have no mass): those move and stay paired.
    static bool fixed(const Body* b) { return b && b->kind == RigidBody::Static; }
};

// Bullet's broadphase, with the boxes of bodies that ask for it padded: a padded body's box is
// made again only once the body's own box leaves it, and then that much larger all round.
// Cache: a padded leaf's box holds the body's box at the time it was made, grown by the padding;
// valid while the body's box stays inside it; leaving it (or the resting set) makes it again.
class PaddedBroadphase : public btDbvtBroadphase {
public:
    using btDbvtBroadphase::btDbvtBroadphase;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi, btDispatcher* dispatcher) override;
};

// Dispatches only the pairs with an awake body, which are all that Bullet's dispatch acts on
// (it skips a pair whose two bodies are both asleep or static), in the order it meets them.
class AwakeDispatcher : public btCollisionDispatcher {
public:
    AwakeDispatcher(btCollisionConfiguration* config, IndexedPairCache& pairs) : btCollisionDispatcher(config), pairs_(pairs) {}

    // Every object in the world that is not static; only these can be awake.
    const std::vector<btRigidBody*>* moving = nullptr;
    // The world's count of changes to its static bodies (see fixed_epoch.h).
    const std::uint64_t* fixed_epoch = nullptr;
    void dispatchAllCollisionPairs(btOverlappingPairCache* cache, const btDispatcherInfo& info, btDispatcher* d) override;

private:
    // Whether `awake` holds every pair Bullet would dispatch.
    bool dispatched_all(const std::vector<std::uint32_t>& awake);
    IndexedPairCache& pairs_;
};

// The contact callbacks the world's narrow phase runs: normals straightened on fields and boxes,
// friction and restitution combined by each body's rule.
void install_callbacks();

// Bullet's solver callback for islands, which it keeps to itself: islands are solved in batches
// of at least the solver info's batch size, and what is left once all were handed in by `finish`.
class SolveIslands : public btSimulationIslandManager::IslandCallback {
public:
    void setup(btContactSolverInfo& info, btConstraintSolver& solver, btTypedConstraint** sorted, int constraints,
               btIDebugDraw* draw, btDispatcher* dispatcher);
    void processIsland(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds, int num_manifolds,
                       int island) override;
    // An island handed only some of its manifolds, batched as though it had `manifolds_counted`.
    void island(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds, int num_manifolds,
                int manifolds_counted, int island);
    void finish();

private:
    btContactSolverInfo* info_ = nullptr;
    btConstraintSolver* solver_ = nullptr;
    btTypedConstraint** sorted_ = nullptr;
    int constraints_ = 0;
    btIDebugDraw* draw_ = nullptr;
    btDispatcher* dispatcher_ = nullptr;
    btAlignedObjectArray<btCollisionObject*> bodies_;
    btAlignedObjectArray<btPersistentManifold*> manifolds_;
    btAlignedObjectArray<btTypedConstraint*> batch_constraints_;
    int counted_ = 0;  // the batch's manifolds, empty ones too
};

// Bullet's island manager walks every collision object twice a substep, to number the ones that
// are not static and to store their islands; the thousands of resting static ones among them
// cost a cache miss each for nothing. Only the bodies that move are walked here, in the world's
// own order, so islands come out numbered (and solved) as Bullet would have them.
// Cache: `order_` holds the moving bodies with their places in the world's object array, sorted
// by place; valid while the list of moving bodies is the one it was sorted for (`version_`) and
// each still stands at its place; a new list, or objects leaving the world, sorts it again.
class MovingIslands : public btSimulationIslandManager {
public:
    MovingIslands(const std::vector<btRigidBody*>& moving, const std::uint64_t& version)
        : moving_(moving), version_(version) {}

    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;
    void storeIslandActivationState(btCollisionWorld* world) override;

    // Where the pairs of two moving bodies are kept, when the world's cache keeps them.
    IndexedPairCache* pairs = nullptr;

    // Bullet's `buildAndProcessIslands`, but for the manifolds without points: an awake body's
    // manifolds with the static bodies round it are a dozen, nearly all empty, and Bullet sorts
    // them all by their islands (reading each one's bodies at every comparison) and has the
    // solver look at each. Here each manifold's island is read once, the sort takes Bullet's
    // steps over those numbers (so every island's manifolds come in Bullet's order), and only
    // the manifolds with points go to the solver, in that order; it batches islands as though
    // it had them all. Only while `touching_ready` (islands numbered here, split, and not in
    // Bullet's deterministic mode); else false, nothing done, and Bullet's own must run.
    bool solve_touching(btCollisionWorld& world, btDispatcher& dispatcher, SolveIslands& solve);
    bool touching_ready(const btCollisionWorld& world);

private:
    // Bullet's `findUnions` over the pairs that can join islands (static and kinematic bodies
    // join none): two moving bodies' pairs, in the order of its walk over all of them.
    void join(btCollisionWorld& world, btDispatcher* dispatcher);

    // Whether `moving` holds every pair Bullet's walk would join islands by.
    bool joins_all(const std::vector<std::uint32_t>& moving) const;

    // The moving bodies by their place in the world's array; false when that list does not
    // hold every object that is not static (then Bullet's own walk does it).
    bool gather(btCollisionWorld& world);
    const std::vector<btRigidBody*>& moving_;
    const std::uint64_t& version_;  // changes with every new list of moving bodies
    std::uint64_t sorted_version_ = 0;
    std::vector<std::pair<int, btCollisionObject*>> order_;
    bool gathered_ = false;
    struct IslandManifold {
        int island;
        btPersistentManifold* manifold;
    };
    struct IslandPlace {
        int island;
        int place;  // in Bullet's order of the manifolds
    };
    struct ByIsland {
        bool operator()(const IslandManifold& l, const IslandManifold& r) const { return l.island < r.island; }
        bool operator()(const IslandPlace& l, const IslandPlace& r) const { return l.island < r.island; }
    };
    // `entries_` sorted as Bullet's sort leaves them. Its steps hang on the islands' order
    // alone, so from one substep to the next, while the manifolds come with the islands they
    // came with, its order of places is used again instead of sorting once more.
    // Cache: `places_` is the order Bullet's sort gave `sorted_from_`; valid for any entries
    // whose islands are those, in that order.
    const btAlignedObjectArray<IslandManifold>& sort_by_island();
    btAlignedObjectArray<IslandPlace> places_;
    btAlignedObjectArray<int> sorted_from_;
    btAlignedObjectArray<IslandManifold> sorted_;
    // Kept for their room.
    btAlignedObjectArray<IslandManifold> entries_;
    btAlignedObjectArray<btPersistentManifold*> touching_;
    btAlignedObjectArray<btCollisionObject*> island_bodies_;
};

// Bullet sweeps only bodies of one convex shape; the others (compounds, and bodies whose
// centre of mass sits off their shape's origin, which stand in a compound for it) are swept
// here the same way. A body's ball is swept along the straight line its centre takes in the
// substep; what is in the way gets a contact ahead of the body, so that the solver stops it
// there as it would on touching, and should it still be moving on, it goes only that far.
class SweptWorld : public btDiscreteDynamicsWorld {
public:
    SweptWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
               btCollisionConfiguration* config);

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
    // Cache: a sleeping or static body's broadphase box is kept; valid while it does not move;
    // a teleport (`set_position`, `set_rotation`) or a rebuild makes it again.
    void updateAabbs() override;

    // A kinematic body keeps the velocity it was given. Bullet would work it out again from the
    // substep's move, and in floats that loses a little each time: a steady spin ran down to rest
    // within a minute.
    void saveKinematicState(btScalar h) override;

    // Sleeping bodies are not moved, and Bullet's damping is left at zero: their prediction
    // would only be thrown away.
    void predictUnconstraintMotion(btScalar h) override;
    void createPredictiveContacts(btScalar h) override;
    void integrateTransforms(btScalar h) override;

    // Bullet's, with islands of the manifolds that have points (`MovingIslands::solve_touching`).
    void solveConstraints(btContactSolverInfo& info) override;

private:
    SolveIslands solve_islands_;
    struct Sweep {
        btScalar fraction;
        btVector3 normal;  // out of what is in the way
        btCollisionObject* object;
    };

    static bool swept_here(const btRigidBody& b);

    // What is in the way of the body's ball on its way to `next`, when it moves far enough to sweep.
    std::optional<Sweep> sweep(const btRigidBody& b, const btTransform& next);
    void integrate_swept(btRigidBody& b, btScalar h);
    std::vector<btRigidBody*> rest_, mine_;  // kept for their room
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

    float length() const;
    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;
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

// A step's pairs by their bodies' slots: open addressing over storage kept from step to step,
// so the lookups after every substep allocate nothing once it has grown. `clear` empties only
// the slots it used.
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

    std::size_t size() const { return used_.size(); }

    // Room for `n` entries before it grows. Only while empty (just cleared), so nothing moves.
    void reserve(std::size_t n) {
        if (!used_.empty()) return;
        used_.reserve(n);
        if (keys_.size() >= 2 * n) return;
        std::size_t room = std::max<std::size_t>(64, keys_.size());
        while (room < 2 * n) room *= 2;
        keys_.assign(room, kEmpty);
        values_.resize(room);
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

}  // namespace eng::physics_detail

namespace eng {

using physics_detail::AwakeDispatcher;
using physics_detail::Body;
using physics_detail::ccd_motion_threshold;
using physics_detail::DistanceConstraint;
using physics_detail::body_of;
using physics_detail::finite;
using physics_detail::IndexedPairCache;
using physics_detail::install_callbacks;
using physics_detail::Joint;
using physics_detail::kMaxQueryDistance;
using physics_detail::kPairRoom;
using physics_detail::kManifoldsPerPair;
using physics_detail::kPointListsKept;
using physics_detail::kPointRoom;
using physics_detail::kTouchDistance;
using physics_detail::OwnerIndex;
using physics_detail::OwnerPair;
using physics_detail::PaddedBroadphase;
using physics_detail::PairTable;
using physics_detail::StaticPairFilter;
using physics_detail::swept_sphere_radius;
using physics_detail::SweptWorld;
using physics_detail::to_bt;
using physics_detail::to_glm;

struct PhysicsWorld::Impl {
    physics_detail::BoxFieldCollisions box_field;  // before the dispatcher that uses it
    btDefaultCollisionConfiguration config;
    IndexedPairCache pairs;  // before the dispatcher and the broadphase that use it
    AwakeDispatcher dispatcher{&config, pairs};
    StaticPairFilter static_pairs;  // before the broadphase that asks it
    PaddedBroadphase broadphase{&pairs};
    btSequentialImpulseConstraintSolver solver;
    SweptWorld world{&dispatcher, &broadphase, &solver, &config};
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    physics_detail::BoxShapeCache box_shapes;
    physics_detail::ShapeInstance spare_shape;  // see unset_collider

    std::vector<std::unique_ptr<Body>> bodies;
    std::vector<std::uint32_t> free_bodies;
    // Pair lists with their room, for slots that held static bodies and now take moving ones;
    // a slot given to a static body hands its list back.
    static constexpr std::size_t kSparePairLists = 64, kSparePairListsKept = 256;
    std::vector<std::vector<std::uint32_t>> spare_pairs;
    // Cache: the bodies that are not static, in slot order (what a step touches body by body),
    // and `world.moving`, those of them in the world; valid while not `movers_stale`, which
    // every body entering or leaving the world (added, removed, rebuilt, disabled) sets.
    // Disabling or enabling a listed body changes only which movers are in the world: it sets
    // `moving_stale` alone, and `world.moving` is made again from the movers, not from every body.
    // The slots that entered or left since are in `changed_movers`: only those are looked at
    // again (a town holds thousands of static bodies), unless `movers_walk` asks for every body.
    std::vector<Body*> movers;
    bool movers_stale = true;
    bool moving_stale = false;
    bool movers_walk = true;
    std::vector<std::uint32_t> changed_movers;
    OwnerIndex by_owner;
    // Bumped whenever a static body in the world comes, goes, moves or changes what queries see
    // of it (see fixed_epoch.h).
    // Bullet gives a static body's broadphase leaf a new place once it rests there, two of its
    // steps after the change: counted again then, so what a caller kept of the leaves is dropped.
    // Counted for all worlds at once, so a world made afresh never shows an old one's count.
    static std::uint64_t next_fixed_epoch() {
        static std::atomic<std::uint64_t> count{0};
        return ++count;
    }
    std::uint64_t fixed_epoch = next_fixed_epoch();
    int fixed_settling = 0;  // substeps until the last change has settled
    void fixed_changed(const Body& b) {
        if (b.kind != RigidBody::Static || !b.in_world) return;
        fixed_epoch = next_fixed_epoch();
        fixed_settling = btDbvtBroadphase::STAGECOUNT + 1;
        log_fixed_change(*b.rb);
    }
    void fixed_settled() {
        fixed_epoch = next_fixed_epoch();
        log_fixed_settled();
    }
    // What each count since `fixed_floor` changed, so a kept region far from it is kept on
    // (kept_region.cpp): the box its body's leaf held and the body, and the bodies' boxes
    // again as their leaves settle.
    struct FixedChange {
        std::uint64_t epoch = 0;
        btVector3 lo, hi;
        const btCollisionObject* object = nullptr;
    };
    std::vector<FixedChange> fixed_log, fixed_unsettled;
    std::uint64_t fixed_floor = fixed_epoch;
    void log_fixed_change(const btCollisionObject& object);
    void log_fixed_settled();
    bool fixed_world_held(std::uint64_t since, const KeptRegion& kept) const;
    // The owners of the bodies whose pose, velocities or sleep may have changed (see body_state.h):
    // `stirred_now` since the last step ended, and through the step under way; `stirred_before`
    // through the last one. Every setter that reaches a body, and the step for each body awake in
    // it, notes it once a round.
    std::vector<Entity> stirred_now, stirred_before;
    std::uint64_t steps_done = 0;
    const std::uint64_t serial = next_fixed_epoch();  // tells this world from one made in its place
    // Counts every change to which bodies sleep, and to anything that can make a body's marker
    // disagree with it (a body made, rebuilt, taken away, put to sleep or woken).
    std::uint64_t sleep_changes = 0;
    void stir(Body& b) {
        if (b.stirred_in == steps_done) return;
        b.stirred_in = steps_done;
        stirred_now.push_back(b.owner);
    }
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
    // Cache: a pair's place in `contacts` by its bodies' slots, and a manifold's place among its
    // pair's by its address; valid for one step, emptied as the next begins.
    PairTable contact_index;
    PairTable manifold_index;
    // Tags the points counted in this step: a point's tag names its record only while the
    // serial it carries is this one, so a new step forgets every tag at once.
    std::uint32_t step_serial = 0;
    std::vector<std::vector<ContactPoint>> spare_points;  // last step's point lists, kept for their room
    std::size_t most_pairs = 0;                           // the most pairs a step has touched in
    std::size_t most_manifolds = 0;                       // and the most manifolds they had
    std::vector<std::pair<OwnerPair, std::uint32_t>> sorted_now;  // with its index in `contacts`
    std::vector<OwnerPair> touching_pairs;                        // the last step's, sorted
    std::vector<std::pair<OwnerPair, std::uint32_t>> by_second;   // the same, turned round and sorted
    std::vector<char> is_new;
    // Cache: the last step's pairs as `contacts` had them; while a step's pairs come the same,
    // in the same order, the started and ended lists stay empty and the links below stand.
    std::vector<OwnerPair> last_order;
    // Every touching owner with each one it touches, sorted: both directions of `touching_pairs`.
    std::vector<Entity> link_owner, link_other;
    std::vector<std::uint32_t> link_pair;  // the pair's index in `contacts`
    std::vector<CollisionEvent> started, ended;

    Impl();
    ~Impl();

    Body* get(BodyId id) {
        if (id.index >= bodies.size()) return nullptr;
        Body* b = bodies[id.index].get();
        return b && b->alive && b->generation == id.generation ? b : nullptr;
    }
    const Body* get(BodyId id) const { return const_cast<Impl*>(this)->get(id); }

    // Bodies (world.cpp).
    void leave_world(Body& b);
    void enter_world(Body& b);
    void refresh_movers();
    // Whether `movers` holds every body that is not static, in slot order, and no other.
    bool listed_all() const;
    void touch_mover(const Body& b) {
        movers_stale = true;
        changed_movers.push_back(b.slot);
    }
    void apply_gravity(Body& b) { b.rb->setGravity(to_bt(gravity * b.gravity_scale)); }
    // Shape, mass and the flags of the body's kind. The Bullet body itself stays (joints hold it).
    void rebuild(Body& b, const btTransform& origin);
    void apply_factors(Body& b);
    // The sweep's size; whether a substep sweeps is decided in `step`, which knows its length.
    void apply_ccd(Body& b);
    void wake(Body& b) {
        stir(b);
        if (b.kind != RigidBody::Dynamic) return;
        if (b.rb->getActivationState() == ISLAND_SLEEPING) ++sleep_changes;
        b.rb->activate(true);
    }
    // A static body takes any finite velocity and keeps standing still.
    bool set_velocity(BodyId id, void (btRigidBody::*set)(const btVector3&), glm::vec3 v, const char* what);
    // Forces and accelerations add up until the next step spends them.
    void add_up(BodyId id, glm::vec3 Body::*sum, glm::vec3 v, const char* what);

    // Joints (joints.cpp).
    void refresh_joint(Joint& j);

    // Queries (queries.cpp): a ray among a gathered region, its meshes met through the leaves
    // `kept` lists when it is given; and those leaves gathered.
    std::optional<RayHit> raycast_among(const QueryRegion& region, const KeptRegion* kept, glm::vec3 origin,
                                        glm::vec3 direction, float max_distance, const QueryFilter& filter,
                                        bool solid);
    void gather_leaves(KeptRegion& kept) const;
    void take_kept_room(KeptRegion& kept) const;
    std::optional<ShapeHit> shape_cast_among(const QueryRegion& region, const KeptRegion* kept, const Collider& collider,
                                             const Transform& pose, glm::vec3 motion, const QueryFilter& filter);

    // Contacts (contacts.cpp).
    void begin_contacts();
    // The record of Bullet's point `pt` in `pair` when the step has counted it already: Bullet
    // keeps a point's persistent data while the point lasts, so the record's place is kept there.
    ContactPoint* recorded(const btManifoldPoint& pt, ContactPair& pair) const;
    static_assert(sizeof(std::uintptr_t) == 8, "a point's tag packs the step's serial beside the record's place");
    void tag(const btManifoldPoint& pt, std::size_t at) const;
    // After substep `s` of `n`. A pair of bodies that both sleep is left as it is by Bullet: it is
    // read once, after the last substep, and counted for every substep it has slept through since
    // it was last read (one woken within the step counts from when it woke).
    void gather_contacts(int s, int n);
    // A manifold met in a later substep may have added points after another's: each pair's
    // points are put back into manifold order (few points, mostly in order already).
    void group_points_by_manifold();
    void finish_contacts();
    std::pair<std::size_t, std::size_t> links_of(Entity owner) const;
    std::span<const Entity> colliding_with(Entity owner) const;
    std::span<const std::uint32_t> contacts_of(Entity owner) const;
};

// The world's parts, for the engine's own free functions: the world holds them alone, so it
// stands where they do, and is read without a member of its own. The parts are not const, as
// through the world's own pointer.
inline PhysicsWorld::Impl& impl_of(const PhysicsWorld& world) {
    static_assert(std::is_standard_layout_v<PhysicsWorld>);
    return *reinterpret_cast<const std::unique_ptr<PhysicsWorld::Impl>&>(world);
}

}  // namespace eng
