#include "happenings/road_systems.h"

#include <cmath>
#include <string>
#include <vector>

#include "brawl/brawl.h"
#include "chatter/chatter.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/render.h"
#include "npc/traffic.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/queries.h"

namespace happenings {
namespace {

constexpr std::uint8_t kHeadline = 0, kSentence = 2;
constexpr float kWeddingSpeed = 11.0f, kTractorSpeed = 5.0f;
constexpr float kRunnerRise = 1.23f;
constexpr float kCoupleSide = 1.4f;
constexpr std::uint64_t kCoupleSalt = 0x9E3779B97F4A7C15ull;
constexpr const char* kWeddingNotice = "Honk for good luck. Don't crash into it. (Do crash into it?)";

glm::vec4 wedding_white() { return eng::srgb_to_linear(glm::vec4(0.97f, 0.97f, 0.97f, 1.0f)); }

glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

}  // namespace

eng::Entity spawn_convoy_vehicle(RoadStart& w, const worldgen::Road& road, std::size_t road_index,
                                 vehicles::VehicleKind kind, float along, float direction,
                                 std::optional<glm::vec4> paint, float speed, SplitMix64& rng) {
    const RoadPose pose = road_pose(road, along, direction);
    const std::uint64_t seed = rng.next_u64();
    const eng::Entity car = vehicles::spawn_vehicle(w.commands, *w.cars, *w.meshes, *w.materials, kind, pose.position,
                                                    pose.yaw, paint, vehicles::kNonPlayer, seed);
    npc::TrafficAi ai;
    ai.road = road_index;
    ai.driver_look = characters::random_look(rng.state);
    ai.along = pose.along;
    ai.direction = direction;
    ai.cruise_speed = speed;
    ai.wait_time = 0.0f;
    ai.honk_cooldown = 3.0f;
    w.commands.entity(car).insert(Part{}, ai);
    return car;
}

void start_wedding(RoadStart& w, const worldgen::Road& road, std::size_t road_index, float s, SplitMix64& rng) {
    if (!w.cars || !w.meshes || !w.materials) return;
    const Column c = wedding_column(s, worldgen::total_length(road));
    const eng::Entity lead = spawn_convoy_vehicle(w, road, road_index, vehicles::VehicleKind::Limo, c.along[0],
                                                  c.direction, wedding_white(), kWeddingSpeed, rng);
    w.commands.entity(lead).insert(Convoy{1.0f, true, false});
    const float timers[2] = {3.0f, 4.0f};
    for (std::size_t i = 1; i < c.along.size(); ++i) {
        const vehicles::VehicleKind kind =
            (rng.next_u64() & 1) == 0 ? vehicles::VehicleKind::BeigeSedan : vehicles::VehicleKind::Hatchback;
        const eng::Entity car = spawn_convoy_vehicle(w, road, road_index, kind, c.along[i], c.direction,
                                                     wedding_white(), kWeddingSpeed, rng);
        w.commands.entity(car).insert(Convoy{timers[i - 1], false, false});
    }
    w.notices.write(common::Notify{kWeddingHeadline, kHeadline});
    w.notices.write(common::Notify{kWeddingNotice, kSentence});
}

void start_tractors(RoadStart& w, const worldgen::Road& road, std::size_t road_index, float s, SplitMix64& rng) {
    if (!w.cars || !w.meshes || !w.materials) return;
    const Column c = tractor_column(s, worldgen::total_length(road));
    for (std::size_t i = 0; i < c.along.size(); ++i) {
        const eng::Entity car = spawn_convoy_vehicle(w, road, road_index, vehicles::VehicleKind::Tractor, c.along[i],
                                                     c.direction, std::nullopt, kTractorSpeed, rng);
        if (i == 0) w.commands.entity(car).insert(Convoy{1.5f, true, false});
    }
    w.notices.write(common::Notify{kTractorHeadline, kHeadline});
}

void start_marathon(RoadStart& w, const worldgen::Road& road, std::size_t road_index, float s, SplitMix64& rng) {
    if (!w.people) return;
    const float length = worldgen::total_length(road);
    const float dir = marathon_direction(s, length);
    for (const float along : marathon_starts(s, length, dir)) {
        const glm::vec3 at = worldgen::road_point_at(road, along).point + glm::vec3(0.0f, kRunnerRise, 0.0f);
        const characters::Look look = characters::random_look(rng.state);
        const eng::Entity person = characters::spawn_character(w.commands, *w.people, at, 0.0f, look);
        const float u1 = rng.next_unit(), u2 = rng.next_unit();
        const glm::vec2 spot{at.x, at.z};
        w.commands.entity(person).insert(
            Part{}, npc::Pedestrian{spot, spot, 5.0f, 9999.0f, 0.0f, 9999.0f, 0.0f},
            Runner{road_index, along, dir, u2 * 1.4f + 3.2f, u1 * 5.0f - 2.5f});
    }
    w.notices.write(common::Notify{kMarathonHeadline, kHeadline});
}

void convoy_reactions(eng::Res<eng::Time> time, eng::ResMut<Happenings> h, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> places, ConvoyCars cars,
                      eng::MessageReader<common::GameEvent> events, std::optional<eng::ResMut<economy::Stats>> stats,
                      std::optional<eng::Res<characters::CharacterAssets>> people, eng::Commands commands,
                      eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> fx,
                      eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings) {
    std::vector<glm::vec3> honks;
    for (const common::GameEvent& event : events.read())
        if (const auto* honk = std::get_if<common::event::Honk>(&event); honk && honk->by_player)
            honks.push_back(honk->at);
    const float dt = time->delta_secs();
    const bool wedding = h.read().current == kWeddingConvoy;
    std::optional<glm::vec3> you;
    if (player->vehicle) {
        if (const eng::GlobalTransform* g = places.get(*player->vehicle)) you = g->translation();
    } else if (player->body) {
        if (const eng::GlobalTransform* g = places.get(*player->body)) you = g->translation();
    }
    cars.each([&](eng::Entity e, Convoy& c, vehicles::Vehicle& v, const eng::GlobalTransform& g, npc::TrafficAi* ai,
                  vehicles::VehicleInput* input) {
        const glm::vec3 at = g.translation();
        if (horn_due(c, dt, wedding, v.wrecked)) {
            sounds.write(common::PlaySfx{at, 1.0f, wedding ? 1.25f : 0.7f, common::Sfx::Honk});
            if (!wedding) {
                says.write(npc::Say{kTractorShout, e, v.half_extents.y + 2.2f});
            } else {
                const glm::vec3 back = unit_or_zero(g.rotation() * glm::vec3(0.0f, 0.0f, 1.0f));
                fx.write(common::SpawnFx{at + 3.0f * back + glm::vec3(0.0f, 1.2f, 0.0f), glm::vec3(0.0f), 8, 1.0f,
                                         common::FxKind::Glitch});
                says.write(chatter::say_line_ref(e, chatter::code(chatter::SpeakerKind::Partygoer),
                                                 chatter::code(chatter::Topic::Party), v.half_extents.y + 2.0f));
            }
        }
        if (!wedding || !c.lead) return;
        if (honk_answers(h.read().wished, at, honks)) {
            h->wished = true;
            if (stats) (*stats)->weddingluck += 1;
            earnings.write(economy::Earn{"WEDDING WELL-WISHER", at, 25, false});
            says.write(npc::Say{"THANK YOU! WE LOVE YOU TOO! (WHO ARE YOU?)", e, v.half_extents.y + 2.0f});
            fx.write(common::SpawnFx{at + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f), 8, 1.0f,
                                     common::FxKind::Confetti});
        }
        if (!crash_counts(c, v.last_impact, you, at, v.half_extents.z)) return;
        c.crashed = true;
        if (stats) (*stats)->weddingscrashed += 1;
        v.last_impact = 0.0f;
        v.controller = vehicles::kNobody;
        if (ai) ai->halted = true;
        // Whatever the traffic last asked would keep the limo rolling.
        if (input) {
            *input = vehicles::VehicleInput{};
            input->handbrake = true;
        }
        earnings.write(economy::Earn{"WEDDING CRASHER", std::nullopt, 100, true});
        if (!people) return;
        const glm::vec3 side = unit_or_zero(g.rotation() * glm::vec3(1.0f, 0.0f, 0.0f));
        const char* lines[2] = {"YOU RUINED OUR BIG DAY!", "GET HIM, DARLING!"};
        for (std::uint64_t i = 0; i < 2; ++i) {
            const float sign = i == 0 ? 1.0f : -1.0f;
            const glm::vec3 spot = at + sign * side * (v.half_extents.x + kCoupleSide) + glm::vec3(0.0f, 1.0f, 0.0f);
            std::uint64_t seed = (e.bits() + i) ^ kCoupleSalt;
            const characters::Look look = characters::random_look(seed);
            const eng::Entity person = characters::spawn_character(commands, **people, spot, 0.0f, look);
            const glm::vec2 flat{spot.x, spot.z};
            commands.entity(person).insert(Part{}, npc::Pedestrian{flat, flat, 30.0f, 5.0f, 0.0f, 9.0f, 0.0f});
            // One of them takes it outside.
            if (i == 0) brawl::start_brawl(commands, person, lines[0], false);
            says.write(npc::Say{lines[i], person, 2.3f});
        }
    });
}

void run_marathon(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout, Runners runners,
                  eng::MessageWriter<npc::Say> says) {
    if (!layout) return;
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();
    const std::vector<worldgen::Road>& roads = (*layout)->roads;
    runners.each([&](eng::Entity e, Runner& r, characters::Character& c, eng::LinearVelocity& v,
                     const eng::GlobalTransform& g) {
        if (r.road >= roads.size()) return;
        const glm::vec3 at = g.translation();
        const Stride s = runner_stride(roads[r.road], r, {at.x, at.z}, {v.value.x, v.value.z}, dt);
        r = s.runner;
        v.value.x += s.dv.x;
        v.value.z += s.dv.y;
        if (s.facing) c.target_yaw = *s.facing;
        c.grounded = true;
        c.tilt = 0.0f;
        if (const std::optional<std::size_t> shout = runner_shout(elapsed, e.bits(), dt))
            says.write(npc::Say{kRunnerShouts[*shout], e, 2.2f});
    });
}

}  // namespace happenings
