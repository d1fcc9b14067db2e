// The works vehicles: an amber beacon that blinks on the roof, and the leaving once a crew
// is done, with the traffic, until nobody is looking.
#include <cmath>

#include "characters/look.h"
#include "mending/systems.h"
#include "noise/noise.h"

namespace mending {

bool beacon_night(float c) {
    constexpr float pi = 3.14159265f;
    float a = 0.0f;
    if (c >= 0.2f && c < 0.8f) {
        a = (c - 0.2f) / 0.6f * pi;
    } else if (c < 0.2f) {
        a = (c + 0.2f) / 0.4f * pi + pi;
    } else {
        a = (c - 0.8f) / 0.4f * pi + pi;
    }
    const float s = std::sin(a), k = 0.9f * std::cos(a);
    return s / std::sqrt(s * s + k * k + 0.1764f) < -0.05f;
}

bool beacon_on(double phase) {
    const double u = 2.0 * phase - std::floor(2.0 * phase);
    return u < 0.45;
}

glm::vec3 roof_point(vehicles::VehicleKind kind) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    if (!spec.cabin) return {0.0f, 0.9f, -0.25f};
    return {0.0f, spec.cabin->centre.y + spec.cabin->half_extents.y, spec.cabin->centre.z - 0.25f};
}

void add_beacon_light(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                      eng::Assets<eng::StandardMaterial>& materials, eng::Entity vehicle, vehicles::VehicleKind kind) {
    const glm::vec3 roof = roof_point(kind);
    meshgen::MeshBuilder box;
    meshgen::add_box(box, glm::vec3(0.0f), {0.1f, 0.06f, 0.1f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(1.0f),
                     1.0f);
    eng::StandardMaterial glow;
    glow.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.62f, 0.1f, 1.0f));
    glow.emissive = glm::vec4(9.0f, 4.0f, 0.4f, 1.0f);
    const eng::Entity lamp = commands
                                 .spawn(eng::Name{"Beacon lamp"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(box))},
                                        eng::MeshMaterial3d<eng::StandardMaterial>{materials.add(glow)},
                                        eng::Transform{roof + glm::vec3(0.0f, 0.07f, 0.0f)}, eng::Visibility{},
                                        eng::NotShadowCaster{}, eng::ChildOf{vehicle})
                                 .id();
    eng::PointLight light;
    light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(1.0f, 0.6f, 0.12f, 1.0f)));
    light.range = 16.0f;
    light.intensity = 0.0f;  // dark until the blink lights it
    commands.spawn(eng::Name{"Beacon"}, Beacon{lamp, 0.0}, light,
                   eng::Transform{roof + glm::vec3(0.0f, 0.3f, 0.0f)}, eng::NotShadowCaster{}, eng::ChildOf{vehicle});
}

void blink_beacons(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock,
                   eng::Query<Beacon&, eng::Mut<eng::PointLight>> beacons,
                   eng::Query<eng::Mut<eng::Visibility>> lamps) {
    const bool night = beacon_night(clock->time);
    const double dt = time->delta_secs_f64();
    // Light and lamp written only when they change, so a beacon between blinks leaves the
    // visibility pass and the lights nothing new.
    beacons.each([&](Beacon& beacon, eng::Mut<eng::PointLight> light) {
        beacon.phase += dt;
        const bool on = beacon_on(beacon.phase);
        const float intensity = night && on ? 260000.0f : 0.0f;
        if (light->intensity != intensity) light.write().intensity = intensity;
        if (auto v = lamps.get(beacon.lamp)) {
            const eng::Visibility::Mode mode = on ? eng::Visibility::Inherited : eng::Visibility::Hidden;
            if ((*v)->mode != mode) v->write().mode = mode;
        }
    });
}

bool drive_off_done(float t, float d) { return (t > 40.0f && d > 90.0f) || (t > 150.0f && d > 30.0f); }

void drive_off(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
               eng::Query<const eng::GlobalTransform&> positions,
               eng::Query<eng::Entity, DriveOff&, vehicles::Vehicle&, const eng::GlobalTransform&> leaving,
               eng::Commands commands) {
    const std::optional<glm::vec3> at = player_position(*player, positions);
    const float dt = time->delta_secs();
    leaving.each([&](eng::Entity e, DriveOff& off, vehicles::Vehicle& vehicle, const eng::GlobalTransform& transform) {
        if (player->vehicle == e) {
            commands.entity(e).remove<DriveOff>();  // the player has taken it
            return;
        }
        if (!off.started) {
            off.started = true;
            vehicle.controller = vehicles::kNonPlayer;
            npc::TrafficAi ai;
            std::uint64_t look_seed = e.bits() ^ 0x9E3779B97F4AAE0Bull;
            ai.driver_look = characters::random_look(look_seed);
            ai.cruise_speed = 12.0f;
            npc::join_nearest_road(*layout, ai, transform);
            commands.entity(e).insert(std::move(ai));
        }
        off.time += dt;
        const float d = at ? glm::distance(*at, transform.translation()) : std::numeric_limits<float>::infinity();
        if (drive_off_done(off.time, d)) commands.entity(e).despawn();
    });
}

}  // namespace mending
