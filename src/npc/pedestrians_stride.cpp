// Striding: a walking pedestrian's body pairs with no static body and floats, and each fixed
// step casts its capsule through the static world to find where it may go. A town holds
// hundreds of meshes round every walker; the broadphase no longer pairs them at all.
// Far from the player a walker in the open lets its body go and walks on two rays a step, cast
// with its neighbours' in one walk of the broadphase; it takes the body back before anything
// could meet it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/physics/fixed_epoch.h"
#include "npc/stride.h"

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
// Farther than this, a bodiless walker's step is found four at a time: a person there is a
// handful of pixels tall, and its way and ground are still cast every tenth of a metre.
constexpr float kQuarterRate = 80.0f;
// m/s of steering off the velocity its casts were made for: a walker steered by more casts
// again at once instead of walking on as found, so a far walker turns and stops when told.
// Less is a few tenths of a millimetre over the steps it was cast for.
constexpr float kSteered = 0.01f;
constexpr float kCell = 4.0f;       // m: the walkers within one cell share what was gathered round it
constexpr float kCellReach = 0.6f;  // m past a cell's sides that a step's queries from inside may reach

// Bodies: nearer the player than kFullRate a walker has one; farther than this it may let it go.
constexpr float kBodilessReach = 36.0f;
constexpr float kForesee = 1.5f;       // s of a moving body's way that count as where it is
constexpr float kMoverNear = 3.0f;     // m round that way that give a walker its body back
constexpr float kMoverClear = 6.0f;    // m round it that must be clear for a walker to let it go
constexpr std::uint8_t kOpenSteps = 16;  // steps in a row meeting nothing before it lets it go
constexpr float kBoxPadding = 0.5f;    // m round a striding body's broadphase box: a third of a second's walk
constexpr float kWayReach = 1.0f;      // m a bodiless step's way ray looks past the step
constexpr float kWallRoom = kRadius + 0.1f;  // a wall nearer the axis than this after a step: the body takes it
constexpr float kAside = 0.25f;        // m between the places tried for a body given back
constexpr float kNeighbourhood = 8.0f;  // m: the rays starting in one such cell are cast together
constexpr float kHalfHeight = kRadius + 0.5f * kSegment;
// m round a neighbourhood that its kept world reaches: its rays, a step or four ahead and down
// to a drop, stay inside, and one leaving it asks the whole world.
constexpr float kKeptReach = 2.0f;
constexpr std::size_t kKeptNeighbourhoods = 256;  // the most kept at once: the least used goes

// Every kept slot there will be, each with its region's room, taken at the first step: walkers
// reaching new cells in play then ask for no memory. A slot holds nothing until first gathered.
void take_kept_room(const eng::PhysicsWorld& physics, NeighbourhoodRays::KeptWorlds& kept) {
    if (!kept.slots.empty()) return;
    kept.slots.resize(kKeptNeighbourhoods);
    kept.keys.assign(kKeptNeighbourhoods, ~std::uint64_t(0));
    kept.uses.assign(kKeptNeighbourhoods, 0);
    const glm::vec3 nowhere(std::numeric_limits<float>::quiet_NaN());
    for (NeighbourhoodRays::Kept& k : kept.slots) eng::gather_kept_region(physics, nowhere, nowhere, {}, true, k.kept);
}
constexpr std::size_t kCrowdRoom = 256;  // walkers the striding's lists first take room for
constexpr float kRayRoom = 0.05f;  // m round a ray's box: past its solid start's probe
constexpr std::uint32_t kKeptCell = 1u << 31;  // a cell's value names a kept world, not this step's
constexpr std::uint32_t kEverything = 0xFFFFFFFFu;

// A cell's key from its coordinates; cells are counted from -2^20 so they pack in 21 bits each.
std::uint64_t cell_key(glm::vec3 cell) {
    const auto bits = [](float c) { return std::uint64_t(std::int64_t(c) + (1 << 20)) & 0x1FFFFFu; };
    return bits(cell.x) << 42 | bits(cell.y) << 21 | bits(cell.z);
}

bool usable_cell(glm::vec3 cell) { return glm::abs(cell.x) < 1e6f && glm::abs(cell.y) < 1e6f && glm::abs(cell.z) < 1e6f; }

// How far a step's queries reach round the capsule's centre: its sweeps along the ground and
// from a kerb's height, and its rays down to a step below and ahead at a kerb's top.
float reach_of(glm::vec3 velocity, float dt) {
    return kRadius + std::hypot(velocity.x, velocity.z) * dt + 4.0f * kSkin + kReachSlack;
}
constexpr float kBelow = kCentre + kStepDown + kReachSlack;
constexpr float kAbove = kStepUp + 0.5f * kSegment + kRadius + kReachSlack;

