#include "vehicles/lights.h"

#include <glm/glm.hpp>

#include <cmath>
#include <initializer_list>

#include "noise/noise.h"

namespace vehicles {
namespace {

using vehicle_models::MaterialSlot;

constexpr float kUpdateThreshold = 1.0f;  // intensity changes this small are not written
constexpr double kBlinkRate = 1.65;       // flashes a second
// Throttle below this asks for the brakes, or for reverse once the vehicle rolls back.
constexpr float kBrakeThrottle = -0.1f;
constexpr float kReversing = -0.3f;  // m/s
constexpr float kRolling = 0.5f;     // m/s

bool driven(const Vehicle* vehicle) { return vehicle && vehicle->controller != kNobody && !vehicle->wrecked; }

// The one game camera's place; the origin when there is none or more than one.
glm::vec3 camera_position(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras) {
    const eng::GlobalTransform* camera = cameras.single();
    return camera ? camera->translation() : glm::vec3(0.0f);
}

const eng::Handle<eng::StandardMaterial>& tail_material(const VehicleModelCache& cache, std::uint8_t state) {
    switch (state) {
        case kTailBright: return cache.brake_lit;
        case kTailReversing: return cache.reverse_lit;
        default: return cache.material(MaterialSlot::TailLamp);
    }
}

const eng::Handle<eng::StandardMaterial>& indicator_material(const VehicleModelCache& cache, std::uint8_t side,
                                                             bool lit) {
    if (lit) return cache.indicator_lit;
    return cache.material(side == 1 ? MaterialSlot::IndicatorLeft : MaterialSlot::IndicatorRight);
}

}  // namespace

float headlight_darkness(float time_of_day, const sky::Weather& weather, const sky::SkyTint& tint) {
    // Night once the sun is 0.08 below the horizon, none while it stands 0.12 above.
    const float sun_height = sky::sun_direction(time_of_day).y;
    const float night = smoothstep((0.12f - sun_height) / 0.2f);
    float darkness = 0.0f;
    for (const float term : {night, 0.8f * weather.fog, 0.6f * weather.rain, tint.tunnel, 0.9f * tint.desert,
                             0.85f * tint.sandstorm})
        if (term > darkness) darkness = term;
    return darkness;
}

float headlight_target(const Vehicle* vehicle, float distance_to_camera, float darkness) {
    if (!driven(vehicle) || !(distance_to_camera <= kHeadlightReach)) return 0.0f;
    const float factor = vehicle->controller == kPlayer ? kPlayerHeadlights : kTrafficHeadlights;
    return darkness * kHeadlightIntensity * factor;
}

std::uint8_t tail_light_state(const Vehicle* vehicle, const VehicleInput* input) {
    if (!driven(vehicle) || !input) return kTailPlain;
    if (input->throttle >= kBrakeThrottle) return input->handbrake ? kTailBright : kTailPlain;
    const float speed = vehicle->forward_speed;
    if (speed < kReversing) return kTailReversing;
    return speed > kRolling || input->handbrake ? kTailBright : kTailPlain;
}

bool indicator_lit(double elapsed, std::int8_t blinker, std::uint8_t side) {
    const double beats = elapsed * kBlinkRate;
    if (!(beats - std::floor(beats) < 0.5)) return false;
    return blinker == 2 || (blinker == 1 && side == 0) || (blinker == -1 && side == 1);
}

void update_headlights(std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<sky::Weather>> weather,
                       std::optional<eng::Res<sky::SkyTint>> tint,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::Query<eng::Mut<eng::SpotLight>, const eng::ChildOf&, eng::With<Headlight>> headlights,
                       eng::Query<const Vehicle&, const eng::GlobalTransform&> vehicles) {
    const float darkness = headlight_darkness(clock ? (*clock)->time : sky::TimeOfDay{}.time,
                                              weather ? **weather : sky::Weather{}, tint ? **tint : sky::SkyTint{});
    const glm::vec3 eye = camera_position(cameras);
    headlights.each([&](eng::Mut<eng::SpotLight> light, const eng::ChildOf& link) {
        float target = 0.0f;
        if (auto found = vehicles.get(link.parent)) {
            const auto& [vehicle, place] = *found;
            target = headlight_target(&vehicle, glm::distance(place.translation(), eye), darkness);
        }
        if (std::abs(light->intensity - target) > kUpdateThreshold) light.write().intensity = target;
    });
}

void update_tail_lights(std::optional<eng::Res<VehicleModelCache>> cache,
                        eng::Query<eng::Mut<TailLights>, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>> lamps,
                        eng::Query<const Vehicle&, const VehicleInput*> vehicles) {
    if (!cache) return;
    lamps.each([&](eng::Mut<TailLights> lamp, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>> material) {
        std::uint8_t state = kTailPlain;
        if (auto found = vehicles.get(lamp->vehicle)) {
            const auto& [vehicle, input] = *found;
            state = tail_light_state(&vehicle, input);
        }
        if (state == lamp->shown) return;
        lamp.write().shown = state;
        material.write().material = tail_material(**cache, state);
    });
}

void flash_blinkers(eng::Res<eng::Time> time, std::optional<eng::Res<VehicleModelCache>> cache,
                    eng::Query<eng::Mut<Blinker>, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>> lamps,
                    eng::Query<const VehicleInput&> inputs) {
    if (!cache) return;
    const double elapsed = time->elapsed_secs_f64();
    lamps.each([&](eng::Mut<Blinker> lamp, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>> material) {
        const VehicleInput* input = inputs.get(lamp->vehicle);
        const bool lit = indicator_lit(elapsed, input ? input->blinker : std::int8_t{0}, lamp->side);
        if (lit == lamp->lit) return;
        lamp.write().lit = lit;
        material.write().material = indicator_material(**cache, lamp->side, lit);
    });
}

}  // namespace vehicles
