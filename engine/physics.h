#pragma once
// Rigid-body physics on Bullet: bodies, colliders, layers, queries, contacts and joints.
// Bullet stays behind the pimpl: nothing here includes it.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/ecs/entity.h"
#include "engine/expected.h"
#include "engine/transform.h"

namespace eng {

// ---------------------------------------------------------------- colliders

namespace physics_detail {
struct ColliderData;
}

enum class ColliderKind : std::uint8_t { Cuboid, Sphere, Capsule, Cylinder, ConvexHull, TriMesh, Heightfield, Compound, Cone };

struct ColliderPart;
struct BoxPart;

// A shape description. Copies share the built data (meshes, heights), so they are cheap.
class Collider {
public:
    // Sizes are full lengths, as the game writes them.
    static Collider cuboid(float x, float y, float z);
    static Collider sphere(float radius);
    // Upright along y: `length` is the straight part between the two caps.
    static Collider capsule(float radius, float length);
    // Upright along y.
    static Collider cylinder(float radius, float height);
    // Upright along y, the tip up; centred half way up, so a cone standing on the ground sits
    // `height` / 2 above it (in a compound, to stand on its part's origin).
    static Collider cone(float radius, float height);
    // Fails when the points span no volume (fewer than four points off one plane) or are not finite.
    static Expected<Collider> convex_hull(std::span<const glm::vec3> points);
    // Triangles as index triples. With `fix_internal_edges` duplicate vertices are merged, the
    // triangles oriented alike and the seams between them smoothed; a mesh whose edges are shared
    // by more than two triangles, or that cannot be oriented, is refused.
    static Expected<Collider> trimesh(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                                      bool fix_internal_edges = false);
    // `heights` row after row (rows run along z, columns along x); `scale.x` and `scale.z` are the
    // field's full extent, centred on the body; heights are multiplied by `scale.y` and stay
    // absolute (a height of 3 is 3 m above the body, whatever the range). Cell (row r, column c)
    // spans heights r..r+1 × c..c+1 and is cut along the diagonal from (r, c+1) to (r+1, c).
    // `removed_cells` is empty or (rows-1)×(columns-1) flags, row after row; a removed cell has no
    // surface at all. With `fix_internal_edges`, a contact on a triangle whose neighbours all lie
    // within 30° of it takes the triangle's normal, so bodies slide over the seams (and over the
    // borders between neighbouring fields) instead of catching on them.
    static Expected<Collider> heightfield(std::vector<float> heights, std::uint32_t rows, std::uint32_t columns,
                                          glm::vec3 scale, std::vector<bool> removed_cells = {},
                                          bool fix_internal_edges = false);
    static Collider compound(std::vector<ColliderPart> parts);
    // A compound of unturned boxes, for bodies built of thousands of them (voxel bodies): 24
    // bytes a box, one Bullet shape shared by every box of a size in the world, the parts' tree
    // built in one pass. Part i answers queries as `BodyDesc::part_owners[i]`, as a compound's
    // parts do. To change the boxes, give the body a new collider: `PhysicsWorld::set_collider`,
    // or a new `Collider` component, rebuilds the shape in place and keeps the body, its
    // velocity and its joints.
    static Collider boxes(std::vector<BoxPart> boxes);

    ColliderKind kind() const;
    // True when every size in it is finite and positive (meshes and hulls are checked when built).
    bool is_valid() const;
    // Volume at unit scale (0 for meshes and heightfields).
    float volume() const;

