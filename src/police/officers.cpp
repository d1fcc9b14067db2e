// Officers on foot: one errand each a frame (after the player, to the door of a stopped car,
// back to their own car, or off to take a civilian one), with tackles, holds and shouts.
#include <glm/geometric.hpp>

#include <cmath>

#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "difficulty/difficulty.h"
#include "engine/numeric.h"
#include "noise/noise.h"
#include "police/helpers.h"
#include "police/police.h"

namespace police {
namespace {

using chatter::SpeakerKind;
using chatter::Topic;

constexpr std::uint64_t kFrameSalt = 0x9E3779B97F4A73E4ull;

constexpr float kTakeCarReach = 40.0f;  // m: the farthest car an officer goes for
constexpr float kOutOfRange = 110.0f;   // m from the player
constexpr float kGiveUpAfter = 10.0f;   // s out of range
constexpr float kDoorSpeed = 4.0f;      // m/s: the player's car is nearly stopped below it
constexpr float kDoorReach = 45.0f;
constexpr float kDoorHoldSpeed = 2.5f;  // m/s: the door timer runs below it
constexpr float kOwnCarNear = 35.0f;
constexpr float kReturnSpeed = 4.0f;  // m/s, walking back once the chase is off
constexpr float kAcceleration = 30.0f;
constexpr float kStopWithin = 0.9f;
constexpr float kTackleReach = 1.3f;
constexpr float kTackleWindUp = 0.5f;
constexpr float kDodgeSpeed = 6.0f;  // m/s: faster players may make the officer miss
constexpr float kHoldReach = 2.2f;
constexpr float kHoldStill = 4.0f;  // m/s: a downed player slower than this is held
constexpr float kSayHeight = 2.3f;

const char* const kHoldNotice = "SPACE: ROLL OUT OF IT! (OR HOLD I: GIVE UP)";

enum class Errand : std::uint8_t { Chase, Door, Return, TakeCar };

// The sizes the officers read, from the vehicle's body box and its driver's seat.
float half_width(const vehicles::Vehicle& v) { return v.half_extents.x; }
float half_length(const vehicles::Vehicle& v) { return v.half_extents.z; }
float height(const vehicles::Vehicle& v) { return v.half_extents.y; }
float door_offset(const vehicles::Vehicle& v) { return v.seat.z; }

bool excluded_kind(vehicles::VehicleKind kind) {
    using vehicles::VehicleKind;
    return kind == VehicleKind::WashingMachine || kind == VehicleKind::PoliceCruiser ||
           kind == VehicleKind::PrivateJet;
}

// Unit direction on the ground, and the distance, from `from` to `to`.
struct Heading {
    glm::vec2 dir{0.0f, -1.0f};
    float distance = 0.0f;
};

Heading heading(glm::vec3 from, glm::vec3 to) {
    const glm::vec2 d{to.x - from.x, to.z - from.z};
    const float length = std::hypot(d.x, d.y);
    Heading h;
    h.distance = length;
    if (length > 0.0f && std::isfinite(length)) h.dir = d / length;
    return h;
}

npc::Say line(eng::Entity speaker, SpeakerKind kind, Topic topic, float above = kSayHeight) {
    return chatter::say_line_ref(speaker, chatter::code(kind), chatter::code(topic), above);
}

// A walker who just lost the car: stands where it landed, then wanders its 60 m.
npc::Pedestrian thrown_out_walker(glm::vec3 at) {
    npc::Pedestrian p;
    p.home = {at.x, at.z};
    p.target = p.home;
    p.roam_radius = 60.0f;
    p.wander_timer = 6.0f;
    p.dodge_timer = 0.0f;
    p.remark_cooldown = 4.0f;
    p.knock_cooldown = 0.0f;
    return p;
}

float entity_pair_hash(eng::Entity a, eng::Entity b) {
    SplitMix64 h{(a.bits() ^ b.bits()) ^ kGoldenGamma};
    return h.next_unit();
}

// What the frame knows of the player before the officers are visited.
struct Suspect {
    std::optional<glm::vec3> body_at;
    float body_speed = 0.0f;  // horizontal
    bool down = false;
    std::optional<glm::vec3> car_at;
    float car_speed = 0.0f;
    glm::vec3 door{0.0f};

