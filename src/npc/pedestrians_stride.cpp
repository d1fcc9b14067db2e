// Striding: a walking pedestrian's body pairs with no static body and floats, and each fixed
// step casts its capsule through the static world to find where it may go. A town holds
// hundreds of meshes round every walker; the broadphase no longer pairs them at all.
#include <algorithm>
#include <cmath>

#include "npc/pedestrians.h"

namespace npc {
namespace {

constexpr float kRadius = 0.33f;  // the character's capsule
constexpr float kSegment = 1.0f;
constexpr float kCentre = 0.83f;  // above the feet
constexpr float kStepUp = 0.45f;     // the highest kerb it walks up; a step of 0.5 stops it
constexpr float kStepDown = 0.5f;    // lower ground than this and it falls instead
constexpr float kSkin = 0.01f;       // kept off walls, so the next cast starts clear
constexpr float kGroundClear = 0.05f;  // the sweep's lift off the ground: a pavement's lip or a seam a few cm proud is stepped on
constexpr float kMaxClimb = 4.0f;    // m/s up a kerb, about a hop's
constexpr float kMaxDrop = 8.0f;     // m/s down one
constexpr float kWalkable = 0.6f;    // a ground this upright is stood on to start striding
constexpr float kSteepGround = 0.3f;  // ground steeper than this holds nobody: they slide off
constexpr float kSettled = 0.3f;     // m/s up or down, at most, to start striding
constexpr float kNearGround = 0.08f;  // m under the feet that still counts as standing
constexpr float kNudged = 0.1f;      // m/s off the step's own climb: something else moved it
constexpr std::uint32_t kCastLayers = ~(4u | 8u);  // not people, not loose things: they push
constexpr float kReachSlack = 0.1f;  // m round what a step's queries could reach

const eng::Collider& capsule() {
    static const eng::Collider shape = eng::Collider::capsule(kRadius, kSegment);
    return shape;
}

// Farther from the player than this, a walker's step is found two at a time: a person there
// is a few dozen pixels tall, and the way is still swept for every step it walks.
constexpr float kFullRate = 30.0f;
constexpr float kCell = 4.0f;       // m: the walkers within one cell share what was gathered round it
constexpr float kCellReach = 0.6f;  // m past a cell's sides that a step's queries from inside may reach

// How far a step's queries reach round the capsule's centre: its sweeps along the ground and
// from a kerb's height, and its rays down to a step below and ahead at a kerb's top.
float reach_of(glm::vec3 velocity, float dt) {
    return kRadius + std::hypot(velocity.x, velocity.z) * dt + 4.0f * kSkin + kReachSlack;
}
constexpr float kBelow = kCentre + kStepDown + kReachSlack;
constexpr float kAbove = kStepUp + 0.5f * kSegment + kRadius + kReachSlack;

// The fixed world round a walker's step, gathered once for all its queries and shared by the
// walkers standing in the same cell: moving bodies meet the walker in the simulation instead, so
// the casts look past them. A query that still left the box would ask the whole world.
const eng::QueryRegion& around(const eng::PhysicsWorld& physics, StrideScratch& s, glm::vec3 at, glm::vec3 velocity,
                               float dt) {
    const eng::QueryFilter fixed{kCastLayers, {}};
    const float reach = reach_of(velocity, dt);
    const glm::vec3 cell = glm::floor(at / kCell);
    if (!(reach <= kCellReach) || !(glm::abs(cell.x) < 1e6f && glm::abs(cell.y) < 1e6f && glm::abs(cell.z) < 1e6f)) {
        physics.gather_region(at - glm::vec3(reach, kBelow, reach), at + glm::vec3(reach, kAbove, reach), fixed, true,
                              s.own);
        return s.own;
    }
    const auto bits = [](float c) { return std::uint64_t(std::int64_t(c) + (1 << 20)) & 0x1FFFFFu; };
    const std::uint64_t key = bits(cell.x) << 42 | bits(cell.y) << 21 | bits(cell.z);
    const auto [it, fresh] = s.cells.try_emplace(key, s.used);
    if (fresh) {
        if (s.used == s.regions.size()) s.regions.emplace_back();
        const glm::vec3 lo = cell * kCell, hi = lo + glm::vec3(kCell);
        physics.gather_region(lo - glm::vec3(kCellReach, kBelow, kCellReach),
                              hi + glm::vec3(kCellReach, kAbove, kCellReach), fixed, true, s.regions[s.used++]);
    }
    return s.regions[it->second];
}

std::optional<eng::ShapeHit> cast(const eng::PhysicsWorld& physics, const eng::QueryRegion& around,
                                  const eng::QueryFilter& filter, glm::vec3 at, glm::vec3 motion) {
    return physics.shape_cast(around, capsule(), eng::Transform::from_translation(at), motion, filter);
}

// A dynamic body: what the striding keeps, and what cars and the rest push.
bool loose(const eng::PhysicsWorld& physics, eng::Entity e) {
    const eng::BodyId body = physics.find(e);
    return body.valid() && physics.mass_properties(body).inverse_mass > 0.0f;
}

// Where one step of `velocity` takes the capsule centred at `at`, raised by `lift`: along
// the ground sliding round what it meets, then down onto the ground. None when no ground
// lies within a step down; the ground's height too, to tell a kerb from a step.
struct Landing {
    glm::vec3 centre{0.0f};
    float contact_y = 0.0f;
    bool blocked = false;  // the sweep met something on the way
};

std::optional<Landing> stride_at(const eng::PhysicsWorld& physics, const eng::QueryRegion& around,
                                 const eng::QueryFilter& filter, glm::vec3 at, glm::vec3 velocity, float dt,
                                 float lift) {
    glm::vec3 rest(velocity.x * dt, 0.0f, velocity.z * dt);
    glm::vec3 p = at + glm::vec3(0.0f, lift, 0.0f);
    bool blocked = false;
    for (int slide = 0; slide < 2 && glm::dot(rest, rest) > 0.0f; ++slide) {
        const std::optional<eng::ShapeHit> hit = cast(physics, around, filter, p, rest);
        if (!hit) {
            p += rest;
            break;
        }
        blocked = true;
        const float length = glm::length(rest);
        const float go = std::max(hit->distance - kSkin, 0.0f);
        p += rest * (go / length);
        rest *= 1.0f - go / length;
        // Walls turn it sideways; what is left runs along them.
        glm::vec3 n(hit->normal.x, 0.0f, hit->normal.z);
        const float across = glm::length(n);
        if (!(across > 1e-4f)) break;
        n /= across;
        rest -= n * std::min(glm::dot(rest, n), 0.0f);
        // Touching it already: a sweep along the face would meet it at once again, so step back
        // off it by the skin, as the simulation's contact would have pushed the body.
        if (go == 0.0f && hit->normal.y < kWalkable) rest += n * kSkin;
    }
    // The ground under its middle: a ray costs a fraction of a capsule's sweep over the ground's
    // triangles, and a person steps down a kerb once past its edge anyway.
    const std::optional<eng::RayHit> ground =
        physics.raycast(around, p, glm::vec3(0.0f, -1.0f, 0.0f), kCentre + lift + kStepDown, filter, true);
    if (!ground || !(ground->normal.y >= kSteepGround)) return std::nullopt;
    p.y += kCentre - ground->distance;
    return Landing{p, ground->point.y, blocked};
}

// Something as high as a kerb's top right ahead: a wall or a step, not a kerb.
bool wall_ahead(const eng::PhysicsWorld& physics, const eng::QueryRegion& around, const eng::QueryFilter& filter,
                glm::vec3 at, glm::vec3 velocity, float dt) {
    const glm::vec3 flat(velocity.x, 0.0f, velocity.z);
    const float speed = glm::length(flat);
    if (!(speed > 0.0f)) return true;
    const glm::vec3 from(at.x, at.y - kCentre + kStepUp + kSkin, at.z);
    return physics.raycast(around, from, flat / speed, kRadius + speed * dt + kSkin, filter, true).has_value();
}

// Just off the ground first; only what that meets (a kerb, a slope, a wall) is tried again
// from a kerb's height up, and that way is taken only when nothing as high as a kerb's top
// stands right ahead, nothing stops it up there either and it lands no higher than a kerb:
// a wall or a step stops it at its face.
std::optional<glm::vec3> stride(const eng::PhysicsWorld& physics, const eng::QueryRegion& around,
                                const eng::QueryFilter& filter, glm::vec3 at, glm::vec3 velocity, float dt) {
    std::optional<Landing> landed = stride_at(physics, around, filter, at, velocity, dt, kGroundClear);
    if (landed && landed->blocked && !wall_ahead(physics, around, filter, at, velocity, dt)) {
        const std::optional<Landing> raised = stride_at(physics, around, filter, at, velocity, dt, kStepUp);
        if (raised && !raised->blocked && raised->contact_y <= at.y - kCentre + kStepUp) landed = raised;
    }
    if (!landed) return std::nullopt;
    const float dy = std::clamp(landed->centre.y - at.y, -kMaxDrop * dt, kMaxClimb * dt);
    return glm::vec3(landed->centre.x, at.y + dy, landed->centre.z);
}

bool pushed(const eng::ExternalForces* forces) { return forces && !forces->empty(); }

void fall_again(eng::Commands& commands, eng::Entity e, const Striding& striding) {
    auto entity = commands.entity(e);
    entity.remove<Striding>().remove<eng::SkipStaticPairs>();
    if (striding.gravity_scale)
        entity.insert(eng::GravityScale{*striding.gravity_scale});
    else
        entity.remove<eng::GravityScale>();
}

}  // namespace

void stride_walkers(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                    eng::Query<eng::Entity, Striding&, const eng::Position&, eng::Mut<eng::LinearVelocity>,
                               const eng::ExternalForces*>
                        striders,
                    eng::Query<eng::Entity, const eng::Position&, const eng::LinearVelocity&, const eng::GravityScale*,
                               const eng::ExternalForces*, eng::With<Pedestrian>, eng::Without<Striding>>
                        others,
                    FreeWalkers free, std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands,
                    eng::Local<StrideScratch> scratch) {
    const float dt = time->delta_secs();
    if (!(dt > 0.0f)) return;
    const eng::PhysicsWorld& pw = *physics;
    eng::QueryFilter& filter = scratch->filter;
    filter.mask = kCastLayers;
    scratch->cells.clear();
    scratch->used = 0;
    const std::uint32_t step = scratch->step++;
    const std::optional<glm::vec3> seen = player ? player::driven_or_body_position(**player, placed) : std::nullopt;

    striders.each([&](eng::Entity e, Striding& striding, const eng::Position& at, eng::Mut<eng::LinearVelocity> v,
                      const eng::ExternalForces* forces) {
        // Knocked over, taken over by another module, lifted, thrown or pushed by a force:
        // the body is the simulation's again.
        const bool nudged = !(std::abs(v->value.y - striding.commanded.y) <= kNudged);
        if (!free.contains(e) || nudged || pushed(forces) || !loose(pw, e)) {
            fall_again(commands, e, striding);
            return;
        }
        if (v->value == glm::vec3(0.0f) && striding.commanded == glm::vec3(0.0f)) return;  // standing: let it sleep
        const bool far = seen && !(glm::distance(*seen, at.value) <= kFullRate);
        if (far && striding.swept_ahead > 0) {
            // This step's way was swept with the last: it keeps the velocity found then.
            --striding.swept_ahead;
            if (v->value != striding.commanded) v.write().value = striding.commanded;
            return;
        }
        // Half the far walkers sweep two steps ahead on each step, in turn.
        const bool ahead = far && ((e.index + step) & 1u) == 0;
        const float horizon = ahead ? 2.0f * dt : dt;
        filter.excluded.assign(1, e);
        const std::optional<glm::vec3> next =
            stride(pw, around(pw, *scratch, at.value, v->value, horizon), filter, at.value, v->value, horizon);
        if (!next) {
            fall_again(commands, e, striding);
            return;
        }
        const glm::vec3 velocity = (*next - at.value) / horizon;
        striding.commanded = velocity;
        striding.swept_ahead = ahead ? 1 : 0;
        if (velocity != v->value) v.write().value = velocity;
    });

    others.each([&](eng::Entity e, const eng::Position& at, const eng::LinearVelocity& v, const eng::GravityScale* gs,
                    const eng::ExternalForces* forces) {
        if (!free.contains(e) || pushed(forces) || !(std::abs(v.value.y) < kSettled)) return;
        if (!loose(pw, e)) return;
        filter.excluded.assign(1, e);
        const std::optional<eng::ShapeHit> ground =
            cast(pw, around(pw, *scratch, at.value, glm::vec3(0.0f), dt), filter, at.value,
                 glm::vec3(0.0f, -kNearGround, 0.0f));
        if (!ground || !(ground->normal.y >= kWalkable)) return;
        std::optional<float> scale;
        if (gs) scale = gs->value;
        commands.entity(e).insert(Striding{v.value, scale}, eng::SkipStaticPairs{}, eng::GravityScale{0.0f});
    });
}

}  // namespace npc