bool boxes_meet(glm::vec3 lo, glm::vec3 hi, const eng::MovingBody& m) {
    return lo.x <= m.hi.x && lo.y <= m.hi.y && lo.z <= m.hi.z && hi.x >= m.lo.x && hi.y >= m.lo.y && hi.z >= m.lo.z;
}

// What a step's queries are asked among: a region, and when it is a kept one its meshes'
// triangles too, which its rays meet from a short list.
struct Around {
    const eng::QueryRegion& region;
    const eng::KeptRegion* kept = nullptr;
};

std::optional<eng::RayHit> ray(const eng::PhysicsWorld& physics, const Around& around, glm::vec3 origin,
                               glm::vec3 direction, float max_distance, const eng::QueryFilter& filter) {
    if (around.kept) return eng::raycast(physics, *around.kept, origin, direction, max_distance, filter, true);
    return physics.raycast(around.region, origin, direction, max_distance, filter, true);
}

// The fixed world round a walker's step, gathered once for all its queries and shared by the
// walkers standing in the same cell: moving bodies meet the walker in the simulation instead, so
// the casts look past them. A query that still left the box would ask the whole world.
Around around(const eng::PhysicsWorld& physics, StrideScratch& s, glm::vec3 at, glm::vec3 velocity,
                               float dt) {
    const eng::QueryFilter fixed{kCastLayers, {}};
    const float reach = reach_of(velocity, dt);
    const glm::vec3 cell = glm::floor(at / kCell);
    if (!(reach <= kCellReach) || !usable_cell(cell)) {
        physics.gather_region(at - glm::vec3(reach, kBelow, reach), at + glm::vec3(reach, kAbove, reach), fixed, true,
                              s.own);
        return {s.own};
    }
    const std::uint64_t key = cell_key(cell);
    const auto [index, fresh] = s.cells.find_or_add(key, s.used);
    if (!fresh) {
        if (!(index & kKeptCell)) return {s.regions[index]};
        const eng::KeptRegion& kept = s.kept.slots[index & ~kKeptCell].kept;
        return {kept.region, &kept};
    }
    const glm::vec3 lo = cell * kCell - glm::vec3(kCellReach, kBelow, kCellReach),
                    hi = cell * kCell + glm::vec3(kCell + kCellReach, kCell + kAbove, kCell + kCellReach);
    NeighbourhoodRays::KeptWorlds& worlds = s.kept;
    const std::size_t none = worlds.slots.size();
    std::size_t slot = worlds.find(key);
    if (slot == none) {
        slot = worlds.least_used();
        // Every kept one serves this step already: none is given up for another.
        if (worlds.uses[slot] == s.step) slot = none;
        else worlds.keys[slot] = ~std::uint64_t(0);
    }
    const bool clear = stride_shortcuts().keep_fixed_world && slot != none &&
                       std::none_of(s.movers.begin(), s.movers.end(), [&](const eng::MovingBody& m) { return boxes_meet(lo, hi, m); });
    if (!clear) {
        // Something moving is near: gathered for this step alone, as it stands now.
        if (s.used == s.regions.size()) s.regions.emplace_back();
        physics.gather_region(lo, hi, fixed, true, s.regions[s.used++]);
        return {s.regions[index]};
    }
    // Nothing moving near: the static world alone is here, kept while it holds.
    const std::uint64_t epoch = eng::fixed_epoch(physics);
    NeighbourhoodRays::Kept* kept = &worlds.slots[slot];
    // Static bodies changed elsewhere leave it as it is.
    if (worlds.keys[slot] == key && kept->epoch != epoch && eng::kept_region_holds(physics, kept->epoch, kept->kept))
        kept->epoch = epoch;
    if (worlds.keys[slot] != key || kept->epoch != epoch) {
        worlds.keys[slot] = key;
        kept->epoch = epoch;
        eng::gather_kept_region(physics, lo, hi, fixed, true, kept->kept);
    }
    worlds.uses[slot] = s.step;
    const std::uint32_t place = std::uint32_t(slot);
    s.cells.slots[s.cells.last].value = place | kKeptCell;
    return {kept->kept.region, &kept->kept};
}

