// Four lights follow the burning trees nearest the camera, flickering out of step.
#include <algorithm>
#include <cmath>

#include "fires/systems.h"

namespace fires {
namespace {

constexpr std::size_t kPool = 4;
constexpr float kLitWithin2 = 160.0f * 160.0f;
constexpr float kBrightness = 900000.0f;

}  // namespace

float flicker(std::size_t i, double t) {
    const double k = static_cast<double>(i);
    return 0.75f + 0.25f * static_cast<float>(std::fabs(std::sin(2.1 * k + 13.0 * t) * std::cos(k + 7.3 * t)));
}

void light_fires(eng::Res<eng::Time> time,
                 eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                 eng::Query<const Burning&, const eng::GlobalTransform&> burning,
                 eng::Query<const FireLight&, eng::PointLight&, eng::Transform&> lights, eng::Commands commands,
                 eng::Local<bool> spawned, eng::Local<std::vector<std::pair<float, std::pair<glm::vec3, float>>>> near) {
    if (!*spawned) {
        for (std::size_t i = 0; i < kPool; ++i) {
            eng::PointLight light;
            light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(1.0f, 0.55f, 0.2f, 1.0f)));
            light.intensity = 0.0f;
            light.range = 32.0f;
            light.radius = 0.0f;
            commands.spawn(eng::Name{"Fire light"}, FireLight{i}, light, eng::Transform{}, eng::NotShadowCaster{});
        }
        *spawned = true;
        return;
    }
    if (cameras.count() != 1) return;
    const glm::vec3 eye = cameras.single()->translation();
    auto& list = *near;
    list.clear();
    burning.each([&](const Burning& b, const eng::GlobalTransform& at) {
        const glm::vec3 p = at.translation();
        const glm::vec3 d = p - eye;
        const float d2 = glm::dot(d, d);
        if (!(d2 < kLitWithin2)) return;
        // Straight insertion: the list is short.
        std::pair<float, std::pair<glm::vec3, float>> item{d2, {p, b.intensity}};
        list.push_back(item);
        for (std::size_t k = list.size() - 1; k > 0 && list[k - 1].first > list[k].first; --k)
            std::swap(list[k - 1], list[k]);
    });
    const double t = time->elapsed_secs_f64();
    lights.each([&](const FireLight& fl, eng::PointLight& light, eng::Transform& at) {
        if (fl.index < list.size()) {
            const auto& [p, intensity] = list[fl.index].second;
            light.intensity = intensity * kBrightness * flicker(fl.index, t);
            at.translation = p + glm::vec3(0.0f, 4.0f, 0.0f);
        } else if (light.intensity > 0.0f) {
            light.intensity = 0.0f;
        }
    });
}

}  // namespace fires
