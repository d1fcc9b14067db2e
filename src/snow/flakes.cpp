// The flakes: one mesh of discs the shader moves, wraps round the camera and thins out, and
// the sixteen numbers it reads each frame.
#include <cmath>

#include "engine/ecs.h"
#include "noise/noise.h"
#include "snow/snow.h"

namespace snow {
namespace {

constexpr std::uint64_t kFlakeSeed = 0x9E3779E97F45665Bull;
constexpr glm::vec2 kCorners[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};

}  // namespace

eng::Mesh build_flake_mesh() {
    eng::Mesh mesh;
    mesh.positions.reserve(4 * kFlakeCount);
    mesh.uv0.reserve(4 * kFlakeCount);
    mesh.colors.reserve(4 * kFlakeCount);
    mesh.indices.reserve(6 * kFlakeCount);
    SplitMix64 rng{kFlakeSeed};
    for (std::uint32_t i = 0; i < kFlakeCount; ++i) {
        const float d1 = rng.next_unit(), d2 = rng.next_unit(), d3 = rng.next_unit();
        const float d4 = rng.next_unit(), d5 = rng.next_unit(), d6 = rng.next_unit(), d7 = rng.next_unit();
        const glm::vec3 seed_point(kSnowBox * d1, kSnowBox * d2, kSnowBox * d3);
        // A few big flakes among the many small ones.
        const float size = d4 < 0.03f ? 0.07f + 0.05f * d5 : 0.022f + 0.033f * d5;
        const glm::vec4 colour(size, (float(i) + d6) / float(kFlakeCount), d7, 0.0f);
        const std::uint32_t base = 4 * i;
        for (const glm::vec2 corner : kCorners) {
            mesh.positions.push_back(seed_point);
            mesh.uv0.push_back(corner);
            mesh.colors.push_back(colour);
        }
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + k);
    }
    mesh.cpu_copy = eng::CpuCopy::DropAfterUpload;
    return mesh;
}

SnowParams flake_params(float amount, float sand, float t, glm::vec3 horizon, float day, float fog, float blizzard) {
    const float light = 0.9f * day + 0.1f;
    SnowParams p;
    p.fog = glm::vec4(horizon, 1.0f);
    if (sand <= amount) {
        const float b = smoothstep((amount - 0.6f) / 0.4f);
        const float gust = 0.6f + 5.5f * b * (0.6f + 0.4f * std::sin(0.23f * t) * std::cos(0.071f * t));
        const float far = 650.0f - 390.0f * blizzard;
        const float seen_to = far + (80.0f - far) * fog;
        p.params = {amount, 1.1f + 0.6f * b, kSnowBox, 1.0f + 0.8f * b};
        p.wind = {0.35f * gust, b + 0.5f, 0.9f * gust, kRoot20 / seen_to};
        p.color = glm::vec4((glm::vec3(0.55f) + 0.45f * horizon) * light, 0.85f);
    } else {
        const float gust = 4.0f + 10.0f * sand * (0.7f + 0.3f * std::sin(0.31f * t) * std::cos(0.083f * t));
        p.params = {sand, 0.25f, kSnowBox, 0.5f};
        p.wind = {0.85f * gust, 1.6f, 0.52f * gust, kRoot20 / (900.0f - 750.0f * sand)};
        p.color = {0.8f * light, 0.62f * light, 0.4f * light, 0.7f};
    }
    return p;
}

void spawn_snow(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<SnowMaterial>> materials) {
    SnowMaterial material;
    material.base.alpha_mode = eng::AlphaMode::Blend;
    material.base.unlit = true;
    material.base.fog_enabled = false;  // the shader fogs the flakes itself
    commands.spawn(eng::Name{"Snow"}, Flakes{}, eng::Mesh3d{meshes->add(build_flake_mesh())},
                   eng::MeshMaterial3d<SnowMaterial>{materials->add(material)}, eng::Transform{},
                   eng::Visibility{}, eng::NoFrustumCulling{}, eng::NotShadowCaster{});
}

}  // namespace snow
