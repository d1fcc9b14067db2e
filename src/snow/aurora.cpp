// The northern lights: seven curtains on arcs 1.9 to 2.7 km round the camera, rippled by
// their shader and added to the night sky.
#include <cmath>
#include <numbers>

#include "engine/ecs.h"
#include "noise/noise.h"
#include "snow/snow.h"

namespace snow {
namespace {

struct Curtain {
    float radius, start, span, base, height, phase;
};
constexpr Curtain kCurtains[] = {
    {1900.0f, -0.9f, 1.25f, 380.0f, 420.0f, 0.1f}, {2300.0f, -0.2f, 1.1f, 460.0f, 520.0f, 0.45f},
    {2700.0f, -1.5f, 0.9f, 520.0f, 380.0f, 0.8f},  {2100.0f, 0.9f, 1.0f, 420.0f, 460.0f, 0.3f},
    {2500.0f, 2.1f, 1.2f, 380.0f, 400.0f, 0.6f},   {2000.0f, 3.3f, 0.9f, 440.0f, 380.0f, 0.9f},
    {2600.0f, 4.3f, 1.1f, 500.0f, 480.0f, 0.2f},
};
constexpr std::uint32_t kColumns = 96;  // quads along each curtain
constexpr float kShownAbove = 0.002f;
constexpr float kRewriteAbove = 0.002f;
constexpr float kSeenAbove = 0.35f;

}  // namespace

eng::Mesh build_curtain_mesh() {
    eng::Mesh mesh;
    constexpr std::size_t per = 2 * (kColumns + 1);
    mesh.positions.reserve(per * std::size(kCurtains));
    mesh.uv0.reserve(per * std::size(kCurtains));
    mesh.colors.reserve(per * std::size(kCurtains));
    mesh.indices.reserve(6 * kColumns * std::size(kCurtains));
    for (const Curtain& c : kCurtains) {
        const std::uint32_t first = std::uint32_t(mesh.positions.size());
        const glm::vec4 colour(c.phase, c.radius, 0.0f, 1.0f);  // the shader reads the phase from x
        for (std::uint32_t col = 0; col <= kColumns; ++col) {
            const float m = float(col) / float(kColumns);
            const float angle = c.start + c.span * m - std::numbers::pi_v<float> / 2.0f;
            const float r = c.radius * (1.0f + 0.06f * std::sin(7.0f * m + 9.0f * c.phase));
            const float x = r * std::cos(angle), z = r * std::sin(angle);
            mesh.positions.push_back({x, c.base, z});
            mesh.uv0.push_back({m, 0.0f});
            mesh.colors.push_back(colour);
            mesh.positions.push_back({x, c.base + c.height, z});
            mesh.uv0.push_back({m, 1.0f});
            mesh.colors.push_back(colour);
        }
        for (std::uint32_t col = 0; col < kColumns; ++col) {
            const std::uint32_t b = first + 2 * col;
            for (const std::uint32_t k : {b, b + 2, b + 1, b + 1, b + 2, b + 3}) mesh.indices.push_back(k);
        }
    }
    return mesh;
}

float aurora_strength(float time, const sky::SkyTint& tint, float intensity) {
    const float e = sky::sun_direction(time).y;
    return (1.0f - tint.tunnel) * (1.0f - 0.55f * intensity) * smoothstep((tint.north - 0.3f) / 0.6f) *
           smoothstep((e + 0.02f) / -0.16f);
}

void spawn_northern_lights(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                           eng::ResMut<eng::Assets<AuroraMaterial>> materials) {
    AuroraMaterial material;
    material.base.alpha_mode = eng::AlphaMode::Add;
    material.base.unlit = true;
    // Like the stars: kilometres out, the distance fog would wipe the curtains away.
    material.base.fog_enabled = false;
    commands.spawn(eng::Name{"Northern lights"}, Aurora{}, eng::Mesh3d{meshes->add(build_curtain_mesh())},
                   eng::MeshMaterial3d<AuroraMaterial>{materials->add(material)}, eng::Transform{},
                   eng::Visibility{}, eng::NoFrustumCulling{}, eng::NotShadowCaster{});
}

void update_northern_lights(
    eng::Res<eng::Time> clock, eng::Res<sky::TimeOfDay> day, eng::Res<sky::SkyTint> tint, eng::ResMut<Snowfall> snow,
    eng::ResMut<economy::Stats> stats,
    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
    eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>, const eng::MeshMaterial3d<AuroraMaterial>*,
               eng::With<Aurora>>
        curtains,
    eng::ResMut<eng::Assets<AuroraMaterial>> materials) {
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera) return;
    auto found = curtains.single();
    if (!found) return;
    auto& [transform, visibility, handle] = *found;
    // They stand round the camera like the sky, whatever its height.
    if (transform->translation != camera->translation()) transform.write().translation = camera->translation();
    const float s = aurora_strength(day->time, *tint, snow.read().intensity);
    snow->aurora = s;
    const bool show = s > kShownAbove || clock->elapsed_secs() < 4.0f;
    const eng::Visibility::Mode mode = show ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    if (visibility->mode != mode) visibility.write().mode = mode;
    if (s > kSeenAbove && (stats.read().north & kSeenNorthernLights) == 0) stats->north |= kSeenNorthernLights;
    if (!handle) return;
    const AuroraMaterial* current = materials.read().get(handle->material);
    if (current && std::abs(current->extension.params.x - s) > kRewriteAbove)
        materials->get_mut(handle->material)->extension.params = {s, 1.0f, 0.0f, 0.0f};
}

}  // namespace snow