    bool on_foot(const player::PlayerState& p) const { return body_at.has_value() && !p.vehicle; }
    std::optional<glm::vec3> position() const { return car_at ? car_at : body_at; }
};

}  // namespace

bool is_free_car(const player::PlayerState& player, const CarCandidate& c) {
    if (!c.vehicle || (player.vehicle && *player.vehicle == c.entity)) return false;
    const vehicles::Vehicle& v = *c.vehicle;
    return c.has_traffic_driver && !v.wrecked && v.controller == vehicles::kNonPlayer && !c.parked && !c.chaser &&
           !excluded_kind(v.kind);
}

std::optional<NearestCar> pick_nearer_free_car(const player::PlayerState& player, glm::vec3 reference,
                                               std::optional<NearestCar> best, const CarCandidate& candidate) {
    if (!is_free_car(player, candidate)) return best;
    const float distance = glm::distance(candidate.position, reference);
    if (!(distance < kTakeCarReach)) return best;
    if (best && !(distance < best->distance)) return best;
    return NearestCar{candidate.entity, distance};
}

float officer_run_speed(std::uint8_t difficulty) {
    switch (chase::difficulty_index(difficulty)) {
        case 0: return 8.2f;
        case 2: return 9.6f;
        default: return 8.9f;
    }
}

void run_officers_on_foot(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                          std::optional<eng::ResMut<chase::Wanted>> level, Officers officers, OfficerTargets bodies,
                          OfficerVehicles vehicles, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          std::optional<eng::Res<characters::CharacterAssets>> assets, eng::MessageWriter<npc::Say> says,
                          eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<common::PlaySfx> sounds,
                          eng::MessageWriter<common::Notify> notices, eng::Commands commands) {
    if (!level) return;
    eng::ResMut<chase::Wanted>& wanted = *level;
    const float dt = time->delta_secs();
    const std::uint8_t stars = chase::whole_level_byte(wanted->stars);
    SplitMix64 rng{eng::saturating_cast<std::uint64_t>(time->elapsed_secs() * 3301.0f) ^ kFrameSalt};
    const player::PlayerState& ps = *player;

    Suspect suspect;
    if (ps.body) {
        if (auto found = bodies.get(*ps.body)) {
            const auto& [at, velocity, ragdoll] = *found;
            suspect.body_at = at.translation();
            suspect.body_speed = std::hypot(velocity.value.x, velocity.value.z);
            suspect.down = ragdoll != nullptr;
        }
    }
    if (ps.vehicle) {
        if (auto found = vehicles.get(*ps.vehicle)) {
            const auto& [e, v, ai, input, at, velocity, parked, chaser] = *found;
            suspect.car_at = at.translation();
            suspect.car_speed = glm::length(velocity.value);
            suspect.door = at.transform_point(glm::vec3{-(half_width(v) + 0.9f), 0.0f, door_offset(v)});
        }
    }
    const std::optional<glm::vec3> suspect_at = suspect.position();
    const bool on_foot = suspect.on_foot(ps);
    const float run_speed = officer_run_speed(difficulty::level());

    bool held = false;
    bool engaged = false;

    officers.each([&](eng::Entity me, Officer& officer, npc::Pedestrian& walker, characters::Character& body,
                      eng::LinearVelocity& velocity, const eng::GlobalTransform& at, const characters::Ragdoll* down) {
        if (down) {
            officer.reach_time = 0.0f;
            officer.hold_time = 0.0f;
            return;
        }
        officer.shout_timer -= dt;
        const glm::vec3 here = at.translation();

        auto own = vehicles.get(officer.car);
        std::optional<glm::vec3> own_at;
        bool own_usable = false;
        if (own) {
            const auto& [e, v, ai, input, car_at, car_velocity, parked, chaser] = *own;
            own_at = car_at.translation();
            own_usable = !v.wrecked && v.controller != vehicles::kPlayer;
        }

        if (stars == 0 && !officer.returning) officer.returning = true;

        if (suspect_at && glm::distance(here, *suspect_at) < kOutOfRange) {
            officer.away_time = 0.0f;
        } else {
            officer.away_time += dt;
            if (officer.away_time > kGiveUpAfter && !officer.returning) {
                officer.returning = true;
                says.write(line(me, SpeakerKind::Cop, Topic::BackToCar));
            }
        }

        if (officer.target_car) {
            auto taken = vehicles.get(*officer.target_car);
            bool keep = false;
            if (taken) {
                const auto& [e, v, ai, input, car_at, car_velocity, parked, chaser] = *taken;
                keep = ai && !v.wrecked && v.controller != vehicles::kPlayer && !parked && !chaser;
            }
            if (!keep) officer.target_car.reset();
        }

        // Off duty: the officer walks on as an ordinary pedestrian.
        const auto stand_down = [&] {
            commands.entity(me).remove<Officer>();
            walker.wander_timer = 0.0f;
        };

        Errand errand = Errand::Return;
        glm::vec3 target = here;
        if (officer.returning) {
            if (!own_usable) return stand_down();
            errand = Errand::Return;
        } else if (on_foot) {
            errand = Errand::Chase;
            target = *suspect.body_at;
        } else if (!suspect.car_at) {
            officer.returning = true;
            errand = Errand::Return;
        } else if (suspect.car_speed < kDoorSpeed && glm::distance(here, *suspect.car_at) < kDoorReach) {
            errand = Errand::Door;
            target = suspect.door;
        } else if (officer.target_car) {
            errand = Errand::TakeCar;
        } else if (own_usable && glm::distance(here, *own_at) < kOwnCarNear) {
            officer.returning = true;
            errand = Errand::Return;
        } else {
            std::optional<NearestCar> best;
            vehicles.each([&](eng::Entity e, vehicles::Vehicle& v, npc::TrafficAi* ai, vehicles::VehicleInput&,
                              const eng::GlobalTransform& car_at, const eng::LinearVelocity&, const Parked* parked,
                              const chase::Chaser* chaser) {
                best = pick_nearer_free_car(ps, here,
                                            best,
                                            CarCandidate{e, car_at.translation(), &v, ai != nullptr, parked != nullptr,
                                                         chaser != nullptr});
            });
            if (best) {
                officer.target_car = best->entity;
                errand = Errand::TakeCar;
            } else if (own_usable) {
                officer.returning = true;
                errand = Errand::Return;
            } else {
                return stand_down();
            }
        }
        if (errand == Errand::Return && own_at) target = *own_at;
        auto taken = errand == Errand::TakeCar ? vehicles.get(*officer.target_car) : decltype(vehicles.get(me)){};
        if (taken) target = std::get<4>(*taken).translation();

        // Movement, whatever the errand.
        const float speed = errand == Errand::Return && stars == 0 ? kReturnSpeed : run_speed;
        const Heading to = heading(here, target);
        const float d = to.distance;
        const glm::vec2 desired = d > kStopWithin ? to.dir * speed : glm::vec2{0.0f};
        glm::vec2 change = desired - glm::vec2{velocity.value.x, velocity.value.z};
        const float limit = kAcceleration * dt;
        const float change_length = glm::length(change);
        if (change_length > limit) change *= limit / change_length;
        velocity.value.x += change.x;
        velocity.value.z += change.y;
        if (d > 0.1f) body.target_yaw = std::atan2(-to.dir.x, -to.dir.y);
        body.arms_up = 0.0f;
        walker.target = {here.x, here.z};
        walker.wander_timer = 6.0f;
        walker.dodge_timer = 0.0f;

        switch (errand) {
            case Errand::Chase: {
                if (d < 60.0f) engaged = true;
                if (d < 30.0f && officer.shout_timer <= 0.0f) {
                    officer.shout_timer = 2.5f + 2.0f * rng.next_unit();
                    says.write(line(me, SpeakerKind::Cop, Topic::Freeze));
                }
                officer.tackle_cooldown -= dt;
                if (d < kTackleReach && !suspect.down && officer.tackle_cooldown <= 0.0f) {
                    officer.hold_time = 0.0f;
                    officer.reach_time += dt;
                    if (officer.reach_time > kTackleWindUp) {
                        officer.reach_time = 0.0f;
                        officer.tackle_cooldown = 2.5f;
                        const bool missed = suspect.body_speed > kDodgeSpeed && rng.next_unit() < 0.5f;
                        if (missed) {
                            characters::push_ragdoll(commands, me, {to.dir.x * 5.0f, 2.0f, to.dir.y * 5.0f}, 1.8f);
                            says.write(line(me, SpeakerKind::Cop, Topic::Missed));
                            sounds.write(common::PlaySfx{here, 1.0f, 0.8f, common::Sfx::Thud});
                        } else {
                            if (ps.body)
                                characters::push_ragdoll(commands, *ps.body, {to.dir.x * 4.5f, 2.5f, to.dir.y * 4.5f},
                                                         2.6f);
                            wanted->arrest += 1.0f;
                            says.write(line(me, SpeakerKind::Cop, Topic::Tackle));
                            sounds.write(common::PlaySfx{target, 1.0f, 1.0f, common::Sfx::Thud});
                            shakes.write(common::Shake{0.5f});
                        }
                    }
                } else {
                    officer.reach_time = 0.0f;
                    if (suspect.body_speed < kHoldStill && d < kHoldReach && suspect.down) {
                        if (officer.hold_time == 0.0f) {
                            says.write(line(me, SpeakerKind::Cop, Topic::Cuffs));
                            notices.write(common::Notify{kHoldNotice, 1});
                        }
                        officer.hold_time += dt;
                        wanted->arrest += 1.5f * dt;
                        held = true;
                    } else {
                        officer.hold_time = 0.0f;
                    }
                }
                break;
            }
            case Errand::Door: {
                engaged = true;
                if (officer.shout_timer <= 0.0f) {
                    officer.shout_timer = 2.0f + 1.5f * rng.next_unit();
                    says.write(line(me, SpeakerKind::Cop, Topic::Door));
                }
                if (suspect.car_speed < kDoorHoldSpeed && d < 1.6f) {
                    officer.reach_time += dt;
                    wanted->arrest = std::max(wanted->arrest, officer.reach_time / 1.4f * 2.6f);
                    held = true;
                } else {
                    officer.reach_time = 0.0f;
                }
                break;
            }
            case Errand::Return: {
                if (!(d < 3.2f)) break;
                commands.entity(me).despawn();
                if (!own) break;
                auto& [e, v, ai, input, car_at, car_velocity, parked, chaser] = *own;
                if (!ai || !parked || v.wrecked) break;
                commands.entity(officer.car).remove<Parked>();
                v.controller = vehicles::kNonPlayer;
                ai->halted = false;
                if (stars > 0) {
                    commands.entity(officer.car).insert(chase::Chaser::police_car());
                    v.siren_on = true;
                } else {
                    v.siren_on = false;
                    if (layout) npc::join_nearest_road(**layout, *ai, car_at);
                }
                break;
            }
            case Errand::TakeCar: {
                const float reach = taken ? half_length(std::get<1>(*taken)) + 1.8f : 3.0f;
                if (!(d < reach) || !taken) break;
                auto& [car, v, ai, input, car_at, car_velocity, parked, chaser] = *taken;
                if (!ai) break;
                const glm::vec3 car_pos = car_at.translation();
                if (v.controller == vehicles::kNonPlayer) {
                    v.siren_on = false;
                    ai->halted = true;
                    input = vehicles::VehicleInput{};
                    input.handbrake = true;
                    glm::vec3 right = car_at.transform_point(glm::vec3{1.0f, 0.0f, 0.0f}) - car_pos;
                    const float right_length = glm::length(right);
                    if (right_length > 0.0f) right /= right_length;
                    const glm::vec3 exit = car_pos - right * (half_width(v) + 1.2f) + glm::vec3{0.0f, 1.0f, 0.0f};
                    if (assets) {
                        const float yaw = entity_pair_hash(me, car) * 6.2f;
                        const eng::Entity driver =
                            characters::spawn_character(commands, **assets, exit, yaw, ai->driver_look);
                        commands.entity(driver).insert(thrown_out_walker(exit));
                        says.write(line(driver, SpeakerKind::Driver, Topic::Commandeered));
                    }
                }
                v.controller = vehicles::kNonPlayer;
                ai->halted = false;
                commands.entity(car).insert(chase::Chaser::police_car());
                says.write(line(car, SpeakerKind::Cop, Topic::Commandeer, height(v) + 2.0f));
                sounds.write(common::PlaySfx{car_pos, 1.0f, 1.2f, common::Sfx::Honk});
                commands.entity(me).despawn();
                break;
            }
        }
    });

    wanted->held = held;
    if (engaged && suspect_at) {
        wanted->unseen = 0.0f;
        wanted->last_seen = *suspect_at;
    }
}

}  // namespace police