    const std::shared_ptr<const physics_detail::ColliderData>& data() const { return data_; }

private:
    explicit Collider(std::shared_ptr<const physics_detail::ColliderData> d) : data_(std::move(d)) {}
    std::shared_ptr<const physics_detail::ColliderData> data_;
    friend struct physics_detail::ColliderData;
};

struct ColliderPart {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Collider collider;
};

struct BoxPart {
    glm::vec3 center{0.0f};  // in the compound's frame
    glm::vec3 size{1.0f};    // full lengths, as `Collider::cuboid` takes them
};

// ---------------------------------------------------------------- body settings

enum class RigidBody : std::uint8_t { Static, Dynamic, Kinematic };

// When two bodies touch, the rule of higher priority wins: Max, then Multiply, then Min, then Average.
enum class CombineRule : std::uint8_t { Average, Min, Multiply, Max };

float combine_coefficients(float a, CombineRule ra, float b, CombineRule rb);

struct Friction {
    float coefficient = 0.5f;
    CombineRule combine = CombineRule::Average;
};

struct Restitution {
    float coefficient = 0.0f;
    CombineRule combine = CombineRule::Average;
};

// Membership and filter bit masks: two colliders meet when each one's memberships meet the other's filters.
struct CollisionLayers {
    std::uint32_t memberships = 1;
    std::uint32_t filters = 0xFFFFFFFFu;
};

// Which world axes a body may not move along or turn about.
struct LockedAxes {
    enum : std::uint8_t {
        TranslationX = 1,
        TranslationY = 2,
        TranslationZ = 4,
        RotationX = 8,
        RotationY = 16,
        RotationZ = 32,
    };
    std::uint8_t bits = 0;

    static constexpr LockedAxes rotation_locked() { return LockedAxes{RotationX | RotationY | RotationZ}; }
    static constexpr LockedAxes all_unlocked() { return LockedAxes{0}; }
    constexpr bool operator==(const LockedAxes&) const = default;
};

// Fast bodies are swept between substeps so they cannot pass through thin walls. A body moving
// faster than `linear_threshold` is swept along the straight line it travels in each substep,
// against static and moving bodies alike; its turning is not swept.
// `angular_threshold` also sweeps a body that spins faster than it while its centre moves
// slowly (a long body swinging round); the sweep itself stays the centre's straight path.
// The ball swept is centred on the centre of mass, inside the body and no wider than its thinnest
// part (a compound's, as a vehicle's boxes, its smallest); none when the centre lies outside it.
struct SweptCcd {
    float linear_threshold = 1.0f;     // m/s
    float angular_threshold = 1000.0f;  // rad/s
    constexpr bool operator==(const SweptCcd&) const = default;
};

// The mass, centre of mass (in the body's frame) and principal inertia a body ended up with.
struct MassProperties {
    float mass = 0.0f;
    glm::vec3 center_of_mass{0.0f};
    glm::vec3 inertia{0.0f};
    // 0 for a body that nothing pushes (static or kinematic), whatever its mass.
    float inverse_mass = 0.0f;
};

struct BodyDesc {
    RigidBody kind = RigidBody::Dynamic;
    Collider collider = Collider::cuboid(1.0f, 1.0f, 1.0f);
    // With a compound collider, the entity each part stands for in query answers (the body's own
    // entity where this is empty or short).
    std::vector<Entity> part_owners;
    glm::vec3 scale{1.0f};
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 linear_velocity{0.0f};
    glm::vec3 angular_velocity{0.0f};
    // Mass comes from the collider's volume times density unless given.
    float density = 1.0f;
    std::optional<float> mass;
    std::optional<glm::vec3> center_of_mass;
    Friction friction;
    Restitution restitution;
    float gravity_scale = 1.0f;
    LockedAxes locked_axes;
    float linear_damping = 0.0f;
    float angular_damping = 0.0f;
    CollisionLayers layers;
    bool sensor = false;
    std::optional<SweptCcd> swept_ccd;
    bool disabled = false;
    bool sleeping = false;
    // Makes no pairs with static bodies (static sensors still report it): for a body that
    // finds its own way over the ground with queries, so the broadphase spends nothing on the
    // meshes around it. Moving bodies still meet it.
    bool skip_static_pairs = false;
};

// ---------------------------------------------------------------- queries and contacts

struct QueryFilter {
    // A collider is seen when its memberships meet this mask.
    std::uint32_t mask = 0xFFFFFFFFu;
    std::vector<Entity> excluded;

