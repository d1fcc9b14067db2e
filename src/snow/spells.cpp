// Snow spells and sandstorms: rolled on their own timers from the game clock, eased, and
// weighed by where the camera is.
#include <string>

#include "engine/numeric.h"
#include "noise/noise.h"
#include "snow/snow.h"

namespace snow {
namespace {

constexpr float kBlizzardFrom = 0.9f;
constexpr float kSnowEase = 0.04f;  // a full change of level takes 25 s
constexpr float kSandEase = 0.08f;

void notice(SnowNotices& out, std::string_view text, std::uint8_t kind) {
    if (out.count < out.lines.size()) out.lines[out.count++] = {text, kind};
}

}  // namespace

std::uint64_t roll_state(float elapsed, std::uint64_t salt) {
    return eng::saturating_cast<std::uint64_t>(elapsed * 1000.0f) ^ salt;
}

float spell_level(float d2, float d3) {
    if (d2 < 0.55f) return 0.25f + 0.2f * d3;   // light
    if (d2 < 0.88f) return 0.5f + 0.22f * d3;   // moderate
    return 0.92f + 0.08f * d3;                  // a blizzard
}

float advance_snowfall(Snowfall& snow, float dt, float elapsed, float rain, sky::SkyTint& tint, SnowNotices& notices) {
    snow.snow_timer -= dt;
    if (snow.snow_timer <= 0.0f) {
        SplitMix64 rng{roll_state(elapsed, kSnowSalt)};
        const float d1 = rng.next_unit();
        const float d2 = rng.next_unit();
        const float d3 = rng.next_unit();
        snow.snow_timer = 90.0f + 150.0f * d1;
        const float old = snow.snow_target;
        snow.snow_target = spell_level(d2, d3);
        if (old < kBlizzardFrom && snow.snow_target > kBlizzardFrom && tint.north > 0.5f)
            notice(notices, kBlizzardWarning, 2);
    }
    // Rain in the north falls as heavy snow.
    snow.intensity = ease_toward(snow.intensity, std::max(snow.snow_target, 0.9f * rain), kSnowEase * dt);
    snow.amount = smoothstep((tint.north - 0.35f) / 0.45f) * snow.intensity * (1.0f - tint.tunnel);
    tint.blizzard = snow.amount;

    snow.sand_timer -= dt;
    if (snow.sand_timer <= 0.0f) {
        SplitMix64 rng{roll_state(elapsed, kSandSalt)};
        const float d1 = rng.next_unit();
        if (snow.sand_target > 0.5f) {
            // A storm that is blowing always ends.
            snow.sand_target = 0.0f;
            snow.sand_timer = 240.0f + 240.0f * d1;
        } else {
            const float d2 = rng.next_unit();
            if (d1 < 0.4f) {
                snow.sand_target = 1.0f;
                snow.sand_timer = 70.0f + 50.0f * d2;
                if (tint.mainland > 0.5f) {
                    notice(notices, kSandstormHeadline, 0);
                    notice(notices, kSandstormWarning, 2);
                }
            } else {
                snow.sand_timer = 120.0f + 180.0f * d2;
            }
        }
    }
    snow.sand = ease_toward(snow.sand, snow.sand_target, kSandEase * dt);
    const float seen = smoothstep((tint.mainland - 0.3f) * 2.0f) * snow.sand * (1.0f - tint.tunnel);
    tint.sandstorm = seen;
    return seen;
}

void update_snowfall(eng::Res<eng::Time> clock, eng::Res<sky::TimeOfDay> day, eng::Res<sky::Weather> weather,
                     eng::ResMut<sky::SkyTint> tint, eng::ResMut<Snowfall> snow,
                     eng::Query<eng::Mut<eng::Visibility>, const eng::MeshMaterial3d<SnowMaterial>&, eng::With<Flakes>>
                         flakes,
                     eng::ResMut<eng::Assets<SnowMaterial>> materials, eng::MessageWriter<common::Notify> notices) {
    const float elapsed = clock->elapsed_secs();
    SnowNotices sent;
    const float sand = advance_snowfall(*snow, clock->delta_secs(), elapsed, weather->rain, *tint, sent);
    for (std::size_t i = 0; i < sent.count; ++i)
        notices.write(common::Notify{std::string(sent.lines[i].text), sent.lines[i].kind});
    const float amount = snow.read().amount;

    auto found = flakes.single();
    if (!found) return;
    auto& [visibility, handle] = *found;
    const sky::SkyTint& here = tint.read();
    // Shown for the first seconds whatever the weights, so the shader is built while loading
    // hides it; after that only while something falls: the south of the north has no snow, and
    // drawing its empty field costs a software renderer every flake's vertices.
    const bool show = sand > 0.01f || amount > 0.01f || elapsed < 4.0f;
    const eng::Visibility::Mode mode = show ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    if (visibility->mode != mode) visibility.write().mode = mode;

    const SnowMaterial* current = materials.read().get(handle.material);
    if (!current) return;
    if (sand <= 0.01f && amount <= 0.01f) {
        if (current->extension.params.x == 0.0f) return;
        materials->get_mut(handle.material)->extension.params.x = 0.0f;
        return;
    }
    glm::vec3 sun = sky::sun_direction(day->time);
    const sky::SkyColours colours = sky::compute_sky_colours(sun, here, weather->rain);
    materials->get_mut(handle.material)->extension =
        flake_params(amount, sand, elapsed, colours.horizon, colours.day, weather->fog, here.blizzard);
}

}  // namespace snow
