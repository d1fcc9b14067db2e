// Inside the tunnels: the sky dims with depth, a notice the first time in, and eight pooled
// lights that follow the player along the nearest tunnel under its lamps.
#include <cmath>
#include <limits>

#include "engine/numeric.h"
#include "noise/noise.h"
#include "north/north.h"
#include "north/systems.h"
#include "worldgen/queries.h"

namespace north {
namespace {

constexpr float kGloomRate = 0.8f;
constexpr float kLightSpacing = 12.0f;
constexpr float kLightIntensity = 800000.0f;

}  // namespace

float gloom_target(float depth) { return smoothstep((depth - 4.0f) / 41.0f); }

float deepest(const std::vector<worldgen::Tunnel>& tunnels, glm::vec3 at) {
    float depth = 0.0f;
    for (const worldgen::Tunnel& t : tunnels) {
        const float d = worldgen::tunnel_depth(t, at);
        if (d > depth) depth = d;
    }
    return depth;
}

bool gloom_notice(GloomMemory& memory, float depth) {
    const bool inside = depth > 0.0f;
    const bool tell = inside && !memory.was_inside && !memory.told;
    if (tell) memory.told = true;
    memory.was_inside = inside;
    return tell;
}

LightWindow light_window(const std::vector<worldgen::Tunnel>& tunnels, glm::vec3 player) {
    LightWindow best;
    float best_score = std::numeric_limits<float>::infinity();
    float best_along = 0.0f;
    const glm::vec2 P{player.x, player.z};
    for (std::size_t i = 0; i < tunnels.size(); ++i) {
        const glm::vec2 S{tunnels[i].start.x, tunnels[i].start.z}, E{tunnels[i].end.x, tunnels[i].end.z};
        const glm::vec2 SE = E - S;
        const float u = glm::dot(P - S, SE) / std::max(glm::dot(SE, SE), 0.0001f);
        const float side = glm::length(P - (S + std::clamp(u, 0.0f, 1.0f) * SE));
        const float L = glm::length(SE);
        const float beyond = u < 0.0f ? -u * L : u > 1.0f ? (u - 1.0f) * L : 0.0f;
        float score = std::max(side, beyond);
        if (std::isnan(score)) score = side;
        if (i == 0 || score < best_score) {
            best_score = score;
            best.tunnel = i;
            best_along = u * L;
        }
    }
    const worldgen::Tunnel& t = tunnels[best.tunnel];
    best.fade = 1.0f - smoothstep((best_score - 20.0f) / 40.0f);
    best.count = eng::saturating_cast<std::uint32_t>(std::ceil(glm::distance(t.start, t.end) / kLightSpacing));
    const std::int64_t first = eng::round_to<std::int64_t>(best_along / kLightSpacing) - 4;
    best.first = std::clamp<std::int64_t>(first, 0, std::max<std::int64_t>(std::int64_t(best.count) - 8, 0));
    return best;
}

glm::vec3 lamp_light_at(const worldgen::Tunnel& tunnel, std::int64_t lamp) {
    const glm::vec3 span = tunnel.end - tunnel.start;
    const float len = glm::length(span);
    const glm::vec3 dir = len > 0.0f && std::isfinite(1.0f / len) ? span / len : glm::vec3{1.0f, 0.0f, 0.0f};
    return tunnel.start + dir * ((static_cast<float>(lamp) + 0.5f) * kLightSpacing) +
           glm::vec3{0.0f, tunnel.clear_height - 0.9f, 0.0f};
}

void tunnel_gloom(eng::Res<eng::Time> clock, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                  eng::ResMut<sky::SkyTint> tint, eng::MessageWriter<common::Notify> notices,
                  eng::Local<GloomMemory> memory) {
    if (!layout) return;
    const std::optional<glm::vec3> at = player_position(*player, transforms);
    if (!at) return;
    const float depth = deepest((*layout)->tunnels, *at);
    const float goal = gloom_target(depth);
    const float eased = ease_toward(tint.read().tunnel, goal, kGloomRate * clock->delta_secs());
    if (eased != tint.read().tunnel) tint->tunnel = eased;
    if (gloom_notice(*memory, depth)) notices.write(common::Notify{std::string(kTunnelNotice), 2});
}

void spawn_tunnel_lights(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         eng::Query<eng::Entity, eng::With<TunnelLight>> pool) {
    // Play is entered again after every world load: one pool serves them all.
    if (!layout || (*layout)->tunnels.empty() || pool.count() > 0) return;
    const glm::vec3 colour = glm::vec3(eng::srgb_to_linear(glm::vec4{1.0f, 0.62f, 0.28f, 1.0f}));
    for (std::uint32_t slot = 0; slot < kPooledLights; ++slot) {
        eng::PointLight light;
        light.color = colour;
        light.intensity = 0.0f;
        light.range = 16.0f;
        light.radius = 0.3f;
        commands.spawn(eng::Name{"Tunnel light"}, TunnelLight{slot}, light, eng::Transform{}, eng::Visibility{});
    }
}

void place_tunnel_lights(std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                         eng::Query<const eng::GlobalTransform&> transforms,
                         eng::Query<const TunnelLight&, eng::Transform&, eng::Mut<eng::Visibility>, eng::PointLight&>
                             lights) {
    if (!layout || (*layout)->tunnels.empty()) return;
    const std::optional<glm::vec3> at = player_position(*player, transforms);
    if (!at) return;
    const std::vector<worldgen::Tunnel>& tunnels = (*layout)->tunnels;
    const LightWindow window = light_window(tunnels, *at);
    lights.each([&](const TunnelLight& light, eng::Transform& pose, eng::Mut<eng::Visibility> shown,
                    eng::PointLight& point) {
        const std::int64_t lamp = window.first + light.slot;
        const bool hidden = lamp >= std::int64_t(window.count) || !(window.fade > 0.0f);
        const eng::Visibility::Mode mode = hidden ? eng::Visibility::Hidden : eng::Visibility::Inherited;
        if (shown->mode != mode) shown.write().mode = mode;
        if (hidden) return;
        pose.translation = lamp_light_at(tunnels[window.tunnel], lamp);
        point.intensity = kLightIntensity * window.fade;
    });
}

}  // namespace north