    bool excludes(Entity k) const;
};

// A ray of a batch cast at once (see `PhysicsWorld::raycast_batch`).
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, -1.0f, 0.0f};
    float max_distance = 1.0f;
};

struct RayHit {
    Entity entity{};  // the collider's entity
    Entity body{};    // the body that collider belongs to
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

// A body moving by itself, as `PhysicsWorld::moving_bodies` lists it.
struct MovingBody {
    Entity owner{};
    glm::vec3 lo{0.0f}, hi{0.0f};  // its broadphase box
    glm::vec3 velocity{0.0f};
};

// A collider that an overlap query met, and the body it belongs to.
struct OverlapHit {
    Entity entity{};
    Entity body{};
};

struct ShapeHit {
    Entity entity{};
    Entity body{};
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // on the hit collider, facing the cast shape
    float fraction = 0.0f;   // of the motion a shape cast travelled before the hit
};

// One contact point of a step, counted once however many substeps it lasted.
struct ContactPoint {
    glm::vec3 point{0.0f};   // on the second body's surface, where it last touched
    glm::vec3 normal{0.0f};  // from the second body towards the first
    float penetration = 0.0f;
    float normal_impulse = 0.0f;  // summed over the step's substeps
    // How fast the bodies closed along the normal here (positive when approaching), from their
    // motion before the solver pushed them apart; the most of the step's substeps.
    float approach_speed = 0.0f;
    // Which of the pair's manifolds it belongs to, from 0: a compound's parts have one each.
    std::uint32_t manifold = 0;
};

// Two touching bodies after a step: every point either touched in, grouped by manifold in
// manifold order; impulses are summed over the step's substeps.
struct ContactPair {
    Entity first{};
    Entity second{};
    bool sensor = false;
    float total_normal_impulse = 0.0f;
    std::vector<ContactPoint> points;
};

struct CollisionEvent {
    Entity first{};
    Entity second{};
};

struct DistanceJointDesc {
    Entity first{};
    Entity second{};
    glm::vec3 local_anchor_first{0.0f};
    glm::vec3 local_anchor_second{0.0f};
    float rest_length = 1.0f;
    // The distance may drift within [min, max] without a pull; equal to the rest length when unset.
    std::optional<float> min_length;
    std::optional<float> max_length;
    // Inverse stiffness: 0 is rigid.
    float compliance = 0.0f;
};

// ---------------------------------------------------------------- the world

// A handle to a body in one world; stale handles are detected.
struct BodyId {
    std::uint32_t index = 0xFFFFFFFFu;
    std::uint32_t generation = 0;
    bool valid() const { return index != 0xFFFFFFFFu; }
    constexpr bool operator==(const BodyId&) const = default;
};

struct JointId {
    std::uint32_t index = 0xFFFFFFFFu;
    std::uint32_t generation = 0;
    bool valid() const { return index != 0xFFFFFFFFu; }
};

class PhysicsWorld;

// The colliders around one place, gathered in one walk of the broadphase for the many queries
// that then stay inside its box: a walker's sweeps and rays over one step walk the trees once,
// not once each. Valid until the world next changes (a step, a body added, moved or removed).
class QueryRegion {
public:
    glm::vec3 lo() const { return lo_; }
    glm::vec3 hi() const { return hi_; }
    // Room for `candidates` taken now, before play, instead of at its first gathering.
    void make_room(std::size_t candidates) { candidates_.reserve(candidates); }

private:
    friend class PhysicsWorld;
    struct Candidate {
        const void* leaf;  // the broadphase's leaf, whose box is tested first
        void* object;
        bool convex;  // a point can lie inside it
    };
    std::vector<Candidate> candidates_;
    // Until gathered, a box nothing lies inside: every query through it asks the world.
    glm::vec3 lo_{std::numeric_limits<float>::infinity()}, hi_{-std::numeric_limits<float>::infinity()};
    bool fixed_only_ = false;
};

class PhysicsWorld {
public:
    // Bullet's ray and sweep tests walk the broadphase with a stack kept in it, even through a
    // const world: two systems reading it must take turns.
    using shared_reads_unsafe = void;

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(PhysicsWorld&&) noexcept;
    PhysicsWorld& operator=(PhysicsWorld&&) noexcept;

