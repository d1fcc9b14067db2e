#include "police_state/spike_strip.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/transform.h"
#include "police_state/helpers.h"

namespace police {
namespace {

constexpr float kSpikeStep = 0.24f;
constexpr float kRowOffset = 0.08f;  // each row's distance from the middle line
constexpr float kSpikeLean = 0.35f;  // rad, each row outwards

}  // namespace

glm::vec2 strip_road_direction(glm::vec3 road_direction) {
    const glm::vec2 flat{road_direction.x, road_direction.z};
    const float length = std::hypot(flat.x, flat.y);
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 1.0f};
    return flat / length;
}

meshgen::MeshBuilder build_spike_strip_mesh(float half_length) {
    meshgen::MeshBuilder m;
    meshgen::add_box(m, {0.0f, 0.02f, 0.0f}, {half_length, 0.02f, 0.16f}, kUpright, linear(0.08f, 0.08f, 0.09f),
                     1.0f);
    const glm::vec4 steel = linear(0.72f, 0.74f, 0.78f);
    // An integer count keeps the rows from drifting by the sum of 0.24 steps.
    for (int i = 0;; ++i) {
        const float x = 0.12f - half_length + kSpikeStep * static_cast<float>(i);
        if (!(x < half_length - 0.1f)) break;
        for (const float s : {-kRowOffset, kRowOffset}) {
            const float a = (s < 0.0f ? -kSpikeLean : kSpikeLean) * 0.5f;
            const glm::quat lean{std::cos(a), std::sin(a), 0.0f, 0.0f};
            meshgen::add_box(m, {x, 0.07f, s}, {0.025f, 0.05f, 0.025f}, lean, steel, 1.0f);
        }
    }
    const glm::vec4 cap = linear(1.0f, 0.8f, 0.1f);
    for (const float s : {-1.0f, 1.0f})
        meshgen::add_box(m, {s * (half_length - 0.1f), 0.05f, 0.0f}, {0.1f, 0.05f, 0.2f}, kUpright, cap, 1.0f);
    return m;
}

eng::Entity spawn_spike_strip(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                              const eng::Handle<eng::StandardMaterial>& material, glm::vec3 position,
                              glm::vec3 road_direction, float half_length) {
    const glm::vec2 n = strip_road_direction(road_direction);
    SpikeStrip strip;
    strip.axis = {-n.y, 0.0f, n.x};
    strip.along = {n.x, 0.0f, n.y};
    strip.half_length = half_length;
    // Turns the local x axis onto `axis`.
    const glm::quat turn = glm::angleAxis(-std::atan2(n.x, -n.y), glm::vec3{0.0f, 1.0f, 0.0f});
    const eng::Transform place = eng::Transform::from_translation(position + glm::vec3{0.0f, 0.02f, 0.0f})
                                     .with_rotation(turn);
    return commands
        .spawn(eng::Name{"Spike strip"}, strip, eng::Mesh3d{meshes.add(meshgen::finish_mesh(build_spike_strip_mesh(half_length)))},
               eng::MeshMaterial3d<eng::StandardMaterial>{material}, place)
        .id();
}

}  // namespace police