std::optional<eng::ShapeHit> cast(const eng::PhysicsWorld& physics, const Around& around,
                                  const eng::QueryFilter& filter, glm::vec3 at, glm::vec3 motion) {
    if (around.kept) return eng::shape_cast(physics, *around.kept, capsule(), eng::Transform::from_translation(at), motion, filter);
    return physics.shape_cast(around.region, capsule(), eng::Transform::from_translation(at), motion, filter);
}

// A dynamic body: what the striding keeps, and what cars and the rest push.
bool loose(const eng::PhysicsWorld& physics, eng::BodyId body) {
    return body.valid() && physics.mass_properties(body).inverse_mass > 0.0f;
}
bool loose(const eng::PhysicsWorld& physics, eng::Entity e) { return loose(physics, physics.find(e)); }

// Where one step of `velocity` takes the capsule centred at `at`, raised by `lift`: along
// the ground sliding round what it meets, then down onto the ground. None when no ground
// lies within a step down; the ground's height too, to tell a kerb from a step.
struct Landing {
    glm::vec3 centre{0.0f};
    float contact_y = 0.0f;
    bool blocked = false;  // the sweep met something on the way
    bool walled = false;   // a wall among what it met
};

std::optional<Landing> stride_at(const eng::PhysicsWorld& physics, const Around& around,
                                 const eng::QueryFilter& filter, glm::vec3 at, glm::vec3 velocity, float dt,
                                 float lift) {
    glm::vec3 rest(velocity.x * dt, 0.0f, velocity.z * dt);
    glm::vec3 p = at + glm::vec3(0.0f, lift, 0.0f);
    bool blocked = false, walled = false;
    for (int slide = 0; slide < 2 && glm::dot(rest, rest) > 0.0f; ++slide) {
        const std::optional<eng::ShapeHit> hit = cast(physics, around, filter, p, rest);
        if (!hit) {
            p += rest;
            break;
        }
        blocked = true;
        walled = walled || hit->normal.y < kWalkable;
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
        ray(physics, around, p, glm::vec3(0.0f, -1.0f, 0.0f), kCentre + lift + kStepDown, filter);
    if (!ground || !(ground->normal.y >= kSteepGround)) return std::nullopt;
    p.y += kCentre - ground->distance;
    return Landing{p, ground->point.y, blocked, walled};
}

// Something as high as a kerb's top right ahead: a wall or a step, not a kerb.
bool wall_ahead(const eng::PhysicsWorld& physics, const Around& around, const eng::QueryFilter& filter,
                glm::vec3 at, glm::vec3 velocity, float dt) {
    const glm::vec3 flat(velocity.x, 0.0f, velocity.z);
    const float speed = glm::length(flat);
    if (!(speed > 0.0f)) return true;
    const glm::vec3 from(at.x, at.y - kCentre + kStepUp + kSkin, at.z);
    return ray(physics, around, from, flat / speed, kRadius + speed * dt + kSkin, filter).has_value();
}

// Just off the ground first; only what that meets (a kerb, a slope, a wall) is tried again
// from a kerb's height up, and that way is taken only when nothing as high as a kerb's top
// stands right ahead, nothing stops it up there either and it lands no higher than a kerb:
// a wall or a step stops it at its face. `met` tells whether the way along the ground met a wall.
std::optional<glm::vec3> stride(const eng::PhysicsWorld& physics, const Around& around,
                                const eng::QueryFilter& filter, glm::vec3 at, glm::vec3 velocity, float dt,
                                bool& met) {
    std::optional<Landing> landed = stride_at(physics, around, filter, at, velocity, dt, kGroundClear);
    met = landed && landed->walled;
    if (landed && landed->blocked && !wall_ahead(physics, around, filter, at, velocity, dt)) {
        const std::optional<Landing> raised = stride_at(physics, around, filter, at, velocity, dt, kStepUp);
        if (raised && !raised->blocked && raised->contact_y <= at.y - kCentre + kStepUp) landed = raised;
    }
    if (!landed) return std::nullopt;
    const float dy = std::clamp(landed->centre.y - at.y, -kMaxDrop * dt, kMaxClimb * dt);
    return glm::vec3(landed->centre.x, at.y + dy, landed->centre.z);
}

bool pushed(const eng::ExternalForces* forces) { return forces && !forces->empty(); }

void fall_again(eng::Commands& commands, eng::PhysicsWorld& physics, eng::Entity e, const Striding& striding) {
    physics.set_box_padding(physics.find(e), 0.0f);
    auto entity = commands.entity(e);
    entity.remove<Striding>().remove<eng::SkipStaticPairs>();
    if (striding.gravity_scale)
        entity.insert(eng::GravityScale{*striding.gravity_scale});
    else
        entity.remove<eng::GravityScale>();
}

// Each moving body's box grown over the next moments of its way, once a step for every walker
// asking after it.
void sweep_ahead(std::vector<eng::MovingBody>& movers) {
    for (eng::MovingBody& m : movers) {
        const glm::vec3 ahead = m.velocity * kForesee;
        m.lo = glm::min(m.lo, m.lo + ahead);
        m.hi = glm::max(m.hi, m.hi + ahead);
    }
}

// Whether anything moving by itself comes within `reach` of a walker centred at `at`, or will
// within the next moments of its way: `movers` swept ahead.
bool mover_near(const std::vector<eng::MovingBody>& movers, eng::Entity self, glm::vec3 at, float reach) {
    const glm::vec3 grow(reach + kRadius, reach + kHalfHeight, reach + kRadius);
    for (const eng::MovingBody& m : movers) {
        if (m.owner == self) continue;
        const glm::vec3 lo = m.lo - grow, hi = m.hi + grow;
        if (at.x >= lo.x && at.y >= lo.y && at.z >= lo.z && at.x <= hi.x && at.y <= hi.y && at.z <= hi.z) return true;
    }
    return false;
}

// Whether a capsule centred at `centre` would stand in anything: anything at all that its body,
// just off the ground, would meet, but of what nothing pushes (the ground, a kerb, a slope) only
// what reaches above a kerb's height.
bool room_for_body(const eng::PhysicsWorld& physics, StrideScratch& s, glm::vec3 centre) {
    const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
    physics.overlap_capsule(kRadius, kSegment, centre + glm::vec3(0.0f, kGroundClear, 0.0f), upright, s.everything,
                            s.overlaps);
    bool fixed_only = true;
    for (const eng::OverlapHit& hit : s.overlaps) fixed_only = fixed_only && !loose(physics, hit.body);
    if (!fixed_only) return false;
    if (s.overlaps.empty()) return true;
    const float shorter = kSegment - kStepUp;
    physics.overlap_capsule(kRadius, shorter, centre + glm::vec3(0.0f, 0.5f * kStepUp + kGroundClear, 0.0f), upright,
                            s.everything, s.overlaps);
    return s.overlaps.empty();
}

// Gives a bodiless walker its body back where its capsule meets nothing: where it stands or, when
// something is there, a little aside on ground it can stand on, the way there open. The body is
// put there, and Position follows it after the step as for any body, so a move written from
// outside in the meantime still wins. None when no such place is near: it stays bodiless and
// tries again next step.
std::optional<glm::vec3> take_body_back(eng::PhysicsWorld& physics, StrideScratch& s, eng::Entity e, glm::vec3 here,
                                        Striding& striding) {
    s.everything.mask = kEverything;
    s.everything.excluded.assign(1, e);
    s.filter.excluded.assign(1, e);
    constexpr int kTurns = 8;
    constexpr int kTries = 1 + 3 * kTurns;  // where it stands, then a ring at each of three distances
    for (int k = 0; k < kTries; ++k) {
        glm::vec3 centre = here;
        if (k > 0) {
            const float turn = float((k - 1) % kTurns) * (2.0f * std::numbers::pi_v<float> / float(kTurns));
            const float aside = kAside * float(1 << ((k - 1) / kTurns));
            const glm::vec3 offset(std::cos(turn) * aside, 0.0f, std::sin(turn) * aside);
            const glm::vec3 knee = here + glm::vec3(0.0f, kStepUp + kSkin - kCentre, 0.0f);
            if (physics.raycast(knee, offset, aside + kRadius, s.filter, false)) continue;
            // Ground of the fixed world, as its own casts would find it, no higher than a kerb.
            s.rays.batch.assign(1, eng::Ray{here + offset + glm::vec3(0.0f, kStepUp, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f),
                                            kStepUp + kCentre + kStepDown});
            physics.raycast_batch(s.rays.batch, s.filter, true, s.rays.batch_hits, true);
            const std::optional<eng::RayHit>& ground = s.rays.batch_hits[0];
            if (!ground || !(ground->normal.y >= kWalkable) || ground->point.y > here.y - kCentre + kStepUp) continue;
            centre = glm::vec3(here.x + offset.x, ground->point.y + kCentre, here.z + offset.z);
        }
        if (!room_for_body(physics, s, centre)) continue;
        const eng::BodyId id = physics.find(e);
        physics.set_position(id, centre);
        physics.set_disabled(id, false);
        striding.bodiless = false;
        striding.open_steps = 0;
        striding.swept_ahead = 0;
        return centre;
    }
    return std::nullopt;
}

// Something else takes the walker over (a ragdoll, a force, another module): the simulation needs
// its body now, so it comes back where it stands when no clear place is near.
void hand_body_back(eng::PhysicsWorld& physics, StrideScratch& s, eng::Entity e, glm::vec3 here, Striding& striding) {
    if (take_body_back(physics, s, e, here, striding)) return;
    physics.set_disabled(physics.find(e), false);
    striding.bodiless = false;
    striding.open_steps = 0;
    striding.swept_ahead = 0;
}

// Whether the walking set a velocity other than the one the last casts were made for.
bool steered(const Striding& striding, glm::vec3 velocity) {
    return !(glm::length(glm::vec2(velocity.x - striding.commanded.x, velocity.z - striding.commanded.z)) <= kSteered);
}

// Steps a bodiless walker `away` from the player casts for at once, from this step: two or four
// at a time, each walker in its own turn among the steps.
std::uint32_t steps_at_once(float away, std::uint32_t index, std::uint32_t step) {
    const std::uint32_t rate = away > kQuarterRate ? 4u : 2u;
    return rate - (index + step) % rate;
}

void let_body_go(eng::PhysicsWorld& physics, eng::Entity e, Striding& striding) {
    physics.set_disabled(physics.find(e), true);
    striding.bodiless = true;
    striding.swept_ahead = 0;
}

}  // namespace

