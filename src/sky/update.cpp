// The sky each frame.
#include "sky/update.h"

#include <algorithm>

#include "noise/noise.h"
#include "sky/clouds.h"
#include "sky/fog.h"
#include "sky/reflection.h"
#include "sky/spawn.h"

namespace sky {
namespace {

constexpr float kDiskDistance = 5400.0f;
// A disk this far below the horizon is hidden; between the two both show.
constexpr float kDiskBelow = -0.1f;
constexpr float kStarsFrom = 0.02f;  // night weight
constexpr float kStarTurn = 6.0f;    // radians per day: a little under one turn
constexpr float kStarGain = 1.8f;
constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
// Of the sky's ambient level, the share that lights the scene from everywhere.
constexpr float kAmbientShare = 0.35f;

void set_translation(eng::Mut<eng::Transform>& t, glm::vec3 at) {
    if (t->translation != at) t.write().translation = at;
}

void show_unless(eng::Mut<eng::Visibility>& vis, bool hidden) {
    const eng::Visibility::Mode mode = hidden ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    if (vis->mode != mode) vis.write().mode = mode;
}

// Writes a material's base colour only when it moves, so an unchanged sky uploads nothing.
void set_base_colour(eng::Assets<eng::StandardMaterial>& materials, const eng::Handle<eng::StandardMaterial>& handle,
                     glm::vec4 colour) {
    const eng::StandardMaterial* m = materials.get(handle);
    if (!m || m->base_color == colour) return;
    materials.get_mut(handle)->base_color = colour;
}

bool same_fog(const eng::DistanceFog& a, const eng::DistanceFog& b) {
    return a.color == b.color && a.directional_light_color == b.directional_light_color &&
           a.directional_light_exponent == b.directional_light_exponent && a.falloff == b.falloff &&
           a.start == b.start && a.end == b.end && a.density == b.density;
}

glm::vec4 cloud_colour(const SkyColours& p, const SkyTint& tint) {
    const float d = p.day;
    const glm::vec3 base = glm::vec3(0.88f * d + 0.07f) + p.glow * glm::vec3(0.35f, 0.315f, 0.28f);
    return glm::vec4(glm::min(glm::mix(base, 1.05f * p.horizon, 0.85f * tint.north), glm::vec3(1.0f)), 1.0f);
}

// Wisps thin out at night, in the north and over the desert.
glm::vec4 wisp_colour(const SkyColours& p, const SkyTint& tint) {
    const float d = p.day;
    const glm::vec3 base = glm::vec3(0.88f * d + 0.12f) + 0.45f * p.glow;
    const glm::vec3 rgb = glm::min(glm::mix(base, 1.1f * p.horizon, 0.6f * tint.north), glm::vec3(1.0f));
    const float alpha = (0.3f * d + 0.26f) * (1.0f - 0.6f * tint.north) * (1.0f - tint.desert);
    return glm::vec4(rgb, alpha);
}

}  // namespace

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
                eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::DirectionalLight>, eng::With<SunLight>> lights) {
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera) return;
    const glm::vec3 at = camera->translation();

    const glm::vec3 sun = sun_direction(clock->time);
    glm::vec3 light_dir = sun;
    const SkyColours p = compute_sky_colours(light_dir, *tint, weather->rain);

    domes.each([&](eng::Mut<eng::Transform> t, eng::Mut<SkyDome> dome) {
        set_translation(t, at);
        SkyDome& d = dome.write();
        d.timer -= frame->delta_secs();
        if (d.timer > 0.0f) return;
        d.timer = dome_recolour_interval;
        if (eng::Mesh* mesh = meshes->get_mut(d.mesh)) paint_dome(mesh->colors, mesh->positions, sun, p.palette());
    });

    const glm::vec3 moon = -sun;
    suns.each([&](eng::Mut<eng::Transform> t, eng::Mut<eng::Visibility> vis) {
        set_translation(t, at + kDiskDistance * sun);
        show_unless(vis, sun.y <= kDiskBelow);
    });
    moons.each([&](eng::Mut<eng::Transform> t, eng::Mut<eng::Visibility> vis) {
        set_translation(t, at + kDiskDistance * moon);
        show_unless(vis, moon.y <= kDiskBelow);
    });

    const glm::quat star_turn = glm::angleAxis(kStarTurn * clock->time, kUp);
    stars.each([&](eng::Mut<eng::Transform> t, eng::Mut<eng::Visibility> vis,
                   const eng::MeshMaterial3d<eng::StandardMaterial>& material) {
        set_translation(t, at);
        if (t->rotation != star_turn) t.write().rotation = star_turn;
        show_unless(vis, p.night <= kStarsFrom);
        // Additive: the stars fade in with the night.
        set_base_colour(*materials, material.material, glm::vec4(glm::vec3(kStarGain * p.night), 1.0f));
    });

    // Below the island some rooms bring their own fog and light, and no sun reaches them.
    const RoomLook* inside = room_look_at(at);

    const float illuminance = inside ? 0.0f : p.illuminance;
    const glm::quat light_rotation = look_rotation(-light_dir);
    lights.each([&](eng::Mut<eng::Transform> t, eng::Mut<eng::DirectionalLight> light) {
        if (light->color != p.sun_colour || light->illuminance != illuminance) {
            eng::DirectionalLight& l = light.write();
            l.color = p.sun_colour;
            l.illuminance = illuminance;
        }
        if (t->rotation != light_rotation) t.write().rotation = light_rotation;
    });

    fogs.each([&](eng::Mut<eng::DistanceFog> fog) {
        eng::DistanceFog next = *fog;
        if (inside)
            apply_room_fog(next, *inside);
        else
            apply_sky_fog(next, p, *weather, *tint);
        if (!same_fog(next, *fog)) fog.write() = next;
    });

    const glm::vec3 ambient_colour = inside ? inside->ambient_colour : p.ambient_colour;
    const float brightness = inside ? inside->ambient_brightness : kAmbientShare * p.ambient;
    if (ambient.read().color != ambient_colour || ambient.read().brightness != brightness) {
        ambient->color = ambient_colour;
        ambient->brightness = brightness;
    }
    const glm::vec4 clear_colour = inside ? glm::vec4(inside->fog_colour, 1.0f) : glm::vec4(p.horizon, 1.0f);
    if (clear.read().color != clear_colour) clear->color = clear_colour;

    if (cloud_material) set_base_colour(*materials, (*cloud_material)->material, cloud_colour(p, *tint));
    if (wisp_material) set_base_colour(*materials, (*wisp_material)->material, wisp_colour(p, *tint));
}

