// The scenes of the crimes: who is spawned where, and what they say as it starts.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

#include "brawl/brawl.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "crime/crime.h"
#include "engine/log.h"
#include "npc/traffic.h"
#include "vehicles/spawn.h"

namespace crime {
namespace {

using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kPersonSay = 2.3f;
constexpr float kCarSay = 2.4f;
constexpr float kBesideVictim = 1.2f;  // m beyond the victim, away from the player
constexpr float kMuggerOff = 7.0f;
constexpr float kShortestRobberyRoad = 60.0f;
constexpr float kRightOfCentre = 2.3f;  // m: the lane, seen in the direction of travel
constexpr float kCarRise = 1.3f;

npc::Say line(eng::Entity speaker, SpeakerKind kind, Topic topic, float height) {
    return chatter::say_line_ref(speaker, chatter::code(kind), chatter::code(topic), height);
}

glm::vec2 unit_or(glm::vec2 v, glm::vec2 otherwise) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : otherwise;
}

// A walker of the island as the pedestrian module keeps one, standing at (x, z) for `hold` s.
npc::Pedestrian standing_at(glm::vec2 xz, float roam, float hold) {
    npc::Pedestrian p;
    p.home = p.target = xz;
    p.roam_radius = roam;
    p.wander_timer = hold;
    p.dodge_timer = 0.0f;
    p.remark_cooldown = 9.0f;
    p.knock_cooldown = 0.0f;
    return p;
}

npc::TrafficAi driver_on_road(std::uint64_t road, const characters::Look& look, float along, float sign, float speed) {
    npc::TrafficAi ai;
    ai.road = road;
    ai.driver_look = look;
    ai.along = along;
    ai.direction = sign;
    ai.cruise_speed = speed;
    ai.honk_cooldown = 3.0f;
    return ai;
}

}  // namespace

SplitMix64 attempt_stream(std::uint64_t crimes, std::uint64_t world_seed) {
    return SplitMix64{(crimes * 48271ull) ^ world_seed ^ 0x9E3779B97F4A7C15ull};
}

characters::Look thief_look(SplitMix64& rng) {
    characters::Look look;
    look.skin = rng.next_u64() % 5;
    look.shirt = 7;
    look.trousers = 0;
    look.hat_colour = 0;
    look.glasses = 1;
    look.face_piece = static_cast<std::uint8_t>(rng.next_u64() % 3);
    look.back_piece = 0;
    look.hat = characters::hat::kBucket;
    look.vest = false;
    return look;
}

std::tuple<eng::Entity, glm::vec3> spawn_victim(Scene& scene, glm::vec3 spot) {
    const float y = std::max(worldgen::height_at(scene.layout, spot.x, spot.z), spot.y) + 1.0f;
    const glm::vec3 at{spot.x, y, spot.z};
    const characters::Look look = characters::random_look(scene.rng.state);
    const eng::Entity e = characters::spawn_character(scene.commands, scene.people, at, 0.0f, look);
    scene.commands.entity(e).insert(standing_at({spot.x, spot.z}, 40.0f, 3.0f));
    return {e, at};
}

eng::Entity spawn_bag_snatcher(Scene& scene, eng::Entity victim, glm::vec3 victim_at) {
    const glm::vec2 d = unit_or({victim_at.x - scene.at.x, victim_at.z - scene.at.z}, {1.0f, 0.0f});
    const glm::vec3 at{victim_at.x + kBesideVictim * d.x, victim_at.y + 0.4f, victim_at.z + kBesideVictim * d.y};
    const characters::Look look = thief_look(scene.rng);
    const eng::Entity thief =
        characters::spawn_character(scene.commands, scene.people, at, std::atan2(-d.x, -d.y), look);
    Thief mark;
    mark.victim = victim;
    mark.flee_dir = glm::vec3(d.x, 0.0f, d.y);
    scene.commands.entity(thief).insert(mark, standing_at({at.x, at.z}, 200.0f, 6.0f));

    eng::StandardMaterial leather;
    leather.base_color = eng::srgb_to_linear(glm::vec4(0.75f, 0.20f, 0.45f, 1.0f));
    scene.commands.spawn(Bag{}, eng::Name{"Snatched bag"},
                         eng::Mesh3d{scene.meshes.add(eng::Mesh::cuboid(glm::vec3(0.35f, 0.30f, 0.14f)))},
                         eng::MeshMaterial3d<eng::StandardMaterial>{scene.materials.add(leather)},
                         eng::Transform::from_translation({0.38f, -0.2f, 0.0f}), eng::Visibility{},
                         eng::ChildOf{thief});

    scene.says.write(line(victim, SpeakerKind::Victim, Topic::Robbed, kPersonSay));
    scene.says.write(line(thief, SpeakerKind::Crook, Topic::Snatch, kPersonSay));
    scene.notices.write(common::Notify{"BAG SNATCHER! CATCH THEM", 1});
    return thief;
}

eng::Entity spawn_mugger(Scene& scene) {
    const float u1 = scene.rng.next_unit();
    const float u2 = scene.rng.next_unit();
    const glm::vec2 d = unit_or({2.0f * u1 - 1.0f, 2.0f * u2 - 1.0f}, {1.0f, 0.0f});
    const float x = scene.at.x + kMuggerOff * d.x, z = scene.at.z + kMuggerOff * d.y;
    const float h = std::max(worldgen::height_at(scene.layout, x, z), scene.at.y - 2.0f) + 1.0f;
    const characters::Look look = thief_look(scene.rng);
    const eng::Entity mugger =
        characters::spawn_character(scene.commands, scene.people, {x, h, z}, std::atan2(d.x, d.y), look);
    scene.commands.entity(mugger).insert(standing_at({x, z}, 60.0f, 6.0f));
    const std::uint8_t kind = chatter::code(SpeakerKind::Mugger), topic = chatter::code(Topic::Threat);
    brawl::start_brawl(scene.commands, mugger, chatter::line_ref_text(kind, topic), false);
    scene.says.write(chatter::say_line_ref(mugger, kind, topic, kPersonSay));
    scene.notices.write(common::Notify{"A MUGGER! (FIGHT, OR RUN)", 1});
    return mugger;
}

