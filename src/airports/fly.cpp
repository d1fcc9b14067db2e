// The scheduled aircraft flown frame by frame: down the glide path, round again when the
// runway is not clear, the roll-out, the taxi to a stand and the passengers there, the
// push-back, the wait at the holding point, the take-off and the climb away; the overflights
// straight across; and the passengers walking between door and terminal.
#include <cmath>
#include <numbers>

#include "airports/airports.h"
#include "airports/pieces.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/log.h"
#include "engine/numeric.h"

namespace airports {
using namespace pieces;

namespace {

constexpr float kStepCap = 0.05f;
constexpr std::uint64_t kFrameMix = 0x9E3779B97F4ADDB4ull;
constexpr float kGoAroundRange = 700.0f;
constexpr float kBusyApproach = 1100.0f;
constexpr float kTaxiSpeed = 9.0f;
constexpr float kLineUpSpeed = 7.0f;
constexpr float kPushSpeed = 2.2f;
constexpr float kExitAlong = 190.0f;
constexpr float kWalk = 1.7f;
constexpr float kWalkAccel = 12.0f;
constexpr float kArrived = 1.2f;
constexpr glm::vec3 kSuitcase{0.35f, 0.05f, 0.0f};

float horizontal(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2{a.x - b.x, a.z - b.z}); }

glm::vec3 forward_of(float yaw) { return {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }

float heading_yaw(glm::vec2 h) { return std::atan2(-h.x, -h.y); }

bool taxiing(AircraftPhase p) { return p >= AircraftPhase::TaxiIn && p <= AircraftPhase::LineUp; }

// Steers toward `w` at `speed` scaled down in a tight turn; true once within 3 m.
bool steer_to(Aircraft& a, glm::vec3& p, glm::vec3 w, float speed, float t) {
    if (horizontal(p, w) < 3.0f) return true;
    const float e = wrap_angle(std::atan2(-(w.x - p.x), -(w.z - p.z)) - a.yaw);
    a.yaw += std::clamp(e, -0.55f * t, 0.55f * t);
    p += forward_of(a.yaw) * (speed * std::max(0.25f, 1.0f - 0.6f * std::abs(e)) * t);
    p.y = w.y;
    return false;
}

// Turns toward `to` by at most `rate` t; the error left.
float turn_toward(Aircraft& a, float to, float rate, float t) {
    const float e = wrap_angle(to - a.yaw);
    a.yaw += std::clamp(e, -rate * t, rate * t);
    return std::abs(wrap_angle(to - a.yaw));
}

void free_stand(Tower& tower, Aircraft& a) {
    if (a.stand && a.runway < tower.stands.size() && *a.stand < tower.stands[a.runway].size())
        tower.stands[a.runway][*a.stand].reset();
    a.stand.reset();
}

float base_volume(AircraftPhase p) {
    switch (p) {
        case AircraftPhase::Approach:
        case AircraftPhase::Rollout: return 0.7f;
        case AircraftPhase::TakeoffRoll:
        case AircraftPhase::Climb: return 1.0f;
        case AircraftPhase::Overflight: return 0.3f;
        default: return 0.45f;
    }
}

}  // namespace

float touchdown_brake(float speed, float distance) {
    return std::max(1.5f, (speed * speed - 81.0f) / (2.0f * std::max(60.0f, distance)));
}

std::uint64_t frame_seed(double elapsed) { return eng::saturating_cast<std::uint64_t>(elapsed * 1000.0); }

float wrap_angle(float a) {
    constexpr float tau = 2.0f * std::numbers::pi_v<float>;
    float m = std::fmod(a + std::numbers::pi_v<float>, tau);
    if (m < 0.0f) m += tau;
    if (!(m < tau)) m = 0.0f;
    return m - std::numbers::pi_v<float>;
}

eng::Entity send_passenger(eng::Commands& commands, const AirportAssets& assets, const props::PropAssets& materials,
                           const characters::CharacterAssets& people, const worldgen::Footprint& runway,
                           const Aircraft& aircraft, glm::vec3 at, bool boarding, SplitMix64& rng) {
    const AircraftKind& kind = kind_of(aircraft.kind);
    const glm::vec3 f = forward_of(aircraft.yaw);
    const glm::vec3 l{-std::cos(aircraft.yaw), 0.0f, std::sin(aircraft.yaw)};
    const glm::vec3 door = at + f * kind.door_forward + l * kind.door_left;
    const RunwayFrame frame = frame_of(runway);
    const glm::vec2 rel = glm::vec2{at.x, at.z} - frame.centre;
    const float along = glm::dot(rel, frame.d) + (12.0f * rng.next_unit() - 6.0f);
    const glm::vec3 terminal = frame.point(along, frame.width * 0.5f + 124.0f);
    const glm::vec3 from = (boarding ? terminal : door) + glm::vec3{0.0f, 1.0f, 0.0f};
    const characters::Look look = characters::random_look(rng.state);
    const eng::Entity person = characters::spawn_character(commands, people, from, 0.0f, look);
    commands.entity(person).insert(Passenger{boarding ? door : terminal, 60.0f});
    const std::uint64_t pick = rng.next_u64();
    if (!assets.suitcases.empty()) {
        const eng::Handle<eng::Mesh> mesh = assets.suitcases[pick % assets.suitcases.size()];
        const eng::Handle<eng::StandardMaterial> material = materials.prop_material;
        // The root is the capsule's centre and never turns: the case hangs on the turning visual,
        // by the right hand, once the person is there.
        commands.queue("hang suitcase", [person, mesh, material](eng::World& w) {
            const characters::Character* c = w.get<characters::Character>(person);
            if (!c) return;
            w.spawn(eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                    eng::Transform::from_translation(kSuitcase), eng::Visibility{}, eng::ChildOf{c->visual});
        });
    }
    return person;
}

void fly_aircraft(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                  std::optional<eng::Res<AirportAssets>> assets, eng::Res<props::PropAssets> materials,
                  eng::Res<characters::CharacterAssets> people, eng::Res<player::PlayerState> player,
                  PlacedQuery placed, TrafficQuery traffic, FlownQuery flown, eng::ResMut<Tower> tower,
                  eng::Commands commands, eng::MessageWriter<common::HoldSfx> engines,
                  eng::MessageWriter<common::SpawnFx> dust, eng::Local<RunwayFlags> flags) {
    if (!assets) return;
    const float t = std::min(time->delta_secs(), kStepCap);
    const worldgen::IslandLayout& world = *layout;
    const std::size_t n = runway_count(world);
    RunwayFlags& f = *flags;
    f.busy.assign(n, 0);
    f.blocked.assign(n, 0);
    f.on_strip.clear();

    flown.each([&](eng::Entity e, Aircraft& a, eng::Transform& tr) {
        if (a.runway >= n) return;
        const worldgen::Footprint& r = *runway_record(world, a.runway);
        const glm::vec3 p = tr.translation;
        if (a.phase == AircraftPhase::Rollout || a.phase == AircraftPhase::LineUp ||
            a.phase == AircraftPhase::TakeoffRoll ||
            (a.phase == AircraftPhase::Approach && glm::distance(p, a.touchdown) < kBusyApproach))
            f.busy[a.runway] = 1;
        const glm::vec2 rel = glm::vec2{p.x, p.z} - r.centre;
        const float along = glm::dot(rel, r.axis);
        const float across = rel.x * r.axis.y - rel.y * r.axis.x;
        if (std::abs(along) < r.length * 0.5f && std::abs(across) < r.width * 0.5f + 6.0f && p.y < r.level + 3.0f &&
            a.phase != AircraftPhase::Approach)
            f.on_strip.emplace_back(a.runway, e);
    });
    const auto stands_on = [&](glm::vec3 p) {
        for (std::size_t i = 0; i < n; ++i) {
            const worldgen::Footprint& r = *runway_record(world, i);
            const glm::vec2 rel = glm::vec2{p.x, p.z} - r.centre;
            const float along = glm::dot(rel, r.axis);
            const float across = rel.x * r.axis.y - rel.y * r.axis.x;
            if (std::abs(along) < r.length * 0.5f && std::abs(across) < r.width * 0.5f + 4.0f &&
                std::abs(p.y - r.level) < 6.0f)
                f.blocked[i] = f.busy[i] = 1;
        }
    };
    // Riding the shuttle unseen, the player is nowhere.
    if (const std::optional<glm::vec3> me = player::driven_or_body_position(*player, placed)) stands_on(*me);
    traffic.each([&](const eng::GlobalTransform& g) { stands_on(g.translation()); });

    SplitMix64 rng{frame_seed(time->elapsed_secs_f64()) ^ kFrameMix};
    Tower& tw = *tower;
    flown.each([&](eng::Entity e, Aircraft& a, eng::Transform& tr) {
        a.timer -= t;
        const bool valid = a.runway < n;
        if (!valid && a.phase != AircraftPhase::LineUp && a.phase != AircraftPhase::Climb &&
            a.phase != AircraftPhase::Overflight)
            return;
        const worldgen::Footprint* r = valid ? runway_record(world, a.runway) : nullptr;
        const float level = r ? r->level : tr.translation.y;
        const std::uint64_t R = a.runway;
        const glm::vec3 h3{a.heading.x, 0.0f, a.heading.y};
        glm::vec3 p = tr.translation;
        bool gone = false;

        switch (a.phase) {
            case AircraftPhase::Approach: {
                const float d = horizontal(p, a.touchdown);
                bool other = false;
                for (const auto& [rw, who] : f.on_strip) other = other || (rw == R && who != e);
                if (d < kGoAroundRange && (f.blocked[R] || other)) {
                    a.phase = AircraftPhase::Climb;
                    a.timer = 40.0f;
                    a.pitch = 0.05f;
                    free_stand(tw, a);
                    eng::log_debug("[airports] a {} went around", kind_of(a.kind).name);
                    return;
                }
                p += h3 * (a.speed * t);
                const float run = std::max(1.0f, horizontal(a.start, a.touchdown));
                p.y = level + std::max(0.0f, d * (a.start.y - a.touchdown.y) / run);
                const float above = p.y - level;
                a.pitch = above < 12.0f ? (1.0f - above / 12.0f) * 0.12f : -0.02f;
                if (d < 2.0f || glm::dot(p - a.touchdown, h3) > 0.0f) {
                    a.phase = AircraftPhase::Rollout;
                    p.y = level;
                    a.pitch = 0.0f;
                    dust.write({p + glm::vec3{0.0f, 0.4f, 0.0f}, glm::vec3{0.0f}, 8, 1.4f, common::FxKind::Smoke});
                    // Down to taxi speed by the exit: 190 m past the centre the way it lands, or
                    // the strip's centre, where its propeller plane turns off.
                    const glm::vec2 exit = R == 0 ? r->centre : r->centre + kExitAlong * a.heading;
                    a.brake = touchdown_brake(a.speed, glm::length(exit - glm::vec2{p.x, p.z}));
                }
                break;
            }
            case AircraftPhase::Rollout: {
                a.speed = std::max(9.0f, a.speed - a.brake * t);
                p += h3 * (a.speed * t);
                p.y = level;
                if (a.speed <= 9.5f) {
                    a.speed = 9.0f;
                    const RunwayFrame fr = frame_of(*r);
                    a.path.clear();
                    if (R != 0) {
                        const float along = glm::dot(glm::vec2{p.x, p.z} - fr.centre, fr.d);
                        const float exit = along < 0.0f ? -kExitAlong : kExitAlong;
                        a.path.push_back(fr.point(exit, 0.0f));
                        a.path.push_back(fr.point(exit, fr.width * 0.5f + 30.0f));
                        if (a.stand) {
                            const std::vector<Stand> s = apron_stands(*r, fr.width * 0.5f + 70.0f, *a.stand, *a.stand + 1);
                            if (!s.empty()) {
                                a.path.push_back(s[0].lead_in);
                                a.path.push_back(s[0].stand);
                            }
                        }
                    } else {
                        const glm::vec3 side{-a.heading.y, 0.0f, a.heading.x};
                        a.path.push_back(glm::vec3{p.x, level, p.z} + 14.0f * h3 + 9.0f * side);
                        a.path.push_back(glm::vec3{p.x, level, p.z} + 4.0f * h3 + 13.0f * side);
                        a.heading = -a.heading;
                    }
                    a.phase = AircraftPhase::TaxiIn;
                }
                break;
            }
            case AircraftPhase::TaxiIn:
            case AircraftPhase::TaxiOut:
            case AircraftPhase::Pushback: {
                if (!a.path.empty()) {
                    const glm::vec3 w = a.path.front();
                    if (a.phase == AircraftPhase::Pushback) {
                        if (horizontal(p, w) < 1.5f) {
                            a.path.erase(a.path.begin());
                        } else {
                            const glm::vec3 to{w.x - p.x, 0.0f, w.z - p.z};
                            p += glm::normalize(to) * (kPushSpeed * t);
                        }
                    } else if (steer_to(a, p, w, kTaxiSpeed, t)) {
                        a.path.erase(a.path.begin());
                    }
                    break;
                }
                if (a.phase == AircraftPhase::TaxiIn) {
                    if (R != 0) {
                        a.timer = 50.0f;
                        a.pax_timer = 3.0f;
                        a.phase = AircraftPhase::AtStand;
                    } else {
                        a.phase = AircraftPhase::HoldShort;
                    }
                } else if (a.phase == AircraftPhase::Pushback) {
                    const RunwayFrame fr = frame_of(*r);
                    // Out to the runway end behind the way it takes off.
                    const float hold = glm::dot(a.heading, fr.d) < 0.0f ? kExitAlong : -kExitAlong;
                    a.path.push_back(fr.point(hold, fr.width * 0.5f + 30.0f));
                    a.path.push_back(fr.point(hold, fr.width * 0.5f + 16.0f));
                    a.phase = AircraftPhase::TaxiOut;
                } else {
                    a.phase = AircraftPhase::HoldShort;
                }
                break;
            }
            case AircraftPhase::AtStand: {
                if (R == 0) break;
                a.pax_timer -= t;
                if (a.pax_timer <= 0.0f && (a.deplaning > 0 || (a.boarding > 0 && a.timer < 30.0f))) {
                    a.pax_timer = 0.8f + 0.8f * rng.next_unit();
                    const bool boarding = a.deplaning == 0;
                    if (boarding)
                        --a.boarding;
                    else
                        --a.deplaning;
                    send_passenger(commands, **assets, *materials, *people, *r, a, p, boarding, rng);
                }
                if (a.timer <= 0.0f && a.deplaning == 0 && a.boarding == 0) {
                    glm::vec3 back = p;
                    if (a.stand) {
                        const RunwayFrame fr = frame_of(*r);
                        const std::vector<Stand> s = apron_stands(*r, fr.width * 0.5f + 70.0f, *a.stand, *a.stand + 1);
                        if (!s.empty()) back = s[0].lead_in;
                    }
                    a.path.assign(1, back);
                    a.phase = AircraftPhase::Pushback;
                    free_stand(tw, a);
                }
                break;
            }
            case AircraftPhase::HoldShort: {
                if (R != 0) {
                    if (f.busy[R]) break;
                    f.busy[R] = 1;
                    const float along = glm::dot(glm::vec2{p.x, p.z} - r->centre, r->axis);
                    const glm::vec2 c = r->centre + along * r->axis + 30.0f * a.heading;
                    a.path.assign(1, glm::vec3{c.x, level, c.y});
                    a.phase = AircraftPhase::LineUp;
                } else if (turn_toward(a, heading_yaw(a.heading), 0.5f, t) < 0.05f && !f.busy[0]) {
                    f.busy[0] = 1;
                    a.phase = AircraftPhase::TakeoffRoll;
                    a.speed = 9.0f;
                }
                break;
            }
            case AircraftPhase::LineUp: {
                if (!a.path.empty()) {
                    if (steer_to(a, p, a.path.front(), kLineUpSpeed, t)) a.path.erase(a.path.begin());
                    break;
                }
                const float left = turn_toward(a, heading_yaw(a.heading), 0.6f, t);
                p += forward_of(a.yaw) * (3.0f * t);
                if (left < 0.04f) {
                    a.phase = AircraftPhase::TakeoffRoll;
                    a.speed = 9.0f;
                }
                break;
            }
            case AircraftPhase::TakeoffRoll: {
                const AircraftKind& k = kind_of(a.kind);
                a.speed += k.takeoff_accel * t;
                p += h3 * (a.speed * t);
                p.y = level;
                if (a.speed >= k.rotation_speed) {
                    a.phase = AircraftPhase::Climb;
                    a.timer = 45.0f;
                }
                break;
            }
            case AircraftPhase::Climb: {
                a.speed = std::min(95.0f, a.speed + 2.0f * t);
                a.pitch = std::min(0.16f, a.pitch + 0.1f * t);
                p += h3 * (a.speed * std::cos(a.pitch) * t);
                p.y += a.speed * std::sin(a.pitch) * t;
                gone = a.timer <= 0.0f;
                break;
            }
            case AircraftPhase::Overflight: {
                p += h3 * (a.speed * t);
                gone = a.timer <= 0.0f;
                break;
            }
        }
        if (gone) {
            free_stand(tw, a);
            commands.entity(e).despawn();
            return;
        }
        tr.translation = p;
        if (!taxiing(a.phase)) a.yaw = heading_yaw(a.heading);
        tr.rotation = about_y(a.yaw) * about_x(a.pitch);
        if (a.phase == AircraftPhase::AtStand) return;
        const AircraftKind& k = kind_of(a.kind);
        float pitch = k.sound_pitch;
        if (a.kind != AircraftType::PropellerPlane &&
            (a.phase == AircraftPhase::TakeoffRoll || a.phase == AircraftPhase::Climb))
            pitch += 0.15f;
        engines.write({e, base_volume(a.phase) * k.sound_volume, pitch, k.sound});
    });
}

void walk_passengers(eng::Res<eng::Time> time,
                     eng::Query<eng::Entity, Passenger&, const eng::GlobalTransform&, eng::LinearVelocity&,
                                characters::Character*>
                         walkers,
                     eng::Commands commands) {
    const float dt = time->delta_secs();
    walkers.each([&](eng::Entity e, Passenger& w, const eng::GlobalTransform& g, eng::LinearVelocity& v,
                     characters::Character* person) {
        w.life -= dt;
        const glm::vec3 p = g.translation();
        const glm::vec2 to{w.target.x - p.x, w.target.z - p.z};
        const float left = glm::length(to);
        if (w.life <= 0.0f || left < kArrived) {
            commands.entity(e).despawn();
            return;
        }
        const glm::vec2 u = to / left;
        glm::vec2 change = kWalk * u - glm::vec2{v.value.x, v.value.z};
        const float most = kWalkAccel * dt;
        if (glm::length(change) > most) change = glm::normalize(change) * most;
        v.value.x += change.x;
        v.value.z += change.y;
        if (person) person->target_yaw = std::atan2(-u.x, -u.y);
    });
}

}  // namespace airports
