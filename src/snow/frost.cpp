// Frost on the screen: a ragged band of ice along the window's edges, drawn once from noise,
// faded in deep in the cold north and out again in the south or a tunnel.
#include <algorithm>
#include <cmath>

#include "engine/ecs.h"
#include "noise/noise.h"
#include "snow/snow.h"

namespace snow {
namespace {

constexpr float kGrowRate = 0.12f;
constexpr float kMeltRate = 0.3f;
constexpr float kShownAlpha = 0.8f;
constexpr float kRetintAbove = 0.004f;  // smaller changes are not worth a write
constexpr float kHiddenBelow = 0.003f;
constexpr glm::u8vec3 kIce{232, 242, 255};

// The rounded-square distance from the centre: 0 there, 1 mid-edge, about 1.19 in the corners.
float edge_distance(float u, float v) {
    const float a = 2.0f * u - 1.0f, b = 2.0f * v - 1.0f;
    return std::pow(a * a * a * a + b * b * b * b, 0.25f);
}

std::uint8_t alpha_byte(float veins, float coverage) {
    const float a = std::clamp(((1.0f - std::min(veins, 1.0f)) * 0.7f + 0.3f) * coverage, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(a * 255.0f);
}

float coverage(float edge_noise, float e) { return smoothstep((0.24f * edge_noise + e - 0.74f) / 0.32f); }

}  // namespace

std::uint8_t frost_alpha(std::uint32_t x, std::uint32_t y) {
    const float u = float(x) / float(kFrostWidth), v = float(y) / float(kFrostHeight);
    const float k = coverage(fbm2(6.0f * u, 3.4f * v, 4, 2.1f, 0.55f, 91), edge_distance(u, v));
    const float c = std::abs(fbm2(26.0f * u, 14.6f * v, 3, 2.3f, 0.5f, 92)) * 2.6f;
    return alpha_byte(c, k);
}

eng::Image build_frost_image() {
    eng::Image image = eng::Image::filled(kFrostWidth, kFrostHeight, glm::u8vec4(kIce, 0));
    for (std::uint32_t y = 0; y < kFrostHeight; ++y) {
        const float v = float(y) / float(kFrostHeight);
        // Row by row, as fbm2 gives bit for bit; the veins only where the band covers.
        FbmRow edge(3.4f * v, 4, 2.1f, 0.55f, 91);
        FbmRow veins(14.6f * v, 3, 2.3f, 0.5f, 92);
        std::uint8_t* row = image.data.data() + std::size_t(y) * kFrostWidth * 4;
        for (std::uint32_t x = 0; x < kFrostWidth; ++x) {
            const float u = float(x) / float(kFrostWidth);
            const float k = coverage(edge.at(6.0f * u), edge_distance(u, v));
            if (k <= 0.0f) continue;
            row[4 * x + 3] = alpha_byte(std::abs(veins.at(26.0f * u)) * 2.6f, k);
        }
    }
    return image;
}

float frost_target(const sky::SkyTint& tint, float amount) {
    return (1.0f - tint.tunnel) * smoothstep((tint.north - 0.5f) / 0.4f) *
           (0.1f + 0.9f * smoothstep((amount - 0.55f) / 0.45f));
}

float ease_frost(float strength, float target, float dt) {
    return ease_toward(strength, target, (target > strength ? kGrowRate : kMeltRate) * dt);
}

void spawn_frost(eng::Commands commands, eng::ResMut<eng::Assets<eng::Image>> images,
                 eng::Local<eng::Handle<eng::Image>> kept) {
    *kept = images->add(build_frost_image());
    namespace ui = eng::ui;
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.width = ui::Val::percent(100.0f);
    node.height = ui::Val::percent(100.0f);
    commands.spawn(eng::Name{"Frost"}, Frost{}, node, ui::ImageNode{kept->id(), glm::vec4(1.0f, 1.0f, 1.0f, 0.0f)},
                   ui::GlobalZIndex{-895}, ui::Pickable::ignore(), eng::Visibility{});
}

void update_frost(eng::Res<eng::Time> clock, eng::Res<sky::SkyTint> tint, eng::Res<Snowfall> snow,
                  eng::Query<eng::Mut<eng::ui::ImageNode>, eng::Mut<eng::Visibility>, eng::With<Frost>> frost,
                  eng::Local<float> strength) {
    *strength = ease_frost(*strength, frost_target(*tint, snow->amount), clock->delta_secs());
    const float alpha = kShownAlpha * *strength;
    const eng::Visibility::Mode mode = alpha <= kHiddenBelow ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    for (auto [image, visibility] : frost) {
        if (std::abs(image->color.a - alpha) > kRetintAbove) image.write().color = glm::vec4(1.0f, 1.0f, 1.0f, alpha);
        if (visibility->mode != mode) visibility.write().mode = mode;
    }
}

}  // namespace snow
