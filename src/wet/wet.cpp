#include "wet/wet.h"

#include <algorithm>
#include <cmath>

#include "common/common.h"
#include "engine/asset.h"
#include "noise/noise.h"
#include "sky/sky.h"
#include "terrain/material.h"
#include "terrain/terrain.h"

namespace wet {
namespace {

constexpr float kDryBelow = 0.15f;
constexpr float kSoakedFrom = 0.7f;
constexpr float kSoakSecs = 10.0f;
constexpr float kDrySecs = 90.0f;
// Each repaint re-uploads both materials, so smaller steps are not worth showing.
constexpr float kRepaintStep = 0.01f;

void update_wetness(eng::Res<eng::Time> frame, eng::Res<sky::Weather> weather, eng::ResMut<Wetness> wetness,
                    std::optional<eng::Res<terrain::RoadMaterial>> road,
                    std::optional<eng::Res<terrain::TerrainMaterialHandle>> ground,
                    std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> standard,
                    std::optional<eng::ResMut<eng::Assets<terrain::TerrainMaterial>>> terrain_materials,
                    eng::Local<std::optional<float>> painted) {
    const float w = soak(wetness.read().level, weather->rain, frame->delta_secs());
    wetness->level = w;
    if (!needs_repaint(*painted, w)) return;
    *painted = w;
    if (road && standard)
        if (eng::StandardMaterial* m = (*standard)->get_mut((*road)->material)) paint_road(*m, w);
    if (ground && terrain_materials)
        if (terrain::TerrainMaterial* m = (*terrain_materials)->get_mut((*ground)->material)) paint_ground(m->base, w);
}

glm::vec4 grey(float srgb) { return eng::srgb_to_linear(glm::vec4(srgb, srgb, srgb, 1.0f)); }

}  // namespace

float wetness_target(float rain) { return smoothstep((rain - kDryBelow) / (kSoakedFrom - kDryBelow)); }

float soak(float level, float rain, float dt) {
    const float target = wetness_target(rain);
    if (target > level) return std::min(level + dt / kSoakSecs, target);
    return std::max(level - dt / kDrySecs, target);
}

bool needs_repaint(std::optional<float> painted, float level) {
    if (!painted) return true;
    // Drying always ends on the dry look, however small the last step.
    if (level == 0.0f && *painted != 0.0f) return true;
    return std::abs(*painted - level) >= kRepaintStep;
}

void paint_road(eng::StandardMaterial& road, float level) {
    road.base_color = grey(1.0f - 0.45f * level);
    road.perceptual_roughness = 0.8f - 0.5f * level;
    road.reflectance = 0.3f + 0.15f * level;
}

void paint_ground(eng::StandardMaterial& ground, float level) {
    ground.base_color = grey(1.0f - 0.14f * level);
    ground.perceptual_roughness = 0.93f - 0.25f * level;
}

void WetPlugin::build(eng::App& app) const {
    app.init_resource<Wetness>();
    app.add_systems(eng::Update, eng::systems<update_wetness>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace wet
