// Walking: each pedestrian heads for its target and picks another now and then, steps out of
// the way of cars, runs from the player's, feels its way round what a short ray finds, keeps
// a little room from other people and hops up kerbs (striding walkers step up them).
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "halloween_flag/halloween_flag.h"
#include "noise/noise.h"
#include "npc/helpers.h"
#include "npc/pedestrians.h"
#include "worldgen/geometry.h"
#include "worldgen/queries.h"

namespace npc {
namespace {

using Person = WalkScratch::Person;
using Car = WalkScratch::Car;

constexpr float kCarMoving = 3.0f;  // m/s; slower traffic waits
constexpr float kArrived = 1.5f;
constexpr float kWalk = 1.7f;
constexpr float kWalkOnRoad = 2.6f;  // hurrying across the carriageway
constexpr float kRun = 5.5f;
constexpr float kRainHurry = 1.45f;
constexpr std::uint32_t kRainSalt = 0x0b1077a5;
constexpr float kProbePeriod = 0.25f;
constexpr float kProbeReach = 2.0f;
constexpr float kProbeSlack = 0.05f;  // m round a probe's rays that its gathered region reaches
constexpr std::uint32_t kProbeLayers = 0x13;  // ground, buildings and people
constexpr std::uint32_t kKerbLayers = 0x11;   // ground and people
constexpr float kSteep = 0.6f;                // a surface this upright blocks the way
constexpr std::array<float, 8> kDetourAngles{0.6f, -0.6f, 1.2f, -1.2f, 1.9f, -1.9f, 2.6f, -2.6f};
constexpr float kPersonalSpace = 1.1f;
constexpr float kSpaceCheck = kPersonalSpace + 0.1f;
constexpr float kAcceleration = 20.0f;
constexpr float kCapsuleCentre = 0.83f;

float cross2(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// The unit perpendicular to unit `d` on the side of its line where `rel` points.
glm::vec2 side_away(glm::vec2 d, glm::vec2 rel) {
    const glm::vec2 left(-d.y, d.x);
    return cross2(d, rel) >= 0.0f ? left : -left;
}

// Turned about +Y, right-handed, as a ground-plane (x, z) vector.
glm::vec2 turned(glm::vec2 w, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {w.x * c + w.y * s, -w.x * s + w.y * c};
}

struct PlayerCar {
    glm::vec3 position{0.0f};
    float speed = 0.0f;
    glm::vec2 heading{0.0f};  // the ground part of the velocity over its full length
};

struct Frame {
    const worldgen::IslandLayout& layout;
    const eng::PhysicsWorld& physics;
    WalkScratch& scratch;
    SplitMix64& rng;
    NpcDirector& director;
    std::optional<PlayerCar> car;
    float dt = 0.0f;
    float rain = 0.0f;
};

// The one filter every ray of the frame shares, set to leave out the walker itself.
void exclude_only(eng::QueryFilter& filter, eng::Entity e) {
    if (filter.excluded.size() == 1)
        filter.excluded[0] = e;
    else
        filter.excluded.assign(1, e);
}

// What a probe's rays from `from` can reach, gathered once for all of them: each ray then looks
// only among it and answers what it would alone, instead of walking the whole broadphase twice
// (its start, then its way).
void gather_probe(const Frame& fr, glm::vec3 from) {
    fr.scratch.rays.mask = kProbeLayers;
    const glm::vec3 reach(kProbeReach + kProbeSlack, kProbeSlack, kProbeReach + kProbeSlack);
    fr.physics.gather_region(from - reach, from + reach, fr.scratch.rays, false, fr.scratch.probe);
}

bool blocked(const Frame& fr, glm::vec3 from, glm::vec2 w) {
    if (w == glm::vec2(0.0f)) return false;
    const std::optional<eng::RayHit> hit =
        fr.physics.raycast(fr.scratch.probe, from, glm::vec3(w.x, 0.0f, w.y), kProbeReach, fr.scratch.rays, true);
    return hit && hit->normal.y <= kSteep;
}

// One ray on its own, among only what lies along it: most probes cast one, and only a walker
// that meets something casts the detour's turns, among what was gathered round it.
bool blocked_alone(const Frame& fr, glm::vec3 from, glm::vec2 w) {
    if (w == glm::vec2(0.0f)) return false;
    fr.scratch.rays.mask = kProbeLayers;
    fr.scratch.probe_ray = eng::Ray{from, glm::vec3(w.x, 0.0f, w.y), kProbeReach};
    fr.physics.raycast_batch(std::span(&fr.scratch.probe_ray, 1), fr.scratch.rays, true, fr.scratch.probe_hits);
    const std::optional<eng::RayHit>& hit = fr.scratch.probe_hits[0];
    return hit && hit->normal.y <= kSteep;
}

// Step C: the first car coming at it within reach sends it sideways.
void dodge_moving_cars(const Frame& fr, glm::vec2 p, Pedestrian& ped, PedNav& nav) {
    for (const Car& c : fr.scratch.moving) {
        const glm::vec2 rel = p - flat(c.position);
        const float dist = glm::length(rel);
        if (!(dist < 13.0f) || dist <= 0.0f) continue;
        const glm::vec2 d = unit2(flat(c.motion));
        if (glm::dot(d, rel / dist) > 0.6f && std::abs(cross2(d, rel)) < 3.0f) {
            ped.dodge_timer = 1.2f;
            ped.target = p + 5.0f * side_away(d, rel);
            nav.chat_timer = 0.0f;
            return;
        }
    }
}

// Step D: not in front of a car that is waiting to go.
void clear_waiting_cars(const Frame& fr, glm::vec2 p, Pedestrian& ped, PedNav& nav) {
    for (const Car& c : fr.scratch.waiting) {
        const glm::vec2 f = flat(c.motion);
        const glm::vec2 rel = p - flat(c.position);
        const float a = glm::dot(rel, f);
        if (a >= 1.0f && a < 9.0f && std::abs(cross2(rel, f)) < 2.4f) {
            ped.dodge_timer = 1.4f;
            ped.target = p + 4.5f * side_away(f, rel) + f;
            nav.chat_timer = 0.0f;
            return;
        }
    }
}

// Step E: the player's car coming on fast scatters everybody in front of it.
void flee_player_car(const Frame& fr, eng::Entity e, glm::vec3 p3, Pedestrian& ped, eng::MessageWriter<Say>& says) {
    if (!fr.car) return;
    const PlayerCar& car = *fr.car;
    const glm::vec2 rel = flat(p3) - flat(car.position);
    if (!(glm::distance(p3, car.position) < 16.0f) || !(car.speed > 7.0f)) return;
    if (!(glm::dot(unit2(rel), car.heading) > 0.3f)) return;
    if (ped.dodge_timer <= 0.0f && ped.remark_cooldown <= 0.0f) shout_at_car(e, ped, says);
    ped.dodge_timer = 2.0f;
    ped.target = flat(p3) + 20.0f * side_away(unit2(car.heading), rel);
}

// The ground's kind where it stands, read from the layout again only in another cell.
worldgen::GroundKind ground_kind_here(const Frame& fr, glm::vec2 p, PedNav& nav) {
    const std::size_t cell = worldgen::cell_index(fr.layout, p.x, p.y);
    if (cell != nav.ground_cell || nav.ground_epoch != fr.scratch.layout_epoch) {
        nav.ground_cell = cell;
        nav.ground_epoch = fr.scratch.layout_epoch;
        nav.ground_kind = worldgen::ground_kind_at(fr.layout, p.x, p.y);
    }
    return nav.ground_kind;
}

float walking_speed(const Frame& fr, eng::Entity e, glm::vec2 p, float t, const Pedestrian& ped, PedNav& nav) {
    float s = 0.0f;
    if (ped.dodge_timer > 0.0f)
        s = kRun;
    else if (t > kArrived && nav.chat_timer <= 0.0f)
        s = ground_kind_here(fr, p, nav) == worldgen::GroundKind::Road ? kWalkOnRoad : kWalk;
    // Some people hurry in the rain, the same ones every time.
    if (s > 0.0f && s < 5.0f && fr.rain > kRaining && entity_hash(e, kRainSalt) % 10 >= 7) s *= kRainHurry;
    return s;
}

// Step K: a ray ahead four times a second; blocked, the first free turn of the list starts a
// detour, and a detour ends soon after the way round is open.
void probe_obstacles(Frame& fr, glm::vec3 p3, glm::vec2 w, Pedestrian& ped, PedNav& nav) {
    nav.probe_timer = kProbePeriod;
    const glm::vec3 from = p3 + glm::vec3(0.0f, 0.2f, 0.0f);
    if (blocked_alone(fr, from, w)) {
        gather_probe(fr, from);
        for (const float angle : kDetourAngles) {
            if (blocked(fr, from, turned(w, angle))) continue;
            nav.detour_angle = angle;
            nav.detour_timer = 1.2f;
            fr.director.detours_found += 1;
            return;
        }
        ped.target = pick_walk_target(fr.layout, fr.rng, flat(p3), 12.0f);
        nav.detour_timer = 0.0f;
        return;
    }
    if (nav.detour_timer > 0.0f && !blocked_alone(fr, from, turned(w, nav.detour_angle * 0.5f)))
        nav.detour_timer = std::min(nav.detour_timer, 0.3f);
}

// Everybody with a place sorted by x, for `spacing` to look along.
void sort_by_x(WalkScratch& s) {
    s.by_x.clear();
    for (std::uint32_t i = 0; i < s.people.size(); ++i) {
        const glm::vec3 at = s.people[i].position;
        // Nobody's push is felt from a place that is not finite.
        if (std::isfinite(at.x) && std::isfinite(at.z)) s.by_x.push_back(i);
    }
    std::sort(s.by_x.begin(), s.by_x.end(),
              [&](std::uint32_t a, std::uint32_t b) { return s.people[a].position.x < s.people[b].position.x; });
}

// Step M: a push away from everybody closer than arm's length, summed in the order of
// `people`, as a walk over all of them would sum it.
glm::vec2 spacing(const Frame& fr, eng::Entity e, glm::vec2 p) {
    glm::vec2 push(0.0f);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return push;
    WalkScratch& s = fr.scratch;
    // A little wider than arm's length, for the rounding of the differences taken below.
    const float reach = kSpaceCheck + 0.1f + std::abs(p.x) * 1e-5f;
    const auto x_of = [&](std::uint32_t i) { return s.people[i].position.x; };
    auto it = std::lower_bound(s.by_x.begin(), s.by_x.end(), p.x - reach,
                               [&](std::uint32_t i, float x) { return x_of(i) < x; });
    s.near.clear();
    for (; it != s.by_x.end() && x_of(*it) <= p.x + reach; ++it) s.near.push_back(*it);
    std::sort(s.near.begin(), s.near.end());
    for (const std::uint32_t i : s.near) {
        const Person& other = s.people[i];
        if (other.entity == e) continue;
        const glm::vec2 rel = p - flat(other.position);
        // Farther along either axis than this, it is farther than arm's length too: the length
        // need not be taken.
        if (!(std::abs(rel.x) <= kSpaceCheck && std::abs(rel.y) <= kSpaceCheck)) continue;
        const float d = glm::length(rel);
        if (d > 0.01f && d < kPersonalSpace) push += rel / d * ((kPersonalSpace - d) * 2.2f);
    }
    return push;
}

// Step O: walking into a kerb it cannot climb, it hops.
void hop_kerb(const Frame& fr, eng::Entity e, glm::vec3 p3, glm::vec2 want, eng::LinearVelocity& v) {
    const float len = glm::length(want);
    if (!(len * len > 0.5f) || !(glm::length(flat(v.value)) < len * 0.5f) || !(std::abs(v.value.y) < 1.0f)) return;
    // A striding walker's steps take it up kerbs themselves.
    if (fr.physics.skips_static_pairs(fr.physics.find(e))) return;
    const glm::vec2 ahead = 0.58f * want / len;
    const glm::vec3 from(p3.x + ahead.x, p3.y - kCapsuleCentre + 0.55f, p3.z + ahead.y);
    eng::QueryFilter& filter = fr.scratch.rays;
    filter.mask = kKerbLayers;
    const std::optional<eng::RayHit> hit = fr.physics.raycast(from, glm::vec3(0, -1, 0), 0.6f, filter, true);
    if (!hit || !(hit->normal.y > 0.7f)) return;
    const float step = 0.55f - hit->distance;
    if (step >= 0.04f && step < 0.5f) v.value.y = std::sqrt((step + 0.06f) * 29.4f);
}

void list_street(WalkScratch& s, const player::PlayerState& player, Walkers& walkers, StreetVehicles& vehicles,
                 PlayerBodies& bodies, std::optional<PlayerCar>& car, std::optional<Person>& body) {
    s.people.clear();
    s.moving.clear();
    s.waiting.clear();
    if (player.body)
        if (const auto found = bodies.get(*player.body))
            body = Person{std::get<0>(*found), std::get<1>(*found).translation()};
    if (body) s.people.push_back(*body);
    walkers.each([&](eng::Entity e, Pedestrian&, characters::Character&, eng::LinearVelocity&,
                     const eng::GlobalTransform& at, PedNav*) { s.people.push_back({e, at.translation()}); });
    vehicles.each([&](eng::Entity e, const eng::GlobalTransform& at, const eng::LinearVelocity& v,
                      const TrafficAi* ai) {
        const glm::vec3 p = at.translation();
        const float speed = glm::length(v.value);
        if (player.vehicle == e) {
            if (speed > 0.0f && std::isfinite(speed)) car = PlayerCar{p, speed, flat(v.value) / speed};
            else car = PlayerCar{p, speed, glm::vec2(0.0f)};
            return;
        }
        if (speed > kCarMoving)
            s.moving.push_back({p, v.value});
        else if (ai) {
            const glm::vec2 f = unit2(flat(at.forward()));
            s.waiting.push_back({p, glm::vec3(f.x, 0.0f, f.y)});
        }
    });
}

}  // namespace

void walk_pedestrians(eng::Res<eng::Time> time, eng::ResMut<NpcDirector> director,
                      eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
                      eng::Res<eng::PhysicsWorld> physics, std::optional<eng::Res<sky::Weather>> weather,
                      std::optional<eng::Res<sky::TimeOfDay>> clock, Walkers walkers, StreetVehicles vehicles,
                      PlayerBodies bodies, eng::MessageWriter<Say> says, eng::Commands commands,
                      eng::Local<WalkScratch> scratch) {
    WalkScratch& s = *scratch;
    NpcDirector& dir = *director;
    const float now = time->elapsed_secs();
    deliver_due_lines(s, now, walkers, says);

    std::optional<PlayerCar> car;
    std::optional<Person> body;
    list_street(s, *player, walkers, vehicles, bodies, car, body);
    sort_by_x(s);
    s.chats.clear();
    if (layout.is_changed()) s.layout_epoch += 1;

    dir.spawn_counter += 1;
    SplitMix64 rng{dir.spawn_counter ^ 0x9e3779b97f4a7c15ull};
    const float rain = weather ? (*weather)->rain : 0.0f;
    Frame fr{*layout, *physics, s, rng, dir, car, time->delta_secs(), rain};
    TalkFrame talk{s, rng, says, dir, now, fr.dt, body, player->vehicle.has_value(), rain,
                   clock ? (*clock)->time : 0.5f, halloween::SEASON_ON.load(std::memory_order_relaxed)};

    walkers.each([&](eng::Entity e, Pedestrian& ped, characters::Character& character, eng::LinearVelocity& v,
                     const eng::GlobalTransform& at, PedNav* nav_or_none) {
        if (!nav_or_none) {
            commands.entity(e).insert(PedNav{});
            return;
        }
        PedNav& nav = *nav_or_none;
        const float dt = fr.dt;
        ped.wander_timer -= dt;
        ped.remark_cooldown -= dt;
        ped.knock_cooldown -= dt;
        ped.dodge_timer = std::max(ped.dodge_timer - dt, 0.0f);
        nav.detour_timer -= dt;
        nav.probe_timer -= dt;
        nav.chat_timer -= dt;

        const glm::vec3 p3 = at.translation();
        const glm::vec2 p = flat(p3);
        if (ped.dodge_timer <= 0.0f) dodge_moving_cars(fr, p, ped, nav);
        if (ped.dodge_timer <= 0.0f) clear_waiting_cars(fr, p, ped, nav);
        flee_player_car(fr, e, p3, ped, says);
        if (ped.wander_timer <= 0.0f && ped.dodge_timer <= 0.0f && nav.chat_timer <= 0.0f) {
            ped.wander_timer = 5.0f + 9.0f * rng.next_unit();
            ped.target = pick_walk_target(fr.layout, rng, ped.home, 0.9f * ped.roam_radius);
        }

        const float t = glm::distance(p, ped.target);
        maybe_start_chat(talk, e, p3, t <= kArrived, ped, nav, character);
        const float speed = walking_speed(fr, e, p, t, ped, nav);
        glm::vec2 w = t > 0.0f && std::isfinite(t) ? (ped.target - p) / t : glm::vec2(0.0f);

        exclude_only(s.rays, e);
        if (speed > 0.0f && nav.probe_timer <= 0.0f) probe_obstacles(fr, p3, w, ped, nav);
        if (nav.detour_timer > 0.0f) w = turned(w, nav.detour_angle);

        const glm::vec2 want = w * speed + spacing(fr, e, p);
        hop_kerb(fr, e, p3, want, v);
        glm::vec2 change = want - flat(v.value);
        const float limit = kAcceleration * dt;
        const float len = glm::length(change);
        if (len > limit) change *= limit / len;
        v.value.x += change.x;
        v.value.z += change.y;

        if (glm::dot(want, want) > 0.1f && nav.chat_timer <= 0.0f) character.target_yaw = std::atan2(-want.x, -want.y);
        maybe_greet_player(talk, e, p3, ped, character);
    });

    apply_chat_requests(s, walkers);
}

glm::vec2 pick_walk_target(const worldgen::IslandLayout& layout, SplitMix64& generator, glm::vec2 centre,
                           float radius) {
    glm::vec2 candidate = centre;
    for (int i = 0; i < 5; ++i) {
        candidate = centre + random_in_disc(generator, radius);
        if (i < 4 && worldgen::ground_kind_at(layout, candidate.x, candidate.y) != worldgen::GroundKind::Road)
            return candidate;
    }
    return candidate;
}

std::uint32_t entity_hash(eng::Entity person, std::uint32_t salt) {
    return mix32(static_cast<std::uint32_t>(person.bits()) ^ salt);
}

}  // namespace npc
