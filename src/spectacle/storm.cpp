// The thunderstorm: a bolt every few seconds near the player, the nearest cow preferred, a
// flash over the screen, thunder and a shake; when it has passed the rain stops and a rainbow
// rises on the far side of the player from the sun.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "spectacle/spectacle.h"

namespace spectacle {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kCowReach = 160.0f;
constexpr float kCowChance = 0.7f;
constexpr float kDiscRadius = 90.0f;
constexpr float kDiscOffset = 25.0f;
constexpr float kBoltLife = 0.35f;
constexpr float kFlingReach = 12.0f;
constexpr float kRainbowDistance = 700.0f;
constexpr float kRainbowDrop = 20.0f;
constexpr float kRainbowLife = 90.0f;
constexpr float kFlashAlpha = 0.55f, kGentleFlashAlpha = 0.15f;

std::optional<glm::vec3> player_at(const Opt<player::PlayerState>& player,
                                   eng::Query<const eng::GlobalTransform&>& placed) {
    if (!player) return std::nullopt;
    return player::driven_or_body_position(**player, placed);
}

}  // namespace

float thunder_volume(float d) { return std::clamp(1.6f - d / 200.0f, 0.4f, 1.6f); }
float strike_shake(float d) { return std::max(0.5f - d / 300.0f, 0.1f); }

RainbowPlace rainbow_place(glm::vec3 player, float t) {
    float theta = 0.0f;
    if (t >= 0.2f && t < 0.8f)
        theta = (t - 0.2f) / 0.6f * kPi;
    else if (t < 0.2f)
        theta = (t + 0.2f) / 0.4f * kPi + kPi;
    else
        theta = (t - 0.8f) / 0.4f * kPi + kPi;
    const glm::vec2 h = glm::normalize(glm::vec2(0.9f * std::cos(theta), 0.42f));
    return {{player.x - kRainbowDistance * h.x, player.y - kRainbowDrop, player.z - kRainbowDistance * h.y},
            std::atan2(h.x, h.y)};
}

float rainbow_scale(float age) {
    const float s = std::min(age / 3.0f, 1.0f) * std::clamp((kRainbowLife - age) * 0.125f, 0.0f, 1.0f);
    return std::max(s, 0.001f);
}