    void set_gravity(glm::vec3 g);
    glm::vec3 gravity() const;

    // Refused (an invalid id, with a warning naming the entity) when a size, position or velocity
    // is not finite or the collider is not valid.
    BodyId add_body(Entity owner, const BodyDesc& desc);
    void remove_body(BodyId id);
    bool contains(BodyId id) const;
    BodyId find(Entity owner) const;
    std::size_t body_count() const;
    std::vector<Entity> body_owners() const;

    // Setters refuse non-finite values with a warning naming the entity and return false;
    // the body keeps its last good state.
    bool set_position(BodyId id, glm::vec3 p);
    bool set_rotation(BodyId id, glm::quat q);
    bool set_linear_velocity(BodyId id, glm::vec3 v);
    bool set_angular_velocity(BodyId id, glm::vec3 w);
    bool set_collider(BodyId id, const Collider& c, glm::vec3 scale, std::vector<Entity> part_owners = {});
    void set_kind(BodyId id, RigidBody kind);
    void set_mass(BodyId id, std::optional<float> mass, std::optional<glm::vec3> center_of_mass, float density);
    void set_friction(BodyId id, Friction f);
    void set_restitution(BodyId id, Restitution r);
    void set_gravity_scale(BodyId id, float s);
    void set_locked_axes(BodyId id, LockedAxes axes);
    void set_damping(BodyId id, float linear, float angular);
    void set_layers(BodyId id, CollisionLayers layers);
    void set_sensor(BodyId id, bool sensor);
    void set_swept_ccd(BodyId id, std::optional<SweptCcd> ccd);
    void set_disabled(BodyId id, bool disabled);
    void set_sleeping(BodyId id, bool sleeping);
    void set_skip_static_pairs(BodyId id, bool skip);
    // A moving body's broadphase box, whenever the body leaves it, is made again this many metres
    // larger all round: a body that walks on within it costs the broadphase nothing, where one
    // whose box fits it tightly is taken out of the tree and put back every few substeps.
    void set_box_padding(BodyId id, float metres);

    glm::vec3 position(BodyId id) const;
    glm::quat rotation(BodyId id) const;
    glm::vec3 linear_velocity(BodyId id) const;
    glm::vec3 angular_velocity(BodyId id) const;
    MassProperties mass_properties(BodyId id) const;
    bool is_sleeping(BodyId id) const;
    bool skips_static_pairs(BodyId id) const;
    bool is_disabled(BodyId id) const;
    float box_padding(BodyId id) const;
    // The box the broadphase keeps for the body, padding and all; none while it is out of the world.
    std::optional<std::pair<glm::vec3, glm::vec3>> broadphase_box(BodyId id) const;
    Entity owner(BodyId id) const;

    // For the next step only; each one wakes the body. Points are in world space.
    void apply_force(BodyId id, glm::vec3 force);
    void apply_force_at_point(BodyId id, glm::vec3 force, glm::vec3 point);
    void apply_torque(BodyId id, glm::vec3 torque);
    void apply_linear_acceleration(BodyId id, glm::vec3 a);
    void apply_angular_acceleration(BodyId id, glm::vec3 a);
    // At once.
    void apply_impulse(BodyId id, glm::vec3 impulse);
    void apply_impulse_at_point(BodyId id, glm::vec3 impulse, glm::vec3 point);
    void apply_angular_impulse(BodyId id, glm::vec3 impulse);

    JointId add_distance_joint(const DistanceJointDesc& desc);
    void remove_joint(JointId id);
    bool contains(JointId id) const;
    // The current distance between a joint's two anchors.
    float joint_length(JointId id) const;

    // One physics step of `dt` seconds split into `substeps` equal parts.
    void step(float dt, int substeps);

