// The sun's path and the sky's colours: the one rule every sky-painted thing follows.
#include <cmath>
#include <numbers>

#include "engine/render.h"
#include "noise/noise.h"
#include "sky/colours.h"
#include "sky/sky.h"

namespace sky {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Below this elevation the moon is the light.
constexpr float kMoonBelow = -0.04f;
constexpr float kSunLux = 13000.0f;
constexpr float kMoonLux = 420.0f;

// A colour written in sRGB, as linear.
glm::vec3 srgb(float r, float g, float b) {
    return {eng::srgb_to_linear(r), eng::srgb_to_linear(g), eng::srgb_to_linear(b)};
}

// The sky's gradient pulled toward a region's own look, zenith and horizon apart.
void tint_toward(SkyColours& c, glm::vec3 zenith, float zenith_k, glm::vec3 horizon, float horizon_k) {
    c.zenith = glm::mix(c.zenith, zenith, zenith_k);
    c.horizon = glm::mix(c.horizon, horizon, horizon_k);
}

}  // namespace

glm::vec3 sun_direction(float time) {
    float a = 0.0f;
    if (time >= 0.2f && time < 0.8f)
        a = (time - 0.2f) / 0.6f * kPi;
    else if (time >= 0.8f)
        a = (time - 0.8f) / 0.4f * kPi + kPi;
    else
        a = (time + 0.2f) / 0.4f * kPi + kPi;
    return glm::normalize(glm::vec3(0.9f * std::cos(a), std::sin(a), 0.42f));
}

SkyColours compute_sky_colours(glm::vec3& sun_dir, const SkyTint& tint, float rain) {
    const float e = sun_dir.y;
    const float d = smoothstep((e + 0.06f) / 0.34f);
    const float n = 1.0f - d;
    const float twilight = 1.0f - smoothstep(std::abs(e) / 0.33f);

    SkyColours c;
    c.zenith = glm::mix(srgb(0.22f, 0.45f, 0.85f) * d + srgb(0.012f, 0.018f, 0.055f) * n, srgb(0.24f, 0.26f, 0.52f),
                   0.55f * twilight);
    c.horizon = glm::mix(srgb(0.7f, 0.83f, 0.96f) * d + srgb(0.035f, 0.05f, 0.11f) * n, srgb(1.0f, 0.55f, 0.3f),
                    0.75f * twilight);

    if (const float k = tint.strength; k > 0.0f) tint_toward(c, 0.6f * tint.colour, 0.8f * k, tint.colour, 0.7f * k);
    if (const float m = tint.mainland; m > 0.0f)
        tint_toward(c, srgb(0.42f, 0.57f, 0.8f), 0.42f * m * d, srgb(0.93f, 0.78f, 0.6f) * (0.8f * d + 0.2f),
                    0.65f * m * d);
    if (const float north = tint.north; north > 0.0f)
        tint_toward(c, srgb(0.38f, 0.45f, 0.6f) * (0.9f * d + 0.1f), 0.85f * north,
                    srgb(0.56f, 0.63f, 0.76f) * (0.92f * d + 0.08f), 0.9f * north);
    if (const float w = tint.woods; w > 0.0f)
        tint_toward(c, srgb(0.16f, 0.38f, 0.82f), 0.45f * w * d, srgb(0.86f, 0.85f, 0.78f) * (0.8f * d + 0.2f),
                    0.5f * w * d);
    if (const float s = tint.sandstorm; s > 0.0f)
        tint_toward(c, srgb(0.55f, 0.4f, 0.26f) * (0.88f * d + 0.12f), 0.8f * s,
                    srgb(0.8f, 0.58f, 0.34f) * (0.88f * d + 0.12f), 0.9f * s);

    float peak = 0.0f;
    float q = 0.0f;
    if (e <= kMoonBelow) {
        // The moon stands opposite the sun, but never low: it lights the night from at least 0.25 up.
        sun_dir = glm::normalize(glm::vec3(-sun_dir.x, std::max(-e, 0.25f), -sun_dir.z));
        c.sun_colour = srgb(0.62f, 0.72f, 1.0f);
        peak = kMoonLux;
        q = (e - kMoonBelow) / -0.16f;
    } else {
        const float g = smoothstep((e - 0.02f) / 0.43f);
        const float haze = 0.45f * tint.woods + 0.35f * tint.mainland;
        c.sun_colour = glm::mix(srgb(1.0f, 0.97f, 0.92f) * g + srgb(1.0f, 0.72f, 0.48f) * (1.0f - g),
                           srgb(1.0f, 0.86f, 0.64f), haze);
        peak = kSunLux;
        q = (e - kMoonBelow) / 0.34f;
    }
    c.illuminance = peak * smoothstep(q) * (1.0f - 0.65f * rain) * (1.0f - 0.6f * tint.sandstorm) *
                    (1.0f - 0.45f * tint.desert) * (1.0f - 0.9f * tint.tunnel) * (1.0f - 0.35f * tint.north);
    c.night = 1.0f - smoothstep((e + 0.22f) / 0.24f);
    c.glow = glm::mix(srgb(1.0f, 0.93f, 0.8f), srgb(1.0f, 0.62f, 0.36f), twilight) * (0.9f * twilight + 0.22f) *
             std::max(d, 0.15f) * (1.0f + 0.3f * tint.woods + 0.35f * tint.mainland) * (1.0f - 0.8f * tint.north) *
             (1.0f - 0.7f * tint.sandstorm) * (1.0f - 0.9f * rain);
    c.sun_colour = glm::mix(c.sun_colour, srgb(0.82f, 0.88f, 1.0f), 0.6f * tint.north);

    // The ambient light keeps the clear sky's zenith: rain greys what is seen, not the light.
    const glm::vec3 clear_zenith = c.zenith;
    const float grey = 0.85f * d + 0.15f;
    tint_toward(c, srgb(0.36f, 0.38f, 0.42f) * grey, 0.8f * rain, srgb(0.5f, 0.52f, 0.55f) * grey, 0.8f * rain);

    c.ambient = (650.0f * d + 90.0f) * (1.0f - 0.25f * rain) * (1.0f - 0.3f * tint.desert) *
                (1.0f - 0.85f * tint.tunnel) * (1.0f + 0.45f * tint.north);
    c.ambient_colour = glm::mix(0.55f * clear_zenith + 0.45f, srgb(0.5f, 0.66f, 0.72f), 0.5f * tint.desert);
    c.light_dir = sun_dir;
    c.day = d;
    return c;
}

glm::vec4 sky_colour_toward(glm::vec3 dir, glm::vec3 sun_dir, const SkyPalette& palette) {
    const float c = std::max(glm::dot(dir, sun_dir), 0.0f);
    if (dir.y >= 0.0f) return glm::vec4(sky_above(zenith_weight(dir.y), c, palette), 1.0f);
    const glm::vec3 base = palette.horizon * std::max(0.85f + 0.3f * dir.y, 0.55f);
    return glm::vec4(base + sun_glow(c) * palette.glow, 1.0f);
}

}  // namespace sky
