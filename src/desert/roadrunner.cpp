// The roadrunner: by day, now and then, a bird bursts out of the scrub 24 m ahead of a car on a
// desert country road and races it at up to 26 m/s. Outrun it for 2.5 s and it pays; after
// 22 s it toots twice and is gone into the desert.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "desert/shared.h"
#include "desert/systems.h"
#include "engine/log.h"
#include "worldgen/queries.h"

namespace desert {
namespace {

constexpr float kBirdTop = 26.0f;  // m/s, the 94 km/h of its notice
constexpr float kStartAhead = 24.0f;
constexpr float kFirstCooldown = 90.0f;
constexpr float kGiveUpBelow = 5.0f;
constexpr float kAheadToWin = 2.5f;
constexpr float kBirdWinsAfter = 22.0f;
constexpr float kTootGap = 0.35f;
constexpr float kBirdScale = 1.7f;
constexpr glm::vec3 kHip{0.05f, 0.36f, 0.0f};

// The level unit vector of a 2D heading, or `fallback`.
glm::vec2 unit_or(glm::vec2 v, glm::vec2 fallback) {
    const float len = glm::length(v);
    const float inv = 1.0f / len;
    return std::isfinite(inv) && inv > 0.0f ? v * inv : fallback;
}

}  // namespace

void roadrunner_race(eng::Commands commands, eng::Res<eng::Time> clock, eng::Res<sky::TimeOfDay> day,
                     eng::Res<sky::SkyTint> tint, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     eng::Res<props::PropAssets> assets, eng::Res<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                     eng::Query<eng::Transform&, eng::With<RoadrunnerPart>> bird,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<economy::Stats> stats,
                     eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                     eng::Local<RaceState> state) {
    if (!layout) return;
    const worldgen::IslandLayout& world = **layout;
    RaceState& race = *state;
    if (!race.boxes) race.boxes = road_boxes(world.roads);
    const float dt = clock->delta_secs();

    const std::optional<Driver> driver = driver_of(*player, vehicles);

    if (!race.root) {
        if (!driver || !in_band(driver->at.x)) return;
        const float hour = day->time * 24.0f;
        if (!(hour >= 7.0f && hour < 19.0f) || !(tint->sandstorm <= 0.05f)) return;
        if (!(driver->speed >= 12.0f && driver->speed < 45.0f)) return;
        if (race.cooldown == 0.0f) race.cooldown = kFirstCooldown;
        race.cooldown -= dt;
        if (race.cooldown > 0.0f) return;
        const std::optional<RoadHit> hit = road_under(world, driver->at, &*race.boxes);
        if (!hit) return;
        const worldgen::Road& road = world.roads[hit->road];
        const worldgen::RoadPoint at = worldgen::road_point_at(road, hit->along);
        const float dir = glm::dot(driver->velocity, at.direction) >= 0.0f ? 1.0f : -1.0f;
        const float start = hit->along + kStartAhead * dir;
        if (!(start >= 10.0f && start <= worldgen::total_length(road) - 60.0f)) return;

        SplitMix64 next{eng::saturating_cast<std::uint64_t>(clock->elapsed_secs() * 10.0f) ^ world.seed ^
                        0x9E3779B97F4A5708ull};
        race.cooldown = 150.0f + 150.0f * next.next_unit();
        const auto [body, leg] = build_roadrunner_meshes(race.meshes, *meshes);
        const eng::MeshMaterial3d<wind::WindMaterial> look{assets->tree_material};
        const eng::Entity root = commands
                                     .spawn(eng::Name{"Roadrunner"}, Roadrunner{}, RoadrunnerPart{}, eng::Mesh3d{body},
                                            look, eng::Transform{driver->at, kNoTurn, glm::vec3{kBirdScale}})
                                     .id();
        race.leg_a = commands
                         .spawn(RoadrunnerLeg{-1.0f}, RoadrunnerPart{}, eng::Mesh3d{leg}, look,
                                eng::Transform::from_translation({-kHip.x, kHip.y, kHip.z}), eng::ChildOf{root})
                         .id();
        race.leg_b = commands
                         .spawn(RoadrunnerLeg{1.0f}, RoadrunnerPart{}, eng::Mesh3d{leg}, look,
                                eng::Transform::from_translation(kHip), eng::ChildOf{root})
                         .id();
        race.root = root;
        race.road = hit->road;
        race.s = start;
        race.dir = dir;
        race.side = 1.0f;
        race.speed = driver->speed;
        race.stride = race.race_time = race.ahead_time = race.phase_time = 0.0f;
        race.veer = 10.0f;
        race.dust_time = 0.0f;
        race.toots = 0;
        race.phase = RacePhase::Racing;
        if (!race.explained) {
            race.explained = true;
            notices.write({"A roadrunner has come out of the scrub and is racing you. It can do 94 km/h. It knows "
                           "you can't.",
                           2});
        }
        eng::log_info("[roadrunner] out of the scrub on road #{} at {} m", race.road, whole(start));
        return;
    }

    // A road the layout no longer has ends the race where it stands.
    if (race.road >= world.roads.size()) {
        commands.entity(*race.root).despawn();
        race.root.reset();
        return;
    }
    const worldgen::Road& road = world.roads[race.road];
    const float length = worldgen::total_length(road);
    std::optional<float> player_s;
    if (driver)
        if (const std::optional<RoadHit> hit = road_under(world, driver->at, &*race.boxes); hit && hit->road == race.road)
            player_s = hit->along;
    const float v = driver ? driver->speed : 0.0f;
    race.race_time += dt;
    race.phase_time += dt;

    switch (race.phase) {
        case RacePhase::Racing: {
            race.veer = ease_toward(race.veer, 0.0f, 8.0f * dt);
            if (!player_s) {
                race.phase = RacePhase::GivenUp;
                race.phase_time = 0.0f;
                break;
            }
            const float lead = (race.s - *player_s) * race.dir;
            const float target = std::clamp((7.0f - lead) * 1.3f + v, 0.0f, kBirdTop);
            race.speed = ease_toward(race.speed, target, 14.0f * dt);
            race.ahead_time = lead < -4.0f ? race.ahead_time + dt : 0.0f;
            if (race.ahead_time > kAheadToWin) {
                race.phase = RacePhase::Outrun;
                race.phase_time = 0.0f;
                notices.write({"YOU OUTRAN THE ROADRUNNER", 0});
                earnings.write(economy::Earn{"FASTER THAN A BIRD", std::nullopt, 30, false});
                stats->desert |= kRoadrunnerOutrun;
                eng::log_info("[roadrunner] outrun");
            } else if (race.race_time > kBirdWinsAfter) {
                race.phase = RacePhase::Won;
                race.phase_time = 0.0f;
                notices.write({"The roadrunner goes up a gear, toots twice and is gone into the desert. It wasn't even "
                               "trying.",
                               2});
                eng::log_info("[roadrunner] won");
            } else if (v < kGiveUpBelow) {
                race.phase = RacePhase::GivenUp;
                race.phase_time = 0.0f;
            }
            break;
        }
        case RacePhase::Won:
            race.speed = ease_toward(race.speed, 34.0f, 16.0f * dt);
            while (race.toots < 2 && race.phase_time > static_cast<float>(race.toots) * kTootGap) {
                ++race.toots;
                if (eng::Transform* root = bird.get(*race.root))
                    sounds.write({root->translation, 1.1f, 2.3f, common::Sfx::ClownHorn});
            }
            if (race.phase_time > 1.2f) race.veer += 9.0f * dt;
            break;
        case RacePhase::Outrun:
        case RacePhase::GivenUp:
            race.speed = ease_toward(race.speed, 3.0f, 10.0f * dt);
            race.veer += 2.0f * std::min(race.phase_time, 3.0f) * dt;
            break;
    }

    race.s += race.speed * dt * race.dir;
    const bool off_ends = race.s < 3.0f || race.s > length - 3.0f;
    const worldgen::RoadPoint at = worldgen::road_point_at(road, std::clamp(race.s, 0.0f, length));
    const glm::vec2 heading = unit_or(race.dir * glm::vec2{at.direction.x, at.direction.z}, {0.0f, 1.0f});
    const glm::vec2 out = race.side * glm::vec2{-heading.y, heading.x};
    const glm::vec2 beside = glm::vec2{at.point.x, at.point.z} + (road.half_width + 2.3f + race.veer) * out;
    glm::vec3 ground{beside.x, worldgen::height_at(world, beside.x, beside.y), beside.y};
    // Off an embankment or a bridge it keeps to the road's edge.
    if (ground.y < at.point.y - 2.5f) {
        const glm::vec2 edge = glm::vec2{at.point.x, at.point.z} + (road.half_width - 0.8f) * out;
        ground = {edge.x, at.point.y + 0.05f, edge.y};
    }

    race.stride += (2.2f * race.speed + 3.0f) * dt;
    const float pace = std::min(race.speed / kBirdTop, 1.0f);
    const float lean = std::min(0.05f * race.veer, 0.8f);
    const glm::vec2 face = unit_or(heading + out * lean, heading);
    if (eng::Transform* root = bird.get(*race.root)) {
        root->translation = ground + glm::vec3{0.0f, 0.06f * pace * std::abs(std::sin(2.0f * race.stride)), 0.0f};
        root->rotation = about_y(std::atan2(-face.x, -face.y)) * glm::angleAxis(-0.25f * pace, glm::vec3{1, 0, 0});
    }
    const float swing = 0.2f + 0.9f * std::min(race.speed / 20.0f, 1.0f);
    if (eng::Transform* leg = bird.get(race.leg_a))
        leg->rotation = glm::angleAxis(std::sin(race.stride) * swing, glm::vec3{1, 0, 0});
    if (eng::Transform* leg = bird.get(race.leg_b))
        leg->rotation = glm::angleAxis(std::sin(race.stride + std::numbers::pi_v<float>) * swing, glm::vec3{1, 0, 0});

    race.dust_time -= dt;
    if (race.dust_time <= 0.0f && race.speed > 6.0f) {
        race.dust_time = 0.1f;
        effects.write({ground + glm::vec3{0.0f, 0.1f, 0.0f}, {-2.0f * heading.x, 0.5f, -2.0f * heading.y}, 1, 0.28f,
                       common::FxKind::Dust});
    }

    const bool keep = driver && !off_ends && glm::distance(driver->at, ground) <= 320.0f && race.veer <= 45.0f &&
                      (race.phase == RacePhase::Racing || race.phase_time <= 8.0f);
    if (!keep) {
        commands.entity(*race.root).despawn();
        race.root.reset();
    }
}

}  // namespace desert