    // A solid ray that starts inside a convex collider hits it at distance 0, at its origin, with
    // the normal facing back along the ray; otherwise it sees only surfaces it enters through.
    // Queries never see sensors.
    std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                  const QueryFilter& filter = {}, bool solid = true) const;
    // The nearest hit whose collider entity and body `accept` lets through.
    std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 direction, float max_distance, const QueryFilter& filter,
                                  bool solid, const std::function<bool(Entity entity, Entity body)>& accept) const;
    // What `raycast` would answer for each ray, in order, from one walk of the broadphase over
    // the box around them all: for rays that lie close together, as a vehicle's wheels do.
    // `out` is cleared first, so a kept buffer costs no allocation. With `fixed_only`, only the
    // bodies nothing pushes aside are seen, as in `gather_region`.
    void raycast_batch(std::span<const Ray> rays, const QueryFilter& filter, bool solid,
                       std::vector<std::optional<RayHit>>& out, bool fixed_only = false) const;
    // Every hit along the ray, nearest first, one per collider.
    std::vector<RayHit> raycast_all(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                    const QueryFilter& filter = {}, bool solid = true) const;
    std::optional<ShapeHit> sphere_cast(float radius, glm::vec3 origin, glm::vec3 direction, float max_distance,
                                        const QueryFilter& filter = {}) const;
    // The first collider met by a convex `collider` (cuboid, sphere, capsule, cylinder, cone or
    // hull, scaled by the pose's scale) swept from `pose` along `motion` without turning: its
    // distance and the fraction of the motion travelled, where it touched and its normal. A
    // shape that starts touching or inside a surface hits it at 0 unless it moves away from it.
    // None for a miss, a concave or compound collider, or input that is not finite.
    std::optional<ShapeHit> shape_cast(const Collider& collider, const Transform& pose, glm::vec3 motion,
                                       const QueryFilter& filter = {}) const;
    // Gathers into `region` the colliders the filter lets through whose boxes meet the box from
    // `lo` to `hi`. With `fixed_only`, only those of bodies nothing pushes aside: static,
    // kinematic and massless ones, which is what a walker walks on and stops at.
    void gather_region(glm::vec3 lo, glm::vec3 hi, const QueryFilter& filter, bool fixed_only,
                       QueryRegion& region) const;
    // `shape_cast` and `raycast` among the region's colliders alone: what the world's own would
    // answer for the colliders the region keeps. A query that leaves the region's box asks the
    // whole world, still keeping to what the region keeps, so an answer is never missed.
    std::optional<ShapeHit> shape_cast(const QueryRegion& region, const Collider& collider, const Transform& pose,
                                       glm::vec3 motion, const QueryFilter& filter) const;
    std::optional<RayHit> raycast(const QueryRegion& region, glm::vec3 origin, glm::vec3 direction, float max_distance,
                                  const QueryFilter& filter, bool solid) const;
    // The entities whose colliders intersect the shape (full sizes, as in Collider).
    std::vector<Entity> overlap_box(glm::vec3 size, glm::vec3 position, glm::quat rotation,
                                        const QueryFilter& filter = {}) const;
    std::vector<Entity> overlap_sphere(float radius, glm::vec3 position, const QueryFilter& filter = {}) const;
    std::vector<Entity> overlap_cylinder(float radius, float height, glm::vec3 position, glm::quat rotation,
                                             const QueryFilter& filter = {}) const;
    // A capsule along its local y: `segment` between the centres of its two end balls.
    std::vector<Entity> overlap_capsule(float radius, float segment, glm::vec3 position, glm::quat rotation,
                                        const QueryFilter& filter = {}) const;
    // The colliders meeting `collider` placed at `pose` (its scale scaling the shape), with their
    // bodies, each once, in the order found; `out` is cleared first, so a kept buffer costs no
    // allocation.
    void overlap_collider(const Collider& collider, const Transform& pose, const QueryFilter& filter,
                          std::vector<OverlapHit>& out) const;
    void overlap_cylinder(float radius, float height, glm::vec3 position, glm::quat rotation,
                          const QueryFilter& filter, std::vector<OverlapHit>& out) const;
    void overlap_box(glm::vec3 size, glm::vec3 position, glm::quat rotation, const QueryFilter& filter,
                     std::vector<OverlapHit>& out) const;
    void overlap_sphere(float radius, glm::vec3 position, const QueryFilter& filter,
                        std::vector<OverlapHit>& out) const;
    void overlap_capsule(float radius, float segment, glm::vec3 position, glm::quat rotation,
                         const QueryFilter& filter, std::vector<OverlapHit>& out) const;
    // How far `point` lies from the body's collider: 0 inside a convex shape, under a
    // heightfield's surface or within a closed mesh. None for an unknown body, a body without
    // collisions, or one farther than `max_distance`.
    std::optional<float> distance_to_collider(BodyId id, glm::vec3 point, float max_distance) const;

    // The bodies moving by themselves: awake dynamic ones and kinematic ones in the world, but
    // sensors and the bodies that skip static pairs (walkers finding their way with queries),
    // each with its broadphase box and velocity. `out` is cleared first, so a kept buffer costs
    // no allocation.
    void moving_bodies(std::vector<MovingBody>& out) const;

    // Contacts of the last step.
    const std::vector<ContactPair>& contacts() const;
    std::vector<Entity> colliding_entities(Entity owner) const;
    // The same, without a copy: valid until the next step.
    std::span<const Entity> colliding_with(Entity owner) const;
    // Where in `contacts()` the pairs `owner` takes part in stand: valid until the next step.
    std::span<const std::uint32_t> contacts_of(Entity owner) const;
    const std::vector<CollisionEvent>& collisions_started() const;
    const std::vector<CollisionEvent>& collisions_ended() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- the ECS face
