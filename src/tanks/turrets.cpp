// Every tank's turret and barrel: built once as two children in the tank's own paint, then
// turned and tilted at limited rates, after the camera for the player's tank and after the
// player for the army's.
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

#include "tanks/tanks.h"

namespace tanks {
namespace {

constexpr float kTurnRate = 1.3f;
constexpr float kTiltRate = 0.7f;
constexpr float kPitchLow = -0.1f;
constexpr float kPitchHigh = 1.05f;
constexpr float kAimAbove = 0.8f;
constexpr float kPivotAbove = 1.2f;
constexpr glm::vec3 kTurretAt{0.0f, 0.46f, 0.3f};
constexpr glm::vec3 kBarrelAt{0.0f, 0.3f, -1.25f};
const glm::quat kAlongZ{0.70710677f, 0.70710677f, 0.0f, 0.0f};  // w, x, y, z: a quarter turn about X
const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};
const glm::vec4 kWhite{1.0f};

float wrap_pi(float a) {
    const float two_pi = glm::two_pi<float>();
    const float m = std::fmod(a + glm::pi<float>(), two_pi);
    return (m < 0.0f ? m + two_pi : m) - glm::pi<float>();
}

glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float length = glm::length(v);
    return length > 0.0f && std::isfinite(length) ? v / length : fallback;
}

}  // namespace

TankMeshes build_tank_meshes() {
    TankMeshes m;
    meshgen::add_rounded_box(m.turret, {0.0f, 0.3f, 0.25f}, {1.05f, 0.3f, 1.3f}, kLevel, 0.25f, 3, kWhite, 1.0f,
                             glm::vec3(0.0f));
    meshgen::add_box(m.turret, {0.0f, 0.3f, -1.1f}, {0.45f, 0.24f, 0.18f}, kLevel, kWhite, 1.0f);
    meshgen::add_cylinder(m.turret, {0.35f, 0.66f, 0.5f}, kLevel, 0.32f, 0.32f, 0.07f, 12, kWhite, kWhite, true);
    meshgen::add_box(m.turret, {-0.55f, 0.68f, 0.9f}, {0.04f, 0.12f, 0.04f}, kLevel, kWhite, 1.0f);
    meshgen::add_cylinder(m.barrel, {0.0f, 0.0f, -1.9f}, kAlongZ, 0.11f, 0.11f, 1.9f, 12, kWhite, kWhite, true);
    meshgen::add_cylinder(m.barrel, {0.0f, 0.0f, -3.7f}, kAlongZ, 0.16f, 0.16f, 0.2f, 12, kWhite, kWhite, true);
    meshgen::add_cylinder(m.shell, glm::vec3(0.0f), kAlongZ, 0.09f, 0.09f, 0.35f, 8, kWhite, kWhite, true);
    return m;
}

void build_tank_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    const TankMeshes built = build_tank_meshes();
    eng::StandardMaterial hot;
    hot.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.8f, 0.4f, 1.0f));
    hot.emissive = glm::vec4(40.0f, 18.0f, 4.0f, 1.0f);
    commands.insert_resource(TankAssets{meshes->add(meshgen::finish_mesh(built.turret)),
                                        meshes->add(meshgen::finish_mesh(built.barrel)),
                                        meshes->add(meshgen::finish_mesh(built.shell)), materials->add(hot)});
}

void fit_turrets(eng::Commands commands, std::optional<eng::Res<TankAssets>> assets,
                 eng::Query<eng::Entity, const vehicles::Vehicle&, eng::Without<HasTurret>> tanks) {
    if (!assets) return;
    const TankAssets& a = **assets;
    tanks.each([&](eng::Entity tank, const vehicles::Vehicle& v) {
        if (v.kind != vehicles::VehicleKind::Tank) return;
        const eng::MeshMaterial3d<eng::StandardMaterial> paint{v.paint_material};
        const eng::Entity barrel =
            commands.spawn(Barrel{}, eng::Mesh3d{a.barrel}, paint, eng::Transform::from_translation(kBarrelAt)).id();
        const eng::Entity turret = commands
                                       .spawn(Turret{barrel}, eng::Mesh3d{a.turret}, paint,
                                              eng::Transform::from_translation(kTurretAt), eng::Visibility{},
                                              eng::ChildOf{tank})
                                       .id();
        commands.entity(barrel).insert(eng::ChildOf{turret});
        commands.entity(tank).insert(HasTurret{turret});
    });
}

TurretAngles step_turret(TurretAngles now, glm::vec3 local, float dt) {
    const glm::vec3 l = unit_or(local, {0.0f, 0.0f, -1.0f});
    const glm::vec2 flat{l.x, l.z};
    const float flat_length = glm::length(flat);
    const float wanted_yaw = flat_length > 0.0f ? std::atan2(-flat.x / flat_length, -flat.y / flat_length) : 0.0f;
    const float turn = kTurnRate * dt;
    TurretAngles next = now;
    next.yaw += std::clamp(wrap_pi(wanted_yaw - now.yaw), -turn, turn);
    const float wanted_pitch = std::clamp(std::asin(std::clamp(l.y, -0.99f, 0.99f)), kPitchLow, kPitchHigh);
    const float tilt = kTiltRate * dt;
    next.pitch += std::clamp(wanted_pitch - now.pitch, -tilt, tilt);
    return next;
}

glm::vec3 view_direction(const camera::CamRig& rig) {
    return unit_or(rig.look - rig.eye, {-std::sin(rig.yaw), 0.0f, -std::cos(rig.yaw)});
}

void aim_turrets(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 std::optional<eng::Res<camera::CamRig>> rig, eng::Query<const eng::GlobalTransform&> placed,
                 eng::Query<eng::Entity, const HasTurret&, const eng::GlobalTransform&, const vehicles::Vehicle&> tanks,
                 eng::Query<Turret&, eng::Transform&, eng::Without<Barrel>> turrets,
                 eng::Query<eng::Transform&, eng::With<Barrel>, eng::Without<Turret>> barrels) {
    const float dt = time->delta_secs();
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* target_at = who ? placed.get(*who) : nullptr;
    tanks.each([&](eng::Entity tank, const HasTurret& fitted, const eng::GlobalTransform& hull,
                   const vehicles::Vehicle& v) {
        auto found = turrets.get(fitted.turret);
        if (!found) return;
        auto [turret, turret_t] = *found;
        glm::vec3 aim;
        if (player->vehicle && *player->vehicle == tank) {
            if (!rig) return;
            aim = view_direction(**rig);
        } else if (v.controller == vehicles::kNonPlayer && target_at) {
            const glm::vec3 from = hull.translation() + glm::vec3(0.0f, kPivotAbove, 0.0f);
            const glm::vec3 to = target_at->translation() + glm::vec3(0.0f, kAimAbove, 0.0f);
            aim = unit_or(to - from, {0.0f, 0.0f, -1.0f});
        } else {
            return;
        }
        // In the hull's frame, so a tilted tank still aims true.
        const glm::vec3 local = glm::vec3(glm::inverse(hull.m) * glm::vec4(aim, 0.0f));
        const TurretAngles next = step_turret({turret.yaw, turret.pitch}, local, dt);
        turret.yaw = next.yaw;
        turret.pitch = next.pitch;
        turret_t.rotation = glm::quat(std::cos(0.5f * next.yaw), 0.0f, std::sin(0.5f * next.yaw), 0.0f);
        if (auto barrel = barrels.get(turret.barrel))
            barrel->rotation = glm::quat(std::cos(0.5f * next.pitch), std::sin(0.5f * next.pitch), 0.0f, 0.0f);
    });
}

}  // namespace tanks