void storm_tick(eng::Res<eng::Time> time, Opt<SpectacleAssets> assets, Opt<worldgen::IslandLayout> layout,
                Opt<player::PlayerState> player, Opt<sky::TimeOfDay> clock, eng::ResMut<Storm> storm,
                std::optional<eng::ResMut<sky::Weather>> weather, eng::Query<const eng::GlobalTransform&> placed,
                StormCows cows, eng::Query<eng::Entity, Bolt&, eng::Transform&> bolts, eng::Commands commands,
                eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<common::Notify> notices,
                eng::Local<std::uint32_t> strikes) {
    if (!assets) return;
    const SpectacleAssets& looks = **assets;
    const float dt = time->delta_secs();
    const glm::vec3 p = player_at(player, placed).value_or(glm::vec3(0.0f));

    for (auto [e, bolt, at] : bolts) {
        bolt.age += dt;
        at.scale = glm::vec3(std::sin(40.0f * bolt.age) > -0.3f ? 1.0f : 0.001f);
        if (bolt.age > kBoltLife) commands.entity(e).despawn();
    }
    if (storm.read().flash > 0.0f) storm->flash = std::max(storm.read().flash - 3.0f * dt, 0.0f);

    if (storm.read().remaining > 0.0f) {
        Storm& s = *storm;
        s.remaining -= dt;
        s.active = true;
        s.strike_timer -= dt;
        if (s.strike_timer <= 0.0f) {
            ++*strikes;  // wraps, as a u32 does
            ::SplitMix64 rng{(static_cast<std::uint64_t>(*strikes) * 7919u + 13u) ^ 0x9E3779B97F4A7C15ull};
            s.strike_timer = rng.next_unit() * 4.0f + 2.5f;

            std::optional<glm::vec3> cow;
            float nearest = kCowReach;
            for (auto [where, velocity] : cows) {
                const glm::vec3 c = where.translation();
                const float d = glm::distance(c, p);
                // Of cows equally near, the first found.
                if (d <= kCowReach && (!cow || d < nearest)) {
                    nearest = d;
                    cow = c;
                }
            }
            glm::vec3 strike(0.0f);
            if (cow && rng.next_unit() < kCowChance) {
                strike = *cow;
            } else {
                const float angle = rng.next_unit() * 2.0f * kPi;
                const float radius = std::sqrt(rng.next_unit()) * kDiscRadius;
                strike.x = p.x + radius * std::cos(angle) + kDiscOffset;
                strike.z = p.z + radius * std::sin(angle) + kDiscOffset;
                strike.y = std::max(layout ? worldgen::height_at(**layout, strike.x, strike.z) : 0.0f, 0.0f);
            }
            commands.spawn(eng::Name{"Lightning"}, Bolt{}, eng::Mesh3d{looks.bolt_mesh},
                           eng::MeshMaterial3d<eng::StandardMaterial>{looks.bolt_material},
                           eng::Transform::from_translation(strike), eng::Visibility{}, eng::NotShadowCaster{});
            s.flash = 1.0f;
            effects.write(common::SpawnFx{strike, {0.0f, 8.0f, 0.0f}, 40, 1.0f, common::FxKind::Sparks});
            effects.write(common::SpawnFx{strike + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 1, 1.0f,
                                          common::FxKind::Flash});
            const float d = glm::distance(p, strike);
            sounds.write(common::PlaySfx{std::nullopt, thunder_volume(d), 0.3f, common::Sfx::BigCrash});
            shakes.write(common::Shake{strike_shake(d)});
            for (auto [where, velocity] : cows) {
                const glm::vec3 c = where.translation();
                if (!(glm::distance(c, strike) <= kFlingReach)) continue;
                const std::optional<glm::vec2> n = horizontal_unit(strike, c);
                const glm::vec2 side = n ? 6.0f * *n : glm::vec2(0.0f);
                if (velocity) velocity->value += glm::vec3(side.x, 22.0f, side.y);
                effects.write(common::SpawnFx{c, glm::vec3(0.0f), 6, 1.0f, common::FxKind::Fire});
            }
        }
        if (s.remaining <= 0.0f && weather) (*weather)->rain_target = 0.0f;
        return;
    }
    if (!storm.read().active) return;
    storm->active = false;
    const RainbowPlace place = rainbow_place(p, clock ? (*clock)->time : 0.5f);
    eng::Transform at{place.at, glm::angleAxis(place.yaw, glm::vec3(0.0f, 1.0f, 0.0f))};
    at.scale = glm::vec3(0.001f);
    commands.spawn(eng::Name{"Rainbow"}, Rainbow{}, eng::Mesh3d{looks.rainbow_mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{looks.rainbow_material}, at, eng::Visibility{},
                   eng::NotShadowCaster{});
    notices.write(common::Notify{std::string(kRainbowNotice), 0});
}

void storm_flash(eng::Res<Storm> storm, Opt<settings::Settings> settings,
                 eng::Query<eng::ui::BackgroundColor&, eng::With<FlashOverlay>> overlays, eng::Commands commands,
                 eng::Local<bool> made) {
    namespace ui = eng::ui;
    if (!*made) {
        *made = true;
        ui::Node node;
        node.position_type = ui::PositionType::Absolute;
        node.width = ui::Val::percent(100.0f);
        node.height = ui::Val::percent(100.0f);
        commands.spawn(eng::Name{"Storm flash"}, FlashOverlay{}, node, ui::BackgroundColor{glm::vec4(0.0f)},
                       ui::GlobalZIndex{-880}, ui::Pickable::ignore());
        return;
    }
    const bool gentle = settings && (*settings)->reduced_motion;
    const float alpha = storm->flash * (gentle ? kGentleFlashAlpha : kFlashAlpha);
    const glm::vec4 colour(0.9f, 0.95f, 1.0f, alpha);  // sRGB, as the interface takes it
    overlays.each([&](eng::ui::BackgroundColor& background) {
        if (background.color != colour) background.color = colour;
    });
}

void rainbow_fade(eng::Res<eng::Time> time, eng::Query<eng::Entity, Rainbow&, eng::Transform&> rainbows,
                  eng::Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, rainbow, at] : rainbows) {
        rainbow.age += dt;
        at.scale = glm::vec3(rainbow_scale(rainbow.age));
        if (rainbow.age > kRainbowLife) commands.entity(e).despawn();
    }
}

}  // namespace spectacle