void drift_clouds(eng::Res<eng::Time> frame,
                  eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                  eng::Query<eng::Mut<eng::Transform>, const Cloud&> clouds) {
    glm::vec2 centre{0.0f};
    if (const eng::GlobalTransform* camera = cameras.single()) centre = {camera->m[3].x, camera->m[3].z};
    const float dt = frame->delta_secs();
    clouds.each([&](eng::Mut<eng::Transform> t, const Cloud& cloud) {
        const glm::vec3 next = drift_cloud(t->translation, cloud.velocity, dt, centre);
        if (next != t->translation) t.write().translation = next;
    });
}

void refresh_reflection(eng::Res<eng::Time> frame, eng::Res<TimeOfDay> clock, eng::Res<SkyTint> tint,
                        eng::Res<Weather> weather, std::optional<eng::ResMut<SkyReflection>> reflection,
                        eng::ResMut<eng::Assets<eng::Image>> images) {
    if (!reflection) return;
    SkyReflection& r = **reflection;
    r.timer -= frame->delta_secs();
    if (r.timer > 0.0f) return;
    r.timer = reflection_interval;

    const glm::vec3 sun = sun_direction(clock->time);
    glm::vec3 light_dir = sun;
    const SkyColours colours = compute_sky_colours(light_dir, *tint, weather->rain);
    const eng::Image* image = images->get(r.image);
    if (!image || image->data.empty()) return;
    paint_reflection(images->get_mut(r.image)->data, sun, colours);
}

void hide_dark_lights(eng::Commands commands,
                      eng::Query<eng::Entity, const eng::PointLight&, eng::Mut<eng::Visibility>, const DarkHidden*,
                                 eng::Without<eng::SpotLight>>
                          points,
                      eng::Query<eng::Entity, const eng::SpotLight&, eng::Mut<eng::Visibility>, const DarkHidden*,
                                 eng::Without<eng::PointLight>>
                          spots) {
    const auto sort = [&](eng::Entity e, float intensity, eng::Mut<eng::Visibility>& vis, const DarkHidden* hidden) {
        if (intensity > 0.0f) {
            if (!hidden) return;
            vis.write().mode = eng::Visibility::Inherited;
            commands.entity(e).remove<DarkHidden>();
        } else if (vis->mode == eng::Visibility::Inherited) {
            vis.write().mode = eng::Visibility::Hidden;
            commands.entity(e).insert(DarkHidden{});
        }
    };
    points.each([&](eng::Entity e, const eng::PointLight& light, eng::Mut<eng::Visibility> vis,
                    const DarkHidden* hidden) { sort(e, light.intensity, vis, hidden); });
    spots.each([&](eng::Entity e, const eng::SpotLight& light, eng::Mut<eng::Visibility> vis,
                   const DarkHidden* hidden) { sort(e, light.intensity, vis, hidden); });
}

}  // namespace sky