void CellIndex::clear() {
    count = 0;
    if (++stamp != 0) return;
    // Once in four billion steps the stamps come round: every slot is emptied for real.
    for (Slot& slot : slots) slot.stamp = 0;
    stamp = 1;
}

std::pair<std::uint32_t, bool> CellIndex::find_or_add(std::uint64_t key, std::uint32_t value) {
    if (2 * (count + 1) > slots.size()) {
        // Grown to keep it at most half full; the cells kept so far go into the new slots.
        std::vector<Slot> old = std::move(slots);
        slots.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
        count = 0;
        for (const Slot& slot : old)
            if (slot.stamp == stamp) find_or_add(slot.key, slot.value);
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots[i];
        last = i;
        if (slot.stamp != stamp) {
            slot = Slot{key, value, stamp};
            ++count;
            return {value, true};
        }
        if (slot.key == key) return {slot.value, false};
    }
}

std::size_t NeighbourhoodRays::KeptWorlds::find(std::uint64_t key) const {
    return std::size_t(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

std::size_t NeighbourhoodRays::KeptWorlds::least_used() const {
    return std::size_t(std::min_element(uses.begin(), uses.end()) - uses.begin());
}

StrideShortcuts& stride_shortcuts() {
    static StrideShortcuts shortcuts;
    return shortcuts;
}

namespace {

// A ray's box, as far as its solid start's probe reaches and a little past.
std::pair<glm::vec3, glm::vec3> ray_box(const eng::Ray& ray) {
    const float reach = std::isfinite(ray.max_distance) ? std::clamp(ray.max_distance, 0.0f, 1e6f) : 0.0f;
    const float length = glm::length(ray.direction);
    const glm::vec3 end = length > 0.0f ? ray.origin + ray.direction * (reach / length) : ray.origin;
    const glm::vec3 grow(kRayRoom);
    return {glm::min(ray.origin, end) - grow, glm::max(ray.origin, end) + grow};
}

}  // namespace

void cast_by_neighbourhood(const eng::PhysicsWorld& physics, const eng::QueryFilter& filter,
                           std::span<const eng::MovingBody> movers, NeighbourhoodRays& r) {
    take_kept_room(physics, r.kept);
    // The lists by ray take room for twice the most rays yet, all at once.
    if (const std::size_t n = r.rays.size(); r.order.capacity() < n) {
        const std::size_t room = std::max<std::size_t>(2 * n, 256);
        r.hits.reserve(room);
        r.order.reserve(room);
        r.batch.reserve(room);
        r.batch_hits.reserve(room);
        r.fresh.reserve(room);
    }
    if (r.near.capacity() < movers.size()) r.near.reserve(2 * movers.size());
    r.hits.assign(r.rays.size(), std::nullopt);
    r.order.clear();
    const std::uint32_t cast = ++r.casts;
    for (std::uint32_t i = 0; i < r.rays.size(); ++i) {
        const glm::vec3 cell = glm::floor(r.rays[i].origin / kNeighbourhood);
        // Rays from nowhere sensible go together: each is refused on its own.
        r.order.emplace_back(usable_cell(cell) ? cell_key(cell) : ~std::uint64_t(0), i);
    }
    std::sort(r.order.begin(), r.order.end());
    // A neighbourhood's world is kept for the filter that leaves nobody out; rays from nowhere
    // are each refused on their own.
    const bool keeping = r.keep && filter.excluded.empty();
    const std::uint64_t epoch = eng::fixed_epoch(physics);
    const auto cast_fresh = [&](std::span<const std::uint32_t> which) {
        r.batch.clear();
        for (const std::uint32_t i : which) r.batch.push_back(r.rays[i]);
        physics.raycast_batch(r.batch, filter, true, r.batch_hits, true);
        for (std::size_t k = 0; k < which.size(); ++k) r.hits[which[k]] = r.batch_hits[k];
    };
    for (std::size_t first = 0; first < r.order.size();) {
        const std::uint64_t key = r.order[first].first;
        std::size_t end = first;
        r.fresh.clear();
        while (end < r.order.size() && r.order[end].first == key) r.fresh.push_back(r.order[end++].second);
        first = end;
        if (!keeping || key == ~std::uint64_t(0)) {
            cast_fresh(r.fresh);
            continue;
        }
        const glm::vec3 cell = glm::floor(r.rays[r.fresh.front()].origin / kNeighbourhood);
        const glm::vec3 lo = cell * kNeighbourhood - glm::vec3(kKeptReach), hi = lo + glm::vec3(kNeighbourhood + 2.0f * kKeptReach);
        r.near.clear();
        for (const eng::MovingBody& m : movers)
            if (boxes_meet(lo, hi, m)) r.near.push_back(&m);
        NeighbourhoodRays::KeptWorlds& worlds = r.kept;
        std::size_t slot = worlds.find(key);
        NeighbourhoodRays::Kept* kept = slot < worlds.slots.size() ? &worlds.slots[slot] : nullptr;
        // Static bodies changed elsewhere leave it as it is.
        if (kept && kept->epoch != epoch && kept->mask == filter.mask &&
            eng::kept_region_holds(physics, kept->epoch, kept->kept))
            kept->epoch = epoch;
        if (!kept || kept->epoch != epoch || kept->mask != filter.mask) {
            // Gathered only with nothing moving in it: what it keeps is then all static, and
            // stays put until the count changes.
            if (!r.near.empty()) {
                cast_fresh(r.fresh);
                continue;
            }
            if (!kept) {
                slot = worlds.least_used();
                kept = &worlds.slots[slot];
            }
            worlds.keys[slot] = key;
            kept->epoch = epoch;
            kept->mask = filter.mask;
            eng::gather_kept_region(physics, lo, hi, filter, true, kept->kept);
            ++r.gathered;
        }
        worlds.uses[slot] = cast;
        // Rays that something moving comes near are cast afresh: the kept world lacks it.
        std::size_t left = 0;
        for (const std::uint32_t i : r.fresh) {
            const auto [ray_lo, ray_hi] = ray_box(r.rays[i]);
            if (std::any_of(r.near.begin(), r.near.end(), [&](const eng::MovingBody* m) { return boxes_meet(ray_lo, ray_hi, *m); })) {
                r.fresh[left++] = i;
                continue;
            }
            const eng::Ray& ray = r.rays[i];
            r.hits[i] = eng::raycast(physics, kept->kept, ray.origin, ray.direction, ray.max_distance, filter, true);
            ++r.kept_rays;
        }
        r.fresh.resize(left);
        if (!r.fresh.empty()) cast_fresh(r.fresh);
    }
}

void stride_walkers(eng::Res<eng::Time> time, eng::ResMut<eng::PhysicsWorld> physics,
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
    eng::PhysicsWorld& pw = *physics;
    StrideScratch& s = *scratch;
    take_kept_room(pw, s.kept);
    eng::QueryFilter& filter = s.filter;
    filter.mask = kCastLayers;
    s.cells.clear();
    s.used = 0;
    const std::uint32_t step = s.step++;
    const std::optional<glm::vec3> seen = player ? player::driven_or_body_position(**player, placed) : std::nullopt;
    pw.moving_bodies(s.movers);
    sweep_ahead(s.movers);
    s.rays.rays.clear();
    s.pending.clear();
    // Room for a crowd of walkers, or twice the walkers there are once they outgrow it: a crowd
    // stepping out a few at a time then finds its lists long enough.
    if (const std::size_t walkers = striders.count(); s.pending.capacity() < walkers) {
        const std::size_t room = std::max<std::size_t>(2 * walkers, kCrowdRoom);
        s.pending.reserve(room);
        s.rays.rays.reserve(2 * room);
    }
    const auto far_off = [&](glm::vec3 at) { return seen && !(glm::distance(*seen, at) <= kFullRate); };

    // A step of a walker with its body, by casts of its capsule.
    const auto stride_bodied = [&](eng::Entity e, Striding& striding, glm::vec3 at, eng::Mut<eng::LinearVelocity>& v) {
        if (const eng::BodyId id = pw.find(e); pw.box_padding(id) != kBoxPadding) pw.set_box_padding(id, kBoxPadding);
        const bool far = far_off(at);
        if (striding.swept_ahead > 0 && steered(striding, v->value)) striding.swept_ahead = 0;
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
        bool met = false;
        const std::optional<glm::vec3> next =
            stride(pw, around(pw, s, at, v->value, horizon), filter, at, v->value, horizon, met);
        if (!next) {
            fall_again(commands, pw, e, striding);
            return;
        }
        striding.open_steps = met ? 0 : std::uint8_t(std::min(striding.open_steps + 1, 255));
        const glm::vec3 velocity = (*next - at) / horizon;
        striding.commanded = velocity;
        striding.swept_ahead = ahead ? 1 : 0;
        if (velocity != v->value) v.write().value = velocity;
    };

    striders.each([&](eng::Entity e, Striding& striding, const eng::Position& placed_at, eng::Mut<eng::LinearVelocity> v,
                      const eng::ExternalForces* forces) {
        glm::vec3 at = placed_at.value;
        if (!pw.contains(striding.body)) striding.body = pw.find(e);
        const eng::BodyId id = striding.body;
        // Given back by something else: it strides with it again.
        if (striding.bodiless && !pw.is_disabled(id)) striding.bodiless = false;
        // Knocked over, taken over by another module, lifted, thrown or pushed by a force:
        // the body is the simulation's again.
        const bool nudged = !(std::abs(v->value.y - striding.commanded.y) <= kNudged);
        if (!free.contains(e) || nudged || pushed(forces) || !loose(pw, id)) {
            if (striding.bodiless) hand_body_back(pw, s, e, at, striding);
            fall_again(commands, pw, e, striding);
            return;
        }
        // No player, no one far from it: everyone keeps a body.
        const float away = seen ? glm::distance(*seen, at) : 0.0f;
        if (striding.bodiless) {
            if (!(away > kFullRate) || mover_near(s.movers, e, at, kMoverNear))
                if (const std::optional<glm::vec3> back = take_body_back(pw, s, e, at, striding)) at = *back;
        } else if (away > kBodilessReach && striding.open_steps >= kOpenSteps &&
                   !mover_near(s.movers, e, at, kMoverClear)) {
            let_body_go(pw, e, striding);
        }
        if (v->value == glm::vec3(0.0f) && striding.commanded == glm::vec3(0.0f)) return;  // standing: let it sleep
        if (!striding.bodiless) {
            stride_bodied(e, striding, at, v);
            return;
        }
        // Put somewhere else from outside since its last step, or steered: what was cast for it
        // no longer holds.
        if (at != striding.put || steered(striding, v->value)) striding.swept_ahead = 0;
        if (striding.swept_ahead > 0) {
            // This step's way and ground were cast with the last: it walks on as found then.
            --striding.swept_ahead;
            if (v->value != striding.commanded) v.write().value = striding.commanded;
            striding.put = at + striding.commanded * dt;
            pw.set_position(id, striding.put);
            return;
        }
        // Bodiless: the way ahead at a kerb's height and the ground where the step ends, cast
        // after everyone's are known, a neighbourhood at a time. Far off as it is, it casts for
        // the steps up to its next turn, two or four steps apart as it is farther off.
        const float horizon = float(steps_at_once(away, e.index, step)) * dt;
        const glm::vec3 motion(v->value.x * horizon, 0.0f, v->value.z * horizon);
        const float length = glm::length(motion);
        if (!(length > 0.0f)) {
            striding.commanded = glm::vec3(0.0f);
            v.write().value = glm::vec3(0.0f);
            return;
        }
        const glm::vec3 knee = at + glm::vec3(0.0f, kStepUp + kSkin - kCentre, 0.0f);
        s.pending.push_back(
            StrideScratch::Pending{e, &striding, at, v, motion, horizon, std::uint32_t(s.rays.rays.size())});
        s.rays.rays.push_back(eng::Ray{knee, motion / length, kWayReach + length});
        s.rays.rays.push_back(eng::Ray{at + motion, glm::vec3(0.0f, -1.0f, 0.0f), kCentre + kStepDown});
    });

    if (!s.pending.empty()) {
        // Bodies are out of the world: nobody's own is met, and the filter leaves nobody out.
        filter.excluded.clear();
        s.rays.keep = stride_shortcuts().keep_fixed_world;
        cast_by_neighbourhood(pw, filter, s.movers, s.rays);
        for (StrideScratch::Pending& p : s.pending) {
            const std::optional<eng::RayHit>& way = s.rays.hits[p.ray];
            const std::optional<eng::RayHit>& ground = s.rays.hits[p.ray + 1];
            const glm::vec3 at = p.at;
            const float length = glm::length(p.motion);
            bool open = true;
            if (way) {
                // How near the face met the step would take its axis.
                const glm::vec3 n(way->normal.x, 0.0f, way->normal.z);
                const float across = glm::length(n);
                const float facing = across > 1e-4f ? std::max(-glm::dot(p.motion / length, n / across), 0.0f) : 1.0f;
                open = (way->distance - length) * facing >= kWallRoom && way->distance > 0.0f;
            }
            const float feet = at.y - kCentre;
            open = open && ground && ground->normal.y >= kSteepGround && ground->point.y - feet <= kStepUp;
            if (!open) {
                // A wall ahead, a drop, or ground it cannot stand on: its body's casts take the step.
                if (const std::optional<glm::vec3> back = take_body_back(pw, s, p.entity, at, *p.striding)) {
                    stride_bodied(p.entity, *p.striding, *back, p.v);
                } else {
                    p.striding->commanded = glm::vec3(0.0f);
                    p.v.write().value = glm::vec3(0.0f);
                }
                continue;
            }
            const float dy = std::clamp(ground->point.y + kCentre - at.y, -kMaxDrop * p.horizon, kMaxClimb * p.horizon);
            const glm::vec3 next(at.x + p.motion.x, at.y + dy, at.z + p.motion.z);
            const glm::vec3 velocity = (next - at) / p.horizon;
            p.striding->commanded = velocity;
            p.striding->swept_ahead = std::uint8_t(std::lround(p.horizon / dt) - 1);
            if (velocity != p.v->value) p.v.write().value = velocity;
            // The body is moved, not Position: Position follows it after the step, as for every
            // body, and a teleport or a push written from outside meanwhile is not overwritten.
            p.striding->put = at + velocity * dt;
            pw.set_position(pw.find(p.entity), p.striding->put);
        }
    }

    others.each([&](eng::Entity e, const eng::Position& at, const eng::LinearVelocity& v, const eng::GravityScale* gs,
                    const eng::ExternalForces* forces) {
        if (!free.contains(e) || pushed(forces) || !(std::abs(v.value.y) < kSettled)) return;
        if (!loose(pw, e)) return;
        filter.excluded.assign(1, e);
        const std::optional<eng::ShapeHit> ground =
            cast(pw, around(pw, s, at.value, glm::vec3(0.0f), dt), filter, at.value,
                 glm::vec3(0.0f, -kNearGround, 0.0f));
        if (!ground || !(ground->normal.y >= kWalkable)) return;
        std::optional<float> scale;
        if (gs) scale = gs->value;
        commands.entity(e).insert(Striding{v.value, scale}, eng::SkipStaticPairs{}, eng::GravityScale{0.0f});
    });
}

void give_bodies_in_blasts(eng::MessageReader<common::Explosion> blasts, eng::ResMut<eng::PhysicsWorld> physics,
                           eng::Query<eng::Entity, eng::Mut<Striding>, const eng::Position&> striders,
                           eng::Local<StrideScratch> scratch) {
    if (blasts.is_empty()) return;
    StrideScratch& s = *scratch;
    s.filter.mask = kCastLayers;
    for (const common::Explosion& blast : blasts.read()) {
        // As far as the blast's sphere could touch the capsule.
        const float reach = (std::isfinite(blast.radius) ? std::max(blast.radius, 0.0f) : 0.0f) + kHalfHeight;
        striders.each([&](eng::Entity e, eng::Mut<Striding> striding, const eng::Position& at) {
            if (!striding->bodiless || !(glm::distance(at.value, blast.at) <= reach)) return;
            hand_body_back(*physics, s, e, at.value, striding.write());
        });
    }
}

}  // namespace npc