namespace detail {

glm::vec3 steal_car_unvoiced(Scene& scene, eng::Entity car, vehicles::Vehicle& vehicle, const eng::GlobalTransform& at) {
    vehicle.controller = vehicles::kNonPlayer;
    const glm::vec3 p = at.translation();
    const std::vector<worldgen::Road>& roads = scene.layout.roads;
    std::uint64_t road = 0;
    float along = 0.0f;
    std::optional<float> best;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        if (!(worldgen::total_length(roads[i]) > 20.0f)) continue;
        const worldgen::RoadDistance near = worldgen::road_nearest(roads[i], p.x, p.z);
        if (best && !eng::less_nan_last(near.d, *best)) continue;
        best = near.d;
        road = i;
        along = near.s;
    }
    // Cars face their −Z: a +Z along the road means it is parked against the numbering.
    float sign = 1.0f;
    if (road < roads.size()) {
        const glm::vec3 direction = worldgen::road_point_at(roads[road], along).direction;
        const glm::vec3 back{at.m * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)};
        if (glm::dot(back, direction) > 0.0f) sign = -1.0f;
    }
    const characters::Look look = thief_look(scene.rng);
    hitrun::HitAndRun run;
    run.left = 60.0f;
    run.kind = hitrun::kStolenCar;
    scene.commands.entity(car).insert(driver_on_road(road, look, along, sign, 26.0f), run);
    scene.sounds.write(common::PlaySfx{p, 0.8f, 1.0f, common::Sfx::Alarm});
    scene.says.write(npc::Say{"*CAR ALARM*", car, kCarSay});
    return p;
}

void owner_complains(Scene& scene, eng::Entity owner) {
    scene.says.write(line(owner, SpeakerKind::Driver, Topic::Jacked, kPersonSay));
}

}  // namespace detail

std::optional<std::array<eng::Entity, 3>> start_robbery(Scene& scene, std::uint64_t road_index, float s) {
    if (road_index >= scene.layout.roads.size() || !scene.vehicle_models) return std::nullopt;
    const worldgen::Road& road = scene.layout.roads[road_index];
    const float length = worldgen::total_length(road);
    if (!(length > kShortestRobberyRoad)) {
        // Too short for a getaway with two cruisers behind it.
        eng::log_warn("[crime] no robbery on road {}: {:.0f} m is too short", road_index, length);
        return std::nullopt;
    }
    const float a = std::clamp(s, 30.0f, length - 30.0f);
    const worldgen::RoadPoint here = worldgen::road_point_at(road, a);
    const float sign = scene.rng.next_unit() < 0.5f ? 1.0f : -1.0f;
    const glm::vec2 d = sign * glm::vec2(here.direction.x, here.direction.z);
    const float dl = glm::length(d);
    const glm::vec2 side = dl > 0.0f ? kRightOfCentre * glm::vec2(-d.y, d.x) / dl : glm::vec2(0.0f);
    const float yaw = std::atan2(-d.x, -d.y);
    const auto placed = [&](glm::vec3 p) { return glm::vec3(p.x + side.x, p.y + kCarRise, p.z + side.y); };

    std::array<eng::Entity, 3> cars{};
    cars[0] = vehicles::spawn_vehicle(scene.commands, *scene.vehicle_models, scene.meshes, scene.materials,
                                      vehicles::VehicleKind::BeigeSedan, placed(here.point), yaw,
                                      eng::srgb_to_linear(glm::vec4(0.08f, 0.08f, 0.09f, 1.0f)), vehicles::kNonPlayer,
                                      scene.crimes ^ 0xB4Dull);
    const characters::Look look = thief_look(scene.rng);
    hitrun::HitAndRun run;
    run.left = 75.0f;
    run.kind = hitrun::kGetawayCar;
    scene.commands.entity(cars[0]).insert(driver_on_road(road_index, look, a, sign, 27.0f), run);

    for (std::size_t i = 0; i < 2; ++i) {
        const float back = i == 0 ? 110.0f : 138.0f;
        const float at = std::clamp(a - back * sign, 5.0f, length - 5.0f);
        cars[i + 1] = vehicles::spawn_vehicle(scene.commands, *scene.vehicle_models, scene.meshes, scene.materials,
                                              vehicles::VehicleKind::PoliceCruiser,
                                              placed(worldgen::road_point_at(road, at).point), yaw, std::nullopt,
                                              vehicles::kNonPlayer, scene.crimes * 7ull + i);
        const characters::Look driver = characters::random_look(scene.rng.state);
        hitrun::PursueNpc pursuit;
        pursuit.target = cars[0];
        pursuit.left = 80.0f;
        scene.commands.entity(cars[i + 1]).insert(driver_on_road(road_index, driver, at, sign, 15.0f), pursuit);
    }
    scene.sounds.write(common::PlaySfx{here.point, 0.9f, 1.0f, common::Sfx::Alarm});
    scene.says.write(line(cars[0], SpeakerKind::Getaway, Topic::Drive, kCarSay));
    scene.notices.write(common::Notify{"ROBBERY IN PROGRESS! STOP THE GETAWAY CAR", 0});
    return cars;
}

}  // namespace crime
