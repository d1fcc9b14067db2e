#pragma once
// The sky's per-frame systems: the sky following the clock and the camera, the clouds'
// drift, the reflection map's repaint and hiding lamps that give no light.
#include "common/common.h"
#include "engine/app.h"
#include "engine/render.h"
#include "sky/sky.h"

namespace sky {

// Seconds between two recolourings of the dome, and between two repaints of the reflection.
inline constexpr float dome_recolour_interval = 0.2f;
inline constexpr float reflection_interval = 1.5f;

// Keeps the dome, the disks and the stars round the camera, and sets the dome's colours,
// the sunlight, the fog, the ambient light, the clear colour and the clouds' colours from
// one evaluation of the sky. Does nothing unless there is exactly one main camera.
void update_sky(eng::Res<eng::Time> frame, eng::Res<TimeOfDay> clock, eng::Res<Weather> weather,
                eng::Res<SkyTint> tint, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<eng::AmbientLight> ambient,
                eng::ResMut<eng::ClearColor> clear, std::optional<eng::Res<CloudMaterial>> cloud_material,
                std::optional<eng::Res<WispMaterial>> wisp_material,
                eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                eng::Query<eng::Mut<eng::DistanceFog>> fogs,
                eng::Query<eng::Mut<eng::Transform>, eng::Mut<SkyDome>, eng::Without<SunDisk>, eng::Without<MoonDisk>,
                           eng::Without<Stars>, eng::Without<SunLight>>
                    domes,
                eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>, eng::With<SunDisk>,
                           eng::Without<MoonDisk>, eng::Without<Stars>, eng::Without<SunLight>>
                    suns,
                eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>, eng::With<MoonDisk>,
                           eng::Without<Stars>, eng::Without<SunLight>>
                    moons,
                eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>,
                           const eng::MeshMaterial3d<eng::StandardMaterial>&, eng::With<Stars>, eng::Without<SunLight>>
                    stars,
                eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::DirectionalLight>, eng::With<SunLight>> lights);

// Moves every cloud with its wind and wraps it round the camera (or the origin without one).
void drift_clouds(eng::Res<eng::Time> frame,
                  eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                  eng::Query<eng::Mut<eng::Transform>, const Cloud&> clouds);

// Repaints the reflection map on the first frame after the spawn, then every 1.5 s.
void refresh_reflection(eng::Res<eng::Time> frame, eng::Res<TimeOfDay> clock, eng::Res<SkyTint> tint,
                        eng::Res<Weather> weather, std::optional<eng::ResMut<SkyReflection>> reflection,
                        eng::ResMut<eng::Assets<eng::Image>> images);

// Hides point and spot lights that give no light, so the renderer skips them, and shows
// them again when they do; a light some module hid or showed itself is left alone.
void hide_dark_lights(eng::Commands commands,
                      eng::Query<eng::Entity, const eng::PointLight&, eng::Mut<eng::Visibility>, const DarkHidden*,
                                 eng::Without<eng::SpotLight>>
                          points,
                      eng::Query<eng::Entity, const eng::SpotLight&, eng::Mut<eng::Visibility>, const DarkHidden*,
                                 eng::Without<eng::PointLight>>
                          spots);

}  // namespace sky