//
// An entity with a `Collider` is a body: `RigidBody` says which kind (static when absent). A
// child entity with a `Collider` and no `RigidBody` under a `RigidBody` entity is a part of that
// body (placed by its local transform; the body's settings apply) and queries answer it as the
// hit entity with the parent as the body. The plugin adds `Position`, `Rotation` (and velocities
// for moving bodies) from the entity's transform; after each step it writes them back, and into
// `Transform` when configured. Moved transforms are copied into bodies for bodies without a
// parent; interpolation too is for those. The `PhysicsWorld` resource answers queries, contacts
// and colliding pairs.

struct Position {
    glm::vec3 value{0.0f};
};
struct Rotation {
    glm::quat value{1.0f, 0.0f, 0.0f, 0.0f};
};
struct LinearVelocity {
    glm::vec3 value{0.0f};
};
struct AngularVelocity {
    glm::vec3 value{0.0f};
};

// Overrides of what the colliders give.
struct Mass {
    float value = 1.0f;
};
struct CenterOfMass {
    glm::vec3 value{0.0f};
};
struct ColliderDensity {
    float value = 1.0f;
};

struct GravityScale {
    float value = 1.0f;
};
struct LinearDamping {
    float value = 0.0f;
};
struct AngularDamping {
    float value = 0.0f;
};

// Bullet's sleep thresholds, which every body keeps: one slower than both for `kSleepDelay`
// seconds may fall asleep.
inline constexpr float kSleepLinearSpeed = 0.8f;   // m/s
inline constexpr float kSleepAngularSpeed = 1.0f;  // rad/s
inline constexpr float kSleepDelay = 2.0f;         // s

// Present while the body sleeps; insert it to put a body to sleep, remove it to wake one.
struct Sleeping {
    static constexpr Storage storage = Storage::Sparse;
};
// The body leaves the simulation (no contacts, no queries) until the marker goes.
struct RigidBodyDisabled {
    static constexpr Storage storage = Storage::Sparse;
};
// While present the body makes no pairs with static bodies (see `BodyDesc::skip_static_pairs`).
struct SkipStaticPairs {
    static constexpr Storage storage = Storage::Sparse;
};
// Reports contacts but pushes nothing.
struct Sensor {};
// Drawn between its last two steps (see TransformInterpolationState).
struct TransformInterpolation {};

