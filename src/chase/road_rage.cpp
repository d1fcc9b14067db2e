// Road rage: traffic the player bumps, honks at or just happens to annoy may come after them
// (the pursuit steering drives it). The incident ends when they wreck their car, get out to
// fight, have had their revenge, or run out of rage.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "brawl_state/brawl_state.h"
#include "characters/spawn.h"
#include "chase/pursuit.h"
#include "chatter/chatter.h"
#include "difficulty/difficulty.h"
#include "noise/noise.h"

namespace chase {

namespace {

constexpr float kBumpStrength = 6.0f;
constexpr float kBumpCooldown = 8.0f;
constexpr float kBumpChance = 0.45f;
constexpr float kHornReach = 14.0f;
constexpr float kHornCooldown = 6.0f;
constexpr float kHornChance = 0.1f;
constexpr float kChanceNear = 25.0f;
constexpr float kChanceFar = 110.0f;
constexpr float kChanceRetry = 20.0f;
constexpr float kStartGap = 12.0f;
constexpr float kFarAway = 170.0f;
constexpr float kTippedUp = 0.3f;
constexpr float kSunk = 0.5f;
constexpr float kCarSpeech = 1.9f;     // above the car's height
constexpr float kPersonSpeech = 2.3f;  // above the driver once out
constexpr float kRandomFactor[3] = {2.0f, 1.33f, 1.0f};

using chatter::SpeakerKind;
using chatter::Topic;

npc::Say rage_line(eng::Entity speaker, Topic topic, float height) {
    return chatter::say_line_ref(speaker, chatter::code(SpeakerKind::RoadRage), chatter::code(topic), height);
}

// The driver has left for good: the car stands where it is.
void stop_car(vehicles::Vehicle& vehicle, npc::TrafficAi& ai, vehicles::VehicleInput& input) {
    ai.halted = true;
    vehicle.siren_on = false;
    vehicle.controller = vehicles::kNobody;
    input = vehicles::VehicleInput{};
    input.handbrake = true;
}

// Queues the driver beside the car as a walker, and a fighter when `taunt` is set.
std::optional<eng::Entity> get_out(eng::Commands& commands, const characters::CharacterAssets* assets, eng::Entity car,
                                   const eng::GlobalTransform& at, const vehicles::Vehicle& vehicle,
                                   const npc::TrafficAi& ai, const std::optional<std::string>& taunt) {
    if (!assets) return std::nullopt;
    const glm::vec3 exit = rager_exit(at, vehicle.half_extents.x);
    const eng::Entity driver =
        characters::spawn_character(commands, *assets, exit, rager_exit_yaw(car), ai.driver_look);
    npc::Pedestrian walker;
    walker.home = {exit.x, exit.z};
    walker.target = walker.home;
    walker.roam_radius = 60.0f;
    walker.wander_timer = 6.0f;
    walker.dodge_timer = 0.0f;
    walker.remark_cooldown = 4.0f;
    walker.knock_cooldown = 0.0f;
    commands.entity(driver).insert(walker);
    if (taunt) {
        brawl::Brawler fighter;
        fighter.line = *taunt;
        commands.entity(driver).insert(std::move(fighter));
    }
    return driver;
}

}  // namespace

bool rage_eligible(const vehicles::Vehicle& vehicle, const npc::TrafficAi& ai) {
    return vehicle.kind != vehicles::VehicleKind::PoliceCruiser && vehicle.controller == vehicles::kNonPlayer &&
           !ai.halted && !vehicle.wrecked;
}

SplitMix64 rage_stream(double elapsed) {
    const double scaled = elapsed * 4271.0;
    std::uint64_t seed = 0;
    if (scaled >= 18446744073709551615.0)
        seed = std::numeric_limits<std::uint64_t>::max();
    else if (scaled > 0.0)
        seed = static_cast<std::uint64_t>(scaled);
    return SplitMix64{seed ^ 0x9E3779B97F4A367Bull};
}

Chaser road_rager(float roll) {
    Chaser c;
    c.rage_timer = 32.0f;
    c.avoid_dir = 1.0f;
    c.may_get_out = roll < 0.6f;
    c.police = false;
    return c;
}

glm::vec3 rager_exit(const eng::GlobalTransform& car, float half_width) {
    glm::vec3 x = glm::vec3(car.m[0]);
    const float len = glm::length(x);
    x = len > 0.0f ? x / len : glm::vec3(1.0f, 0.0f, 0.0f);
    return car.translation() - x * (half_width + 1.2f) + glm::vec3(0.0f, 1.0f, 0.0f);
}

float rager_exit_yaw(eng::Entity car) {
    SplitMix64 step{car.bits() ^ 0x9E3779B97F4A7C15ull};
    return 6.2f * step.next_unit();
}

void start_road_rage(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<RoadRageState> state,
                     eng::MessageReader<common::Hit> hits, eng::MessageReader<common::GameEvent> events,
                     RageEligibleCars cars, eng::Query<const Chaser&> chasers, BodyStates bodies,
                     eng::Commands commands, eng::MessageWriter<npc::Say> says,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                     eng::Local<RageScratch> scratch) {
    const float dt = time->delta_secs();
    RoadRageState& s = *state;
    for (auto it = s.cooldowns.begin(); it != s.cooldowns.end();) {
        it->second -= dt;
        it = it->second <= 0.0f ? s.cooldowns.erase(it) : std::next(it);
    }
    s.start_cooldown = std::max(s.start_cooldown - dt, 0.0f);

    int active = 0;
    chasers.each([&](const Chaser& c) {
        if (!c.police) ++active;
    });

    // Read every frame, so that old messages are not taken for new ones later.
    const auto frame_hits = hits.read();
    const auto frame_events = events.read();
    if (!player->vehicle) return;
    const eng::Entity mine = *player->vehicle;
    const auto own = bodies.get(mine);
    if (!own) return;
    const glm::vec3 my_at = std::get<0>(*own).translation();
    const float my_speed = glm::length(std::get<1>(*own).value);

    SplitMix64 rng = rage_stream(time->elapsed_secs_f64());
    std::vector<RageCandidate>& candidates = scratch->candidates;
    candidates.clear();

    for (const common::Hit& hit : frame_hits) {
        if (!hit.by || *hit.by != mine || !(hit.strength >= kBumpStrength)) continue;
        if (s.cooldowns.contains(hit.target)) continue;
        const auto car = cars.get(hit.target);
        if (!car || !rage_eligible(std::get<1>(*car), std::get<3>(*car))) continue;
        s.cooldowns[hit.target] = kBumpCooldown;
        if (rng.next_unit() < kBumpChance) candidates.push_back({hit.target, chatter::code(Topic::RageStart)});
    }

    for (const common::GameEvent& event : frame_events) {
        const auto* honk = std::get_if<common::event::Honk>(&event);
        if (!honk || !honk->by_player) continue;
        cars.each([&](eng::Entity e, const vehicles::Vehicle& vehicle, const eng::GlobalTransform& at,
                      const npc::TrafficAi& ai) {
            if (!rage_eligible(vehicle, ai) || glm::distance(at.translation(), honk->at) >= kHornReach) return;
            if (s.cooldowns.contains(e)) return;
            s.cooldowns[e] = kHornCooldown;
            if (rng.next_unit() < kHornChance) candidates.push_back({e, chatter::code(Topic::HonkBack)});
        });
    }

    if (active == 0 && my_speed > 6.0f) s.random_timer -= dt;
    if (s.random_timer <= 0.0f) {
        s.random_timer = (300.0f + 300.0f * rng.next_unit()) * kRandomFactor[difficulty_index(difficulty::level())];
        std::optional<eng::Entity> nearest;
        float best = std::numeric_limits<float>::infinity();
        cars.each([&](eng::Entity e, const vehicles::Vehicle& vehicle, const eng::GlobalTransform& at,
                      const npc::TrafficAi& ai) {
            if (!rage_eligible(vehicle, ai)) return;
            const float d = glm::distance(at.translation(), my_at);
            if (d >= kChanceNear && d < kChanceFar && d < best) {
                best = d;
                nearest = e;
            }
        });
        if (nearest)
            candidates.push_back({*nearest, chatter::code(Topic::RageRandom)});
        else
            s.random_timer = kChanceRetry;
    }

    for (const RageCandidate& candidate : candidates) {
        if (active >= kMaxRagers) break;
        if (s.start_cooldown > 0.0f) continue;
        const auto car = cars.get(candidate.car);
        if (!car) continue;
        const vehicles::Vehicle& vehicle = std::get<1>(*car);
        const glm::vec3 at = std::get<2>(*car).translation();
        s.start_cooldown = kStartGap;
        commands.entity(candidate.car).insert(road_rager(rng.next_unit()));
        ++active;
        const float height = vehicle.half_extents.y + kCarSpeech;
        // Only everyday drivers have lines for honking back.
        if (candidate.topic == chatter::code(Topic::HonkBack))
            says.write(chatter::say_line_ref(candidate.car, chatter::code(SpeakerKind::Driver), candidate.topic,
                                             height));
        else
            says.write(chatter::say_line_ref(candidate.car, chatter::code(SpeakerKind::RoadRage), candidate.topic,
                                             height));
        common::PlaySfx horn;
        horn.at = at;
        horn.volume = 1.0f;
        horn.pitch = 0.8f;
        horn.sound = common::Sfx::Honk;
        sounds.write(horn);
        notices.write(common::Notify{"ROAD RAGE!", 1});
        if (!s.explained) {
            s.explained = true;
            notices.write(common::Notify{
                "Road rage! Outlast them, lose them, or wreck their car. Stop, and they might get out.", 2});
        }
    }
}

void update_road_rage(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::Res<worldgen::IslandLayout> layout,
                      std::optional<eng::Res<characters::CharacterAssets>> assets, eng::ResMut<economy::Stats> stats,
                      RagingCars cars, BodyStates bodies, eng::Commands commands, eng::MessageWriter<npc::Say> says,
                      eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                      eng::MessageWriter<common::GameEvent> events) {
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    if (!who) return;
    const auto found = bodies.get(*who);
    if (!found) return;
    const glm::vec3 target = std::get<0>(*found).translation();
    const float target_speed = glm::length(std::get<1>(*found).value);
    const bool on_foot = !player->vehicle;
    const float dt = time->delta_secs();
    const characters::CharacterAssets* people = assets ? &**assets : nullptr;

    cars.each([&](eng::Entity car, Chaser& c, vehicles::Vehicle& vehicle, npc::TrafficAi& ai,
                  vehicles::VehicleInput& input, const eng::GlobalTransform& at) {
        if (c.police) return;
        const glm::vec3 p = at.translation();
        const float d = glm::distance(p, target);
        const float half_length = vehicle.half_extents.z;
        const float car_speech = vehicle.half_extents.y + kCarSpeech;

        c.rage_timer -= on_foot ? 3.0f * dt : dt;
        if (vehicle.last_impact > 4.0f) {
            if (d < half_length + 6.0f) {
                if (c.rams < 255) ++c.rams;
                says.write(rage_line(car, Topic::RageRam, car_speech));
                c.reverse_timer = 0.9f;  // back off before the next ram
            }
            vehicle.last_impact = 0.0f;
        }
        c.far_timer = d > kFarAway ? c.far_timer + dt : 0.0f;
        if (d < half_length + 3.5f) {
            c.close_timer += dt;
            // A driver who stays in backs off after a second of contact.
            if (c.close_timer > 1.0f && !c.may_get_out && c.reverse_timer <= 0.0f) {
                c.reverse_timer = 0.9f;
                c.close_timer = 0.0f;
            }
        } else {
            const bool standing_near = on_foot ? d < 25.0f : target_speed < 3.0f && d < 12.0f;
            c.close_timer = standing_near ? c.close_timer + dt : 0.0f;
        }

        glm::vec3 up = glm::vec3(at.m[1]);
        const float up_len = glm::length(up);
        const bool tipped = up_len > 0.0f && up.y / up_len < kTippedUp;
        if (vehicle.wrecked || tipped || vehicle.submersion > kSunk) {
            commands.entity(car).remove<Chaser>();
            stop_car(vehicle, ai, input);
            const std::optional<eng::Entity> driver = get_out(
                commands, people, car, at, vehicle, ai,
                c.may_get_out ? std::optional<std::string>("YOU OWE ME A CAR!") : std::nullopt);
            earnings.write(economy::Earn{"ROAD RAGE: THEY LOST (THEIR CAR)", p, 70, true});
            events.write(common::GameEvent{common::event::RoadRageOver{p}});
            stats->roadrage += 1;
            if (driver)
                says.write(npc::Say{c.may_get_out ? "YOU OWE ME A CAR!" : "MY CAR! MY BEAUTIFUL CAR!", *driver,
                                    kPersonSpeech});
            return;
        }
        if (c.close_timer > 1.5f && c.may_get_out) {
            commands.entity(car).remove<Chaser>();
            stop_car(vehicle, ai, input);
            if (const std::optional<eng::Entity> driver =
                    get_out(commands, people, car, at, vehicle, ai, std::string()))
                says.write(rage_line(*driver, Topic::RageOut, kPersonSpeech));
            common::PlaySfx door;
            door.at = p;
            door.volume = 0.8f;
            door.pitch = 1.0f;
            door.sound = common::Sfx::Bell;  // number 28 of the bank
            sounds.write(door);
            return;
        }
        const bool done = c.rams >= 3;
        const bool tired = c.far_timer > 4.0f || c.rage_timer <= 0.0f;
        if (!done && !tired) return;
        commands.entity(car).remove<Chaser>();
        npc::join_nearest_road(*layout, ai, at);
        says.write(rage_line(car, done ? Topic::RageDone : Topic::RageTired, car_speech));
        if (done) return;
        earnings.write(economy::Earn{"ROAD RAGE SURVIVED", p, 45, false});
        events.write(common::GameEvent{common::event::RoadRageOver{p}});
        stats->roadrage += 1;
    });
}

}  // namespace chase
