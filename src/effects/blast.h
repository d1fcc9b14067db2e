#pragma once
// Explosions: the fireball and its smoke, the bang, the shake, a short flash of light, the
// crater and the shove on everything within reach.
#include <array>
#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"

namespace effects {

// The orange light a blast leaves for a moment; it dims with the square of the time left.
struct FlashLight {
    float left = 0.0f;   // s
    float total = 0.0f;  // s
    float peak = 0.0f;   // lm
};

inline constexpr float kFlashSecs = 0.45f;
// The first frame's light, whatever the blast's size; the fade then runs from the peak.
inline constexpr float kFlashFirstLumens = 4.0e7f;

// The reach of a blast as the push and the shake may use it: a radius that is no number counts
// as none, so no 0/0 ever reaches a velocity or the camera.
float blast_reach(float radius);
// The fireball, smoke, debris and sparks a blast of `reach` asks for, in that order.
std::array<common::SpawnFx, 5> blast_particles(glm::vec3 at, float reach);
float blast_volume(float reach);
// How hard the camera shakes `distance` metres from the blast: 0 from 7 reaches out.
float blast_shake(float reach, float distance);
// How much of the push a thing `distance` metres from the blast takes, 0 to 1.
float blast_falloff(float reach, float distance);
// Which way a body at `body` is thrown from a blast at `at`: away and upwards.
glm::vec3 push_direction(glm::vec3 at, glm::vec3 body);
// The flash after `left` of its `total` seconds.
float flash_intensity(const FlashLight& f);

// What a blast does to one rigid body: its new velocities and what it is told.
struct BodyInBlast {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 linear{0.0f};
    glm::vec3 angular{0.0f};
    eng::RigidBody kind = eng::RigidBody::Static;
    // For a static body: how far its collider comes to the blast, when known.
    std::optional<float> collider_distance;
    bool character = false;
    bool vehicle = false;
    bool breakable = false;
};
struct BlastOutcome {
    glm::vec3 linear{0.0f};
    glm::vec3 angular{0.0f};
    std::optional<float> knock_down_secs;         // a person is knocked over for this long
    std::optional<vehicles::VehicleImpact> dent;  // vehicle left unset
    std::optional<float> hit_strength;            // with the push direction
    glm::vec3 direction{0.0f, 1.0f, 0.0f};
    float falloff = 0.0f;
};
BlastOutcome blast_on_body(const common::Explosion& blast, const BodyInBlast& body);

void explode(eng::MessageReader<common::Explosion> blasts,
             eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
             std::optional<eng::Res<eng::PhysicsWorld>> physics,
             eng::Query<const eng::Position&, const eng::Rotation*, eng::LinearVelocity*, eng::AngularVelocity*,
                        const eng::RigidBody*, const characters::Character*, const vehicles::Vehicle*,
                        const common::Breakable*>
                 bodies,
             eng::Query<const common::Breakable&> breakables, eng::MessageWriter<common::SpawnFx> fx,
             eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Shake> shakes,
             eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Hit> hits,
             eng::MessageWriter<terrain::DeformTerrain> craters,
             eng::MessageWriter<vehicles::VehicleImpact> impacts, eng::Commands commands);

void fade_flash_lights(eng::Res<eng::Time> time, eng::Query<eng::Entity, FlashLight&, eng::PointLight&> flashes,
                       eng::Commands commands);

}  // namespace effects
