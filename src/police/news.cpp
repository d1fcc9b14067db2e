// The NEWS 7 helicopter: a long chase at three stars draws it; it circles high above the
// player with its nose on them and tells the chase each frame whether it is filming.
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

#include "police/helpers.h"
#include "police/police.h"
#include "police_state/helicopter.h"

namespace police {
namespace {

constexpr std::uint8_t kNewsStars = 3;
constexpr float kNewsAfter = 40.0f;  // s of chase
constexpr glm::vec3 kNewsArrival{-180.0f, 110.0f, 140.0f};
constexpr float kOrbitRadius = 55.0f;
constexpr float kOrbitSpeed = 0.16f;
constexpr float kOrbitHeight = 64.0f;
constexpr float kNewsTopSpeed = 32.0f;
constexpr float kNewsLeaveTime = 10.0f;
constexpr glm::vec3 kNewsLeaveStep{-50.53f, 20.21f, 25.26f};  // 60 m along (−10, 4, 5)

}  // namespace

bool news_heli_wanted(float stars, float chase_time) {
    return chase::whole_level_byte(stars) >= kNewsStars && chase_time > kNewsAfter;
}

glm::vec3 news_wish(glm::vec3 offset) {
    const float sq = glm::dot(offset, offset);
    return sq > kNewsTopSpeed * kNewsTopSpeed ? offset / std::sqrt(sq) * kNewsTopSpeed : offset;
}

void fly_news_helicopter(eng::Commands commands, eng::Res<eng::Time> time,
                         std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                         eng::ResMut<chase::Wanted> wanted, std::optional<eng::Res<props::PropAssets>> props,
                         std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes, PlacedQuery placed,
                         NewsHelis helis, eng::MessageWriter<common::HoldSfx> hold,
                         eng::MessageWriter<common::Notify> notices) {
    const float dt = time->delta_secs();
    const float elapsed = time->elapsed_secs();
    chase::Wanted& w = *wanted;
    const std::optional<glm::vec3> target = player_target(*player, placed);
    const std::uint8_t stars = chase::whole_level_byte(w.stars);

    if (news_heli_wanted(w.stars, w.chase_time) && helis.count() == 0 && target && props && meshes) {
        const HelicopterLook look{"News helicopter", srgb(0.98f, 0.6f, 0.12f), srgb(0.95f, 0.95f, 0.97f),
                                  srgb(0.08f, 0.12f, 0.35f), "NEWS 7"};
        const HeliSpawn spawned =
            spawn_helicopter(commands, **meshes, (*props)->prop_material, look, *target + kNewsArrival);
        NewsHeli heli;
        heli.phase = std::fmod(elapsed, glm::two_pi<float>());
        commands.entity(spawned.body).insert(heli);
        notices.write({"THE NEWS HELICOPTER! YOU'RE ON LIVE TV", 1});
        notices.write({"NEWS 7 is filming the chase, live. Get away on air and it pays (and it's in the morning paper).",
                       2});
    }

    bool on_air = false;
    helis.each([&](eng::Entity e, NewsHeli& heli, eng::Transform& t) {
        if (stars == 0 && heli.leave_timer <= 0.0f) heli.leave_timer = kNewsLeaveTime;
        glm::vec3 destination = t.translation;
        if (heli.leave_timer > 0.0f) {
            heli.leave_timer -= dt;
            if (heli.leave_timer <= 0.0f) {
                commands.entity(e).despawn();
                return;
            }
            destination = t.translation + kNewsLeaveStep;
        } else if (target) {
            const float angle = heli.phase + kOrbitSpeed * elapsed;
            const float ground = layout ? worldgen::height_at(**layout, target->x, target->z) : target->y;
            destination = {target->x + kOrbitRadius * std::cos(angle), std::max(ground, target->y) + kOrbitHeight,
                           target->z + kOrbitRadius * std::sin(angle)};
            on_air = true;
        }
        const float a = std::min(0.8f * dt, 1.0f);
        heli.velocity = heli.velocity * (1.0f - a) + news_wish(destination - t.translation) * a;
        t.translation += heli.velocity * dt;

        if (target) {
            const glm::vec2 to{target->x - t.translation.x, target->z - t.translation.z};
            const float length = glm::length(to);
            if (length > 1.0f) {
                const Attitude now = attitude_of(t.rotation);
                Attitude next;
                next.yaw = turn_towards(now.yaw, std::atan2(-to.x / length, -to.y / length), 1.2f, dt);
                next.pitch = -0.08f;
                t.rotation = rotation_of(next);
            }
        }
        hold.write({e, 0.45f, 1.05f, common::Sfx::HeliRotor});
    });
    w.on_air = on_air;
}

}  // namespace police
