#pragma once
// Vehicles light up by themselves: headlights when it is dark, foggy or stormy, tail lamps
// when braking or reversing, indicators for the blinker the driver has set. Each system
// writes a light or a material only when what it shows changes, so that the renderer's
// change detection is not woken every frame for every vehicle.
#include <cstdint>
#include <optional>

#include "common/common.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "sky/sky.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"

namespace vehicles {

// In the spot light's intensity unit; the player's lamps shine brighter than traffic's.
inline constexpr float kHeadlightIntensity = 3'500'000.0f;
inline constexpr float kPlayerHeadlights = 8.0f;
inline constexpr float kTrafficHeadlights = 3.0f;
inline constexpr float kHeadlightReach = 250.0f;  // m from the camera; farther ones stay dark

// What `TailLights::shown` holds.
inline constexpr std::uint8_t kTailPlain = 0;
inline constexpr std::uint8_t kTailBright = 1;
inline constexpr std::uint8_t kTailReversing = 2;

// How dark it is for headlights, 0 in clear daylight to 1 at night: the sun's height, the
// fog, the rain, a tunnel, the desert and a sandstorm, whichever is darkest. NaN terms count
// for nothing.
float headlight_darkness(float time_of_day, const sky::Weather& weather, const sky::SkyTint& tint);

// The intensity a vehicle's headlight aims at: none for a vehicle that is gone, parked,
// abandoned or wrecked, or that stands farther than the reach from the camera.
float headlight_target(const Vehicle* vehicle, float distance_to_camera, float darkness);

// The tail lamps a vehicle shows (one of kTail*): bright on the brakes or the handbrake,
// white while reversing, plain otherwise and for a vehicle nobody drives.
std::uint8_t tail_light_state(const Vehicle* vehicle, const VehicleInput* input);

// Whether an indicator on `side` (Blinker::side) is lit `elapsed` seconds into the game for a
// driver's blinker (VehicleInput::blinker); all flash in step, about 1.65 times a second.
bool indicator_lit(double elapsed, std::int8_t blinker, std::uint8_t side);

void update_headlights(std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<sky::Weather>> weather,
                       std::optional<eng::Res<sky::SkyTint>> tint,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::Query<eng::Mut<eng::SpotLight>, const eng::ChildOf&, eng::With<Headlight>> headlights,
                       eng::Query<const Vehicle&, const eng::GlobalTransform&> vehicles);
void update_tail_lights(std::optional<eng::Res<VehicleModelCache>> cache,
                        eng::Query<eng::Mut<TailLights>, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>> lamps,
                        eng::Query<const Vehicle&, const VehicleInput*> vehicles);
void flash_blinkers(eng::Res<eng::Time> time, std::optional<eng::Res<VehicleModelCache>> cache,
                    eng::Query<eng::Mut<Blinker>, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>> lamps,
                    eng::Query<const VehicleInput&> inputs);

}  // namespace vehicles
