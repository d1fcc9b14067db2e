// The reflection map's painter.
#include "sky/reflection.h"

#include <algorithm>

#include "engine/render.h"

namespace sky {
namespace {

// Of the ground seen below the horizon, lit by day.
constexpr glm::vec3 kGroundAlbedo{0.3f, 0.29f, 0.22f};

// The unnormalised direction through texel (u, v) in [-1, 1] of a face, in the cube map's
// own convention: v grows down the face.
glm::vec3 face_direction(std::uint32_t face, float u, float v) {
    switch (face) {
        case 0: return {1.0f, -v, -u};
        case 1: return {-1.0f, -v, u};
        case 2: return {u, 1.0f, v};
        case 3: return {u, -1.0f, -v};
        case 4: return {u, -v, 1.0f};
        default: return {-u, -v, -1.0f};
    }
}

glm::vec3 sky_seen(glm::vec3 n, glm::vec3 sun_dir, const SkyColours& colours) {
    if (n.y >= 0.0f) return glm::vec3(sky_colour_toward(n, sun_dir, colours.palette()));
    // Below the horizon the haze gives way to the ground; the glow stays in the sky.
    const float t = std::clamp(5.0f * n.y + 1.0f, 0.0f, 1.0f);
    const glm::vec3 ground = 0.15f * colours.horizon + (0.9f * colours.day + 0.1f) * kGroundAlbedo;
    return 0.8f * colours.horizon * t + ground * (1.0f - t);
}

// A reflection at full saturation makes chrome look painted.
glm::vec3 desaturate(glm::vec3 c) {
    const float l = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    return 0.4f * l + 0.6f * c;
}

std::uint8_t encode(float linear) { return static_cast<std::uint8_t>(eng::linear_to_srgb(linear) * 255.0f); }

}  // namespace

void paint_reflection(std::span<std::uint8_t> texels, glm::vec3 sun_dir, const SkyColours& colours) {
    constexpr float step = 2.0f / float(reflection_side);
    std::size_t at = 0;
    for (std::uint32_t face = 0; face < 6; ++face)
        for (std::uint32_t j = 0; j < reflection_side; ++j)
            for (std::uint32_t i = 0; i < reflection_side; ++i, at += 4) {
                if (at + 4 > texels.size()) return;
                const float u = (float(i) + 0.5f) * step - 1.0f;
                const float v = (float(j) + 0.5f) * step - 1.0f;
                const glm::vec3 c = desaturate(sky_seen(glm::normalize(face_direction(face, u, v)), sun_dir, colours));
                texels[at + 0] = encode(c.r);
                texels[at + 1] = encode(c.g);
                texels[at + 2] = encode(c.b);
                texels[at + 3] = 255;
            }
}

}  // namespace sky