// The two poses interpolation blends; kept by the plugin for bodies with the marker.
struct TransformInterpolationState {
    glm::vec3 previous_position{0.0f}, current_position{0.0f};
    glm::quat previous_rotation{1.0f, 0.0f, 0.0f, 0.0f}, current_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // What interpolation last wrote, so a transform moved by game code is told apart.
    std::optional<Transform> written;
};

// Forces and accelerations for the next step, impulses at once; each wakes the body.
struct ExternalForces {
    glm::vec3 force{0.0f};
    glm::vec3 torque{0.0f};
    glm::vec3 linear_acceleration{0.0f};
    glm::vec3 angular_acceleration{0.0f};
    glm::vec3 impulse{0.0f};
    glm::vec3 angular_impulse{0.0f};
    std::vector<std::pair<glm::vec3, glm::vec3>> forces_at_points;    // force, world point
    std::vector<std::pair<glm::vec3, glm::vec3>> impulses_at_points;  // impulse, world point

    void apply_force(glm::vec3 f) { force += f; }
    void apply_force_at_point(glm::vec3 f, glm::vec3 point) { forces_at_points.emplace_back(f, point); }
    void apply_torque(glm::vec3 t) { torque += t; }
    void apply_linear_acceleration(glm::vec3 a) { linear_acceleration += a; }
    void apply_angular_acceleration(glm::vec3 a) { angular_acceleration += a; }
    void apply_impulse(glm::vec3 j) { impulse += j; }
    void apply_impulse_at_point(glm::vec3 j, glm::vec3 point) { impulses_at_points.emplace_back(j, point); }
    void apply_angular_impulse(glm::vec3 j) { angular_impulse += j; }
    bool empty() const;
    void clear() { *this = ExternalForces{}; }
};

// Add it to a body to have the entities it touches listed after every step.
struct CollidingEntities {
    std::vector<Entity> entities;
    bool contains(Entity e) const;
};

// On an entity of its own: keeps two bodies' anchors (in their frames) apart by the rest length.
struct DistanceJoint {
    Entity first;
    Entity second;
    glm::vec3 local_anchor_first{0.0f};
    glm::vec3 local_anchor_second{0.0f};
    float rest_length = 1.0f;
    std::optional<float> min_length;
    std::optional<float> max_length;
    float compliance = 0.0f;
};

struct Gravity {
    glm::vec3 value{0.0f, -9.81f, 0.0f};
};

struct SubstepCount {
    int value = 6;
};

// Which copies between transforms and bodies the plugin makes around each step.
struct PhysicsTransformConfig {
    // Bodies' global transforms are brought up to date before the step.
    bool propagate_before_step = true;
    // Moved transforms are copied into Position and Rotation before the step.
    bool transform_to_body = true;
    // Position and Rotation are copied into Transform after the step.
    bool body_to_transform = true;
    // The transform's scale scales the collider.
    bool transform_to_collider_scale = true;
};

// The physics length unit (metres per unit of the game's world).
struct PhysicsLengthUnit {
    float value = 1.0f;
};

// The change tick at which the last physics step ran (0 before the first), for code that tells
// its own writes to Position and Rotation from the step's.
struct PhysicsStepTick {
    Tick tick = 0;
};

struct CollisionStarted {
    Entity first;
    Entity second;
};
struct CollisionEnded {
    Entity first;
    Entity second;
};

// The plugin's systems, in order, inside its schedule.
inline constexpr SystemSet PhysicsPrepare{"PhysicsPrepare"};
// Transforms are copied into bodies here; game code that replaces that copy runs in this set.
inline constexpr SystemSet PhysicsTransformToPosition{"PhysicsTransformToPosition"};
inline constexpr SystemSet PhysicsStepSet{"PhysicsStep"};
inline constexpr SystemSet PhysicsWriteback{"PhysicsWriteback"};

struct PhysicsPlugin {
    ScheduleLabel schedule = FixedPostUpdate;
    float length_unit = 1.0f;
    void build(App& app) const;
};

}  // namespace eng
